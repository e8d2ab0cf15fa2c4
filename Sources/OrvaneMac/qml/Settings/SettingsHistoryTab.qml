import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Orvane

// Tab History: the header with "Clear History", and either the empty state
// or the list of cleaned links.
Pane {
    id: tab
    objectName: "historyTab"

    required property SettingsViewModel settings
    readonly property settingsTexts texts: settings.texts
    readonly property color secondaryText: FormStyle.look.secondaryText

    padding: 16
    background: null

    ColumnLayout {
        anchors.fill: parent
        spacing: 16

        // Header: title and subtitle, then "Clear History" at the far side.
        RowLayout {
            id: headerRow
            objectName: "historyHeader"
            Layout.fillWidth: true

            ColumnLayout {
                spacing: 4
                Label {
                    id: header
                    objectName: "historyTitle"
                    text: tab.texts.historyTitle
                    textFormat: Text.PlainText
                    color: FormStyle.look.primaryText
                    font.pixelSize: 24
                    font.bold: true
                    Accessible.role: Accessible.Heading
                }
                Label {
                    objectName: "historySubtitle"
                    text: tab.texts.historySubtitle
                    textFormat: Text.PlainText
                    font: FormStyle.look.bodyFont
                    color: tab.secondaryText
                }
            }
            Item {
                Layout.fillWidth: true
            }
            FormButton {
                objectName: "clearHistoryButton"
                text: tab.texts.clearHistory
                enabled: !tab.settings.historyEmpty
                onClicked: tab.settings.clearHistory()
            }
        }

        // The empty state fills what is left, its content in the middle.
        ColumnLayout {
            objectName: "historyEmptyState"
            visible: tab.settings.historyEmpty
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 14

            // The spacers also let the column take the whole width.
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
            Image {
                objectName: "historyEmptySymbol"
                Layout.alignment: Qt.AlignHCenter
                sourceSize.width: 48; sourceSize.height: 48
                source: Symbols.twoColorUrl("link.badge.plus", tab.secondaryText, FormStyle.look.mint)
            }
            Label {
                objectName: "historyEmptyTitle"
                Layout.alignment: Qt.AlignHCenter
                text: tab.texts.historyEmptyTitle
                color: FormStyle.look.primaryText
                font.pixelSize: 18
                font.weight: Font.DemiBold
            }
            Label {
                objectName: "historyEmptyNote"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: 360
                text: tab.texts.historyEmptyNote
                font: FormStyle.look.bodyFont
                color: tab.secondaryText
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
        }

        // The list of cleaned links, newest first, one card per entry. Kept
        // while another tab is shown: its place in the list and an open
        // detail sheet are there again when the tab comes back.
        Loader {
            id: historyList
            objectName: "historyList"
            visible: !tab.settings.historyEmpty
            active: !tab.settings.historyEmpty && tab.settings.history !== null
            Layout.fillWidth: true
            Layout.fillHeight: true
            // Uses the file's ids, which Qt 6.4's qmllint does not see in here.
            // qmllint disable unqualified
            sourceComponent: HistoryList {
                history: tab.settings.history
            }
            // qmllint enable unqualified
        }
    }
}
