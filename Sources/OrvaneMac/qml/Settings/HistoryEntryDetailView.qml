import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane

// One entry's texts in full, selectable and wrapped, each in a scroll box of
// its own that grows to at most 190. A text arrives in blocks: the box's
// list lays out only the blocks in sight, so a text of megabytes opens at
// once. "Close" and the Escape key dismiss the sheet; the footer's clipboard
// buttons do not.
Item {
    id: root
    required property HistoryEntryDetail detail
    signal dismissed()

    readonly property historyColors colors: detail.colors

    implicitWidth: detail.sheetWidth
    implicitHeight: detail.sheetHeight

    Shortcut {
        // QKeySequence's keys are unknown to Qt 6.4's qmllint.
        sequences: [StandardKey.Cancel] // qmllint disable unqualified
        onActivated: root.dismissed()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 22
        spacing: 18

        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                spacing: 4
                Label {
                    objectName: "detailTitle"
                    text: root.detail.title
                    textFormat: Text.PlainText
                    color: root.colors.primary
                    font.pixelSize: 22
                    font.bold: true
                }
                Label {
                    objectName: "detailCount"
                    text: root.detail.removedCountText
                    textFormat: Text.PlainText
                    color: root.colors.mint
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                }
            }
            Item { Layout.fillWidth: true }
            FormButton {
                objectName: "closeButton"
                text: root.detail.closeTitle
                onClicked: root.dismissed()
            }
        }

        Flickable {
            id: body
            objectName: "detailBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 260
            contentWidth: width
            contentHeight: lines.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                id: bodyBar
                // Not before the layout has given the area its height.
                policy: body.height > 0 && body.contentHeight > body.height + 0.5 ? ScrollBar.AlwaysOn
                                                                                   : ScrollBar.AsNeeded
            }
            Column {
                id: lines
                width: body.width - bodyBar.width - 2
                spacing: 12
                topPadding: 2
                bottomPadding: 2
                FullHistoryLine {
                    objectName: "originalLine"
                    title: root.detail.beforeTitle
                    tint: root.colors.pink
                    blocks: root.detail.originalBlocks
                }
                FullHistoryLine {
                    objectName: "cleanedLine"
                    title: root.detail.afterTitle
                    tint: root.colors.mint
                    blocks: root.detail.cleanedBlocks
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            FormButton {
                objectName: "restoreButton"
                text: root.detail.restoreOriginalTitle
                onClicked: root.detail.restoreOriginal()
            }
            FormButton {
                objectName: "copyButton"
                text: root.detail.copyCleanLinkTitle
                onClicked: root.detail.copyCleanLink()
            }
            Item { Layout.fillWidth: true }
        }
    }

    // A titled block holding one text in its scroll box.
    // Uses the file's ids, which Qt 6.4's qmllint does not see in here.
    // qmllint disable unqualified
    component FullHistoryLine: Rectangle {
        id: line
        property string title
        property color tint
        property HistoryTextBlocks blocks
        width: parent.width
        implicitHeight: lineColumn.implicitHeight + 2 * 12
        radius: 16
        color: root.colors.detailBlockFill
        Column {
            id: lineColumn
            x: 12
            y: 12
            width: line.width - 2 * 12
            spacing: 8
            Label {
                text: line.title
                textFormat: Text.PlainText
                color: line.tint
                font.pixelSize: 11
                font.bold: true
            }
            Rectangle {
                width: parent.width
                height: Math.min(textList.contentHeight + 2 * 12, root.detail.textBoxMaxHeight)
                radius: 12
                color: root.colors.detailTextFill
                ListView {
                    id: textList
                    objectName: "textList"
                    anchors.fill: parent
                    model: line.blocks
                    topMargin: 12
                    bottomMargin: 12
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {
                        policy: textList.height > 0 && textList.contentHeight + 2 * 12 > textList.height + 0.5
                                ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                    }
                    delegate: TextEdit {
                        required property string blockText
                        objectName: "textBlock"
                        // A read-only text named by its caption; its content is
                        // read through the text, never put into the name (it may be megabytes).
                        Accessible.role: Accessible.EditableText
                        Accessible.name: line.title
                        Accessible.readOnly: true
                        width: ListView.view.width
                        leftPadding: 12
                        rightPadding: 12
                        text: blockText
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        persistentSelection: false
                        wrapMode: TextEdit.Wrap
                        font: root.detail.textFont
                        color: root.colors.primary
                        // A text with the focus takes the Escape key from shortcuts.
                        Keys.onEscapePressed: root.dismissed()
                    }
                }
            }
        }
    }
    // qmllint enable unqualified
}
