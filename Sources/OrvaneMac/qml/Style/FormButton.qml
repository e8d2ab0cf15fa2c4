import QtQuick
import QtQuick.Templates as T

// A push button of the settings window: a rounded, lightly filled face with
// its text in the body font, darker while hovered and pressed, dimmed while
// disabled.
T.Button {
    id: control

    // Rounded up: layouts give whole pixels, and a width rounded down below
    // the title's would cut it.
    implicitWidth: Math.ceil(Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding))
    implicitHeight: Math.max(implicitBackgroundHeight, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: FormStyle.controlPadding
    rightPadding: FormStyle.controlPadding
    topPadding: 6
    bottomPadding: 6
    font: FormStyle.look.bodyFont
    focusPolicy: Qt.StrongFocus
    opacity: enabled ? 1 : 0.5

    contentItem: Text {
        text: control.text
        font: control.font
        color: FormStyle.look.primaryText
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        implicitHeight: FormStyle.controlHeight
        implicitWidth: 80
        radius: FormStyle.controlRadius
        color: control.down ? FormStyle.look.controlPressed
                            : control.hovered ? FormStyle.look.controlHover : FormStyle.look.controlFill
        FocusRing { control: control }
    }
}
