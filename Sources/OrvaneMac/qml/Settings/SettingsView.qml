import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Fusion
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

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        TabBar {
            id: tabs
            objectName: "tabBar"
            Layout.fillWidth: true
            currentIndex: root.settings.currentTab
            onCurrentIndexChanged: root.settings.currentTab = currentIndex

            Repeater {
                model: root.settings.tabTitles
                TabButton {
                    required property int index
                    required property string modelData
                    objectName: "tab" + index
                    text: modelData
                    icon.source: Symbols.url(root.settings.tabSymbols[index], palette.buttonText)
                    icon.width: 16
                    icon.height: 16
                    focusPolicy: Qt.StrongFocus
                }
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
