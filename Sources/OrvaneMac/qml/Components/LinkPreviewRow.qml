import QtQuick
import Orvane

// A titled box with one link on a single monospaced line, cut in the middle
// when too long, so that its start and its end stay visible.
Item {
    id: root
    required property orvaneThemePalette theme
    property string title
    property string text
    property color color
    property font font

    implicitHeight: column.implicitHeight + 2 * 8

    Accessible.role: Accessible.StaticText
    Accessible.name: title + ": " + text

    RoundedBox {
        anchors.fill: parent
        radius: 11
        fillColor: root.theme.linkRowFill
        highlight: hover.highlight
    }
    Column {
        id: column
        x: 8; y: 8
        width: root.width - 2 * 8
        spacing: 4
        FixedLineText {
            width: parent.width
            text: root.title.toUpperCase()
            elide: Text.ElideRight
            color: root.color
            font.pixelSize: 8
            // Hinted at this size, some capitals come out a pixel taller than the rest.
            font.hintingPreference: Font.PreferNoHinting
            font.bold: true
        }
        FixedLineText {
            objectName: "link"
            width: parent.width
            text: root.text
            wrapMode: Text.NoWrap
            maximumLineCount: 1
            elide: Text.ElideMiddle
            color: root.theme.secondaryText
            font: root.font
        }
    }
    PremiumHover { id: hover; hoverScale: 1.01 }
}
