import QtQuick

// The keyboard focus of its parent control, drawn just outside the control's
// edge in the focus colour. Shown only while the focus came by the keyboard.
Rectangle {
    property Item control: parent
    property real controlRadius: FormStyle.controlRadius

    anchors.fill: parent
    anchors.margins: -FormStyle.focusOffset - FormStyle.focusWidth
    radius: controlRadius + FormStyle.focusOffset + FormStyle.focusWidth
    color: "transparent"
    border.width: FormStyle.focusWidth
    border.color: FormStyle.look.focusRing
    visible: control !== null && control.visualFocus === true
}
