import QtQuick
import QtQuick.Templates as T

// A setting that is on or off, as a whole row: its text at the leading side,
// the switch at the trailing side. A click anywhere on the row toggles it;
// so does the space bar while it has the focus, which rings the switch.
T.Switch {
    id: control

    implicitWidth: implicitContentWidth + indicator.width + FormStyle.rowGap
    implicitHeight: Math.max(implicitContentHeight, indicator.height)
    spacing: FormStyle.rowGap
    font: FormStyle.look.bodyFont
    focusPolicy: Qt.StrongFocus
    // A screen reader's Toggle turns the switch as a click does, so that
    // onToggled writes the setting (Qt's own only moves the knob).
    function accessibleToggleAction() { toggle(); toggled() }

    // A template's switch has no indicator of its own to skip: made at once.
    indicator: Rectangle { // qmllint disable deferred-property-id
        id: track
        x: control.width - width
        y: (control.height - height) / 2
        width: FormStyle.switchWidth
        height: FormStyle.switchHeight
        radius: height / 2
        color: control.checked ? FormStyle.look.accent : FormStyle.look.switchOff
        Behavior on color { ColorAnimation { duration: 120 } }

        Rectangle {
            readonly property real travel: track.width - width - 2 * FormStyle.knobInset
            x: FormStyle.knobInset + control.visualPosition * travel
            y: FormStyle.knobInset
            width: track.height - 2 * FormStyle.knobInset
            height: width
            radius: width / 2
            color: FormStyle.look.knob
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, 0.08)
            Behavior on x { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
        }
        FocusRing {
            control: control
            controlRadius: track.radius
        }
    }

    contentItem: Text {
        rightPadding: control.indicator.width + control.spacing
        text: control.text
        font: control.font
        color: FormStyle.look.primaryText
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        verticalAlignment: Text.AlignVCenter
    }
}
