import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Fusion

// A note under a control: footnote size, in the secondary colour, wrapped.
Label {
    Layout.fillWidth: true
    wrapMode: Text.WordWrap
    font.pixelSize: 11
    color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.62)
}
