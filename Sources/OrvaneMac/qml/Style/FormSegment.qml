import QtQuick
import QtQuick.Templates as T

// One choice of a segmented picker: a radio button drawn as a segment, the
// chosen one raised on the track in the group's fill. Only the chosen
// segment is a Tab stop; the picker moves the choice with the arrow keys.
T.RadioButton {
    id: control
    property bool chosen: false

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: FormStyle.controlHeight - 4
    leftPadding: 12
    rightPadding: 12
    font: FormStyle.look.bodyFont
    // Chosen by the picker's model, not by the click itself.
    checkable: false
    autoExclusive: false
    checked: chosen
    focusPolicy: chosen ? Qt.StrongFocus : Qt.ClickFocus

    Accessible.checkable: true
    Accessible.checked: chosen
    // A screen reader's Toggle chooses the segment as a click does.
    function accessibleToggleAction() { clicked() }

    indicator: null
    contentItem: Text {
        text: control.text
        font: control.chosen ? FormStyle.look.strongFont : control.font
        color: FormStyle.look.primaryText
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        radius: FormStyle.controlRadius - 2
        color: control.chosen ? FormStyle.look.groupFill
                              : control.down ? FormStyle.look.controlHover : "transparent"
        border.width: control.chosen ? 1 : 0
        border.color: FormStyle.look.groupStroke
        FocusRing {
            control: control
            controlRadius: FormStyle.controlRadius - 2
        }
    }
}
