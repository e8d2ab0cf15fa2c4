import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Fusion
import Orvane

// Tab Cleaning: the ignore list, written to the model at every edit, and a
// fixed summary of the rules.
ColumnLayout {
    id: tab
    objectName: "cleaningTab"

    required property SettingsViewModel settings
    readonly property settingsTexts texts: settings.texts

    spacing: 12

    SettingsSection {
        objectName: "ignoredDomainsSection"
        title: tab.texts.ignoredDomainsSection
        Layout.fillHeight: true

        SettingsNote {
            objectName: "ignoredDomainsNote"
            text: tab.texts.ignoredDomainsNote
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 160
            background: Rectangle {
                color: palette.base
                border.color: palette.mid
                radius: 2
            }

            TextArea {
                id: editor
                objectName: "ignoredDomainsEditor"
                Accessible.name: tab.texts.ignoredDomainsSection
                Accessible.description: tab.texts.ignoredDomainsNote
                font: tab.settings.ignoredDomainsFont
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.NoWrap
                selectByMouse: true
                text: tab.settings.ignoredDomainsText
                onTextChanged: tab.settings.ignoredDomainsText = text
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
        Button {
            objectName: "ignoreLastDomainButton"
            text: tab.texts.ignoreLastDomain
            onClicked: tab.settings.ignoreLastDomain()
        }
    }

    SettingsSection {
        objectName: "rulesSection"
        title: tab.texts.rulesSection

        SettingsNote {
            objectName: "rulesNote"
            text: tab.texts.rulesNote
        }
    }
}
