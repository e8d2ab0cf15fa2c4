import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Orvane

// Tab Cleaning: the ignore list, written to the model at every edit, and a
// fixed summary of the rules.
ColumnLayout {
    id: tab
    objectName: "cleaningTab"

    required property SettingsViewModel settings
    readonly property settingsTexts texts: settings.texts

    spacing: FormStyle.groupSpacing

    SettingsSection {
        objectName: "ignoredDomainsSection"
        title: tab.texts.ignoredDomainsSection
        Layout.fillHeight: true

        SettingsRow {
            SettingsNote {
                objectName: "ignoredDomainsNote"
                text: tab.texts.ignoredDomainsNote
            }
        }
        SettingsRow {
            fill: true

            ScrollView {
                id: editorArea
                objectName: "ignoredDomainsArea"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 160
                // Long lines wrap: only the height scrolls, and the bar says so.
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                ScrollBar.vertical.policy: editor.implicitHeight > editorArea.availableHeight + 0.5
                                           ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                background: Rectangle {
                    radius: FormStyle.controlRadius
                    color: FormStyle.look.fieldFill
                    border.width: 1
                    border.color: FormStyle.look.groupStroke
                    // A text area is no control: the ring follows its focus, by any means.
                    FocusRing { visible: editor.activeFocus }
                }

                TextArea {
                    id: editor
                    objectName: "ignoredDomainsEditor"
                    font: tab.settings.ignoredDomainsFont
                    color: FormStyle.look.primaryText
                    selectionColor: FormStyle.look.accent
                    selectedTextColor: FormStyle.look.onAccent
                    background: null
                    padding: 8
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
                    selectByMouse: true
                    text: tab.settings.ignoredDomainsText
                    onTextChanged: tab.settings.ignoredDomainsText = text
                    Accessible.name: tab.texts.ignoredDomainsSection
                    Accessible.description: tab.texts.ignoredDomainsNote
                    // A domain holds no tab: the key moves on to the next control.
                    Keys.onTabPressed: (event) => {
                        nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                        event.accepted = true
                    }
                    Keys.onBacktabPressed: (event) => {
                        nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                        event.accepted = true
                    }
                }
            }
        }
        SettingsButtonRow {
            buttonName: "ignoreLastDomainButton"
            buttonText: tab.texts.ignoreLastDomain
            onClicked: tab.settings.ignoreLastDomain()
        }
    }

    SettingsSection {
        objectName: "rulesSection"
        title: tab.texts.rulesSection

        SettingsRow {
            SettingsNote {
                objectName: "rulesNote"
                text: tab.texts.rulesNote
            }
        }
    }
}
