import QtQuick
import Orvane
// By its path in the module: Qt 6.4's qmllint does not resolve "../" there.
import "/Orvane/qml/Style/Outline.js" as Outline

// The link as it was copied and as it was cleaned, one row each.
Column {
    id: root
    required property orvaneThemePalette theme
    property string beforeTitle
    property string afterTitle
    property string originalText
    property string cleanedText
    property font font

    spacing: 6
    LinkPreviewRow {
        width: root.width
        theme: root.theme
        title: root.beforeTitle
        text: root.originalText
        font: root.font
        color: Outline.withAlpha(root.theme.dangerAccent, 0.8)
    }
    LinkPreviewRow {
        width: root.width
        theme: root.theme
        title: root.afterTitle
        text: root.cleanedText
        font: root.font
        color: Outline.withAlpha(root.theme.successAccent, 0.9)
    }
}
