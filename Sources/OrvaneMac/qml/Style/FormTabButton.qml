import QtQuick
import QtQuick.Templates as T

// A tab of the settings window's switcher: its symbol and title centred, the
// tab shown raised on the bar's track like a chosen segment.
T.TabButton {
    id: control

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: FormStyle.controlHeight + 2
    padding: 6
    spacing: 6
    font: FormStyle.look.bodyFont
    focusPolicy: Qt.StrongFocus

    // A template's tab has no content of its own to skip: made at once.
    contentItem: Item { // qmllint disable deferred-property-id
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: control.spacing
            Image {
                anchors.verticalCenter: parent.verticalCenter
                source: control.icon.source
                sourceSize.width: control.icon.width; sourceSize.height: control.icon.height
                width: control.icon.width
                height: control.icon.height
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                font: control.checked ? FormStyle.look.strongFont : control.font
                color: FormStyle.look.primaryText
                textFormat: Text.PlainText
            }
        }
    }

    background: Rectangle {
        radius: FormStyle.controlRadius - 2
        color: control.checked ? FormStyle.look.groupFill
                               : control.hovered ? FormStyle.look.controlFill : "transparent"
        border.width: control.checked ? 1 : 0
        border.color: FormStyle.look.groupStroke
        FocusRing {
            control: control
            controlRadius: FormStyle.controlRadius - 2
        }
    }
}
