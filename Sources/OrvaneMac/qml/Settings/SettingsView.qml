import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Orvane

// The settings window's content: a tab bar over the three tabs. The tab
// shown is the model's active tab, both ways: the window opens on the tab it
// was asked for, and a tab chosen here is written back. Texts, values and
// writes come from `settings` (SettingsViewModel).
Pane {
    id: root
    objectName: "settingsView"

    required property SettingsViewModel settings
    readonly property settingsTexts texts: settings.texts

    padding: 18
    // The window's colours and fonts for every styled control, and the
    // palette for the toolkit's own (the scroll bars).
    Binding {
        target: FormStyle
        property: "look"
        value: root.settings.look
    }
    palette.window: root.settings.look.windowBackground
    palette.windowText: root.settings.look.primaryText
    palette.base: root.settings.look.groupFill
    palette.text: root.settings.look.primaryText
    palette.button: root.settings.look.groupFill
    palette.buttonText: root.settings.look.primaryText
    palette.mid: root.settings.look.secondaryText
    palette.dark: root.settings.look.secondaryText
    palette.highlight: root.settings.look.accent
    palette.highlightedText: root.settings.look.onAccent
    background: Rectangle { color: root.settings.look.windowBackground }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        TabBar {
            id: tabs
            objectName: "tabBar"
            Layout.fillWidth: true
            padding: 2
            spacing: 2
            background: Rectangle {
                radius: FormStyle.controlRadius
                color: FormStyle.look.controlFill
            }
            currentIndex: root.settings.currentTab
            onCurrentIndexChanged: root.settings.currentTab = currentIndex

            Repeater {
                model: root.settings.tabTitles
                // Uses the file's ids, which Qt 6.4's qmllint does not see in here.
                // qmllint disable unqualified
                FormTabButton {
                    required property int index
                    required property string modelData
                    objectName: "tab" + index
                    text: modelData
                    icon.source: Symbols.url(root.settings.tabSymbols[index], root.settings.look.primaryText)
                    icon.width: 16
                    icon.height: 16
                    focusPolicy: Qt.StrongFocus
                }
                // qmllint enable unqualified
            }
        }

        StackLayout {
            id: pages
            objectName: "pages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex

            SettingsGeneralTab {
                settings: root.settings
            }
            SettingsCleaningTab {
                settings: root.settings
            }
            SettingsHistoryTab {
                settings: root.settings
            }
        }
    }

    // The keyboard starts on the tab bar, at the tab shown.
    Component.onCompleted: tabs.itemAt(tabs.currentIndex).forceActiveFocus(Qt.ActiveWindowFocusReason)
}
