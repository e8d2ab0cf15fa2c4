import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane

// One card of the history: the count and how long ago, the text before and
// after (two lines each, cut in the middle by the model), the three actions
// and the first removed names. Every value comes from the list model's roles.
Item {
    id: root
    required property HistoryListModel history
    required property int index
    required property string removedCountText
    required property string relativeTime
    required property string originalPreview
    required property string cleanedPreview
    required property string removedNames
    required property bool hasRemovedNames
    required property bool showingDetails

    readonly property historyColors colors: history.colors

    implicitHeight: card.implicitHeight + 2 * history.cardPadding

    Rectangle {
        anchors.fill: parent
        radius: 18
        color: root.colors.cardFill
        border.width: 1
        border.color: root.colors.cardStroke
    }

    ColumnLayout {
        id: card
        x: root.history.cardPadding
        y: root.history.cardPadding
        width: root.width - 2 * root.history.cardPadding
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            Image {
                source: Symbols.url("sparkles", root.colors.mint)
                sourceSize.width: 12; sourceSize.height: 12
                Layout.preferredWidth: 12
                Layout.preferredHeight: 12
            }
            Label {
                objectName: "countLabel"
                text: root.removedCountText
                textFormat: Text.PlainText
                color: root.colors.mint
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
            Item { Layout.fillWidth: true }
            Label {
                objectName: "relativeTime"
                text: root.relativeTime
                textFormat: Text.PlainText
                color: root.colors.secondary
                font.pixelSize: 10
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            HistoryLine {
                objectName: "beforeLine"
                title: root.history.beforeTitle
                text: root.originalPreview
                tint: root.colors.pink
            }
            HistoryLine {
                objectName: "afterLine"
                title: root.history.afterTitle
                text: root.cleanedPreview
                tint: root.colors.mint
            }
        }

        RowLayout {
            Layout.fillWidth: true
            FormButton {
                objectName: "restoreButton"
                Layout.fillWidth: true
                Layout.maximumWidth: implicitWidth
                Layout.minimumWidth: Math.min(implicitWidth, 56)
                text: root.history.restoreOriginalTitle
                onClicked: root.history.restoreOriginal(root.index)
            }
            FormButton {
                objectName: "copyButton"
                Layout.fillWidth: true
                Layout.maximumWidth: implicitWidth
                Layout.minimumWidth: Math.min(implicitWidth, 56)
                text: root.history.copyCleanLinkTitle
                onClicked: root.history.copyCleanLink(root.index)
            }
            FormButton {
                objectName: "detailsButton"
                Layout.fillWidth: true
                Layout.maximumWidth: implicitWidth
                Layout.minimumWidth: Math.min(implicitWidth, 56)
                text: root.history.detailsTitle
                onClicked: root.history.showDetails(root.index)
            }
            Item { Layout.fillWidth: true }
            Label {
                objectName: "removedNames"
                visible: root.hasRemovedNames
                text: root.removedNames
                textFormat: Text.PlainText
                color: root.colors.secondary
                font.pixelSize: 10
                maximumLineCount: 1
                elide: Text.ElideMiddle
                horizontalAlignment: Text.AlignRight
                // Its own width up to the maximum, less when the buttons need the
                // room. Rounded up: the layout gives whole pixels, and a width
                // rounded down below the text's would cut it.
                Layout.fillWidth: true
                Layout.maximumWidth: Math.min(Math.ceil(implicitWidth), root.history.namesMaxWidth)
                Layout.minimumWidth: 0
            }
        }
    }

    // One titled block; the text is cut by the model for exactly this width.
    // Uses the file's ids, which Qt 6.4's qmllint does not see in here.
    // qmllint disable unqualified
    component HistoryLine: Rectangle {
        id: line
        property string title
        property string text
        property color tint
        Layout.fillWidth: true
        implicitHeight: lineColumn.implicitHeight + 2 * root.history.linePadding
        radius: 12
        color: root.colors.lineFill
        // Read as one label, the caption with its text (a Text alone is not read).
        Accessible.role: Accessible.StaticText
        Accessible.name: title + ": " + text
        Column {
            id: lineColumn
            x: root.history.linePadding
            y: root.history.linePadding
            spacing: 4
            Label {
                Accessible.ignored: true
                text: line.title
                textFormat: Text.PlainText
                color: line.tint
                font.pixelSize: 10
                font.bold: true
            }
            Text {
                objectName: "preview"
                width: root.history.previewWidth
                text: line.text
                textFormat: Text.PlainText
                color: root.colors.primary
                font: root.history.linkFont
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                clip: true
            }
        }
    }
    // qmllint enable unqualified
}
