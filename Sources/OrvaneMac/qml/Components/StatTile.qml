import QtQuick
import Orvane

// A counter tile: the label in capitals, the number rolling to each new
// value, and a short bar in the tile's tint.
Item {
    id: root
    required property orvaneThemePalette theme
    property string label
    property string value
    property color tint

    implicitHeight: column.implicitHeight + 2 * 9

    // Read as one label, the caption with its number (the rolling digits are many texts).
    Accessible.role: Accessible.StaticText
    Accessible.name: label + ": " + value

    RoundedBox {
        anchors.fill: parent
        radius: 15
        fillColor: root.theme.cardFill
        strokeColor: root.theme.cardStroke
        highlight: hover.highlight
    }
    Column {
        id: column
        x: 9; y: 9
        width: root.width - 2 * 9
        spacing: 5
        FixedLineText {
            width: parent.width
            text: root.label.toUpperCase()
            elide: Text.ElideRight
            color: root.theme.mutedText
            font.pixelSize: 8
            // Hinted at this size, some capitals come out a pixel taller than the rest.
            font.hintingPreference: Font.PreferNoHinting
            font.weight: Font.DemiBold
        }
        // A long number is drawn smaller rather than past the tile's edge.
        RollingDigits {
            objectName: "digits"
            text: root.value
            color: root.theme.primaryText
            font.pixelSize: 20
            font.bold: true
            transformOrigin: Item.Left
            scale: implicitWidth > column.width ? column.width / implicitWidth : 1
        }
        Rectangle {
            width: 24; height: 4
            radius: 2
            color: root.tint
        }
    }
    PremiumHover { id: hover; hoverScale: 1.018 }
}
