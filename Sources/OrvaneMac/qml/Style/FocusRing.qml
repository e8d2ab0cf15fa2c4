import QtQuick
import QtQuick.Templates as T

// The keyboard focus of `control`, drawn just outside the edge of the item it
// is put into (the control's background or indicator) in the focus colour. Shown only
// while the focus came by the keyboard.
Rectangle {
    property T.Control control
    property real controlRadius: FormStyle.controlRadius

    anchors.fill: parent
    anchors.margins: -FormStyle.focusOffset - FormStyle.focusWidth
    radius: controlRadius + FormStyle.focusOffset + FormStyle.focusWidth
    color: "transparent"
    border.width: FormStyle.focusWidth
    border.color: FormStyle.look.focusRing
    visible: control !== null && control.visualFocus === true
}
