import QtQuick
import Orvane

// The switch: a 52 x 29 capsule with a 24 knob that sits 11 left of the
// centre when off and 11 right of it when on. Clicking anywhere in it
// toggles; the knob slides and the track cross-fades with a spring.
Item {
    id: root
    required property orvaneThemePalette theme
    property bool checked: false
    // Asks for the other state; the owner decides (and sets `checked`).
    signal toggled(bool on)

    width: 52
    height: 29

    // A check box to a screen reader (named where it is used); Space and
    // Enter toggle it like a click.
    activeFocusOnTab: true
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: checked
    // The reader's Toggle and Press (functions, not handlers, which would list them twice).
    function accessibleToggleAction() { toggled(!checked) }
    function accessiblePressAction() { toggled(!checked) }
    Keys.onSpacePressed: toggled(!checked)
    Keys.onReturnPressed: toggled(!checked)
    Keys.onEnterPressed: toggled(!checked)

    // 0 off, 1 on.
    property real amount: checked ? 1 : 0
    Behavior on amount {
        SpringAnimation {
            spring: Springs.spring(0.32, 0.82)
            damping: Springs.damping(0.32, 0.82)
            epsilon: 0.001
        }
    }

    // Off: white at 0.18, hairline at 0.12, and round it the theme's
    // outline, which keeps the track in sight on a light ground.
    Item {
        anchors.fill: parent
        opacity: 1 - Math.max(0, Math.min(1, root.amount))
        RoundedBox {
            anchors.fill: parent
            radius: height / 2
            fillColor: Qt.rgba(1, 1, 1, 0.18)
            strokeColor: Qt.rgba(1, 1, 1, 0.12)
        }
        RoundedBox {
            objectName: "offOutline"
            anchors.fill: parent
            radius: height / 2
            strokeColor: root.theme.switchOffOutline
        }
    }
    // On: the theme's two colours from the top leading to the bottom trailing corner.
    Item {
        anchors.fill: parent
        opacity: Math.max(0, Math.min(1, root.amount))
        SwitchTrack {
            anchors.fill: parent
            first: root.theme.switchColors[0]
            second: root.theme.switchColors[1]
        }
    }

    Item {
        id: knob
        width: 24; height: 24
        x: (root.width - width) / 2 + 11 * (2 * root.amount - 1)
        y: (root.height - height) / 2
        SoftDisc {
            anchors.centerIn: parent
            anchors.verticalCenterOffset: 3
            diameter: 24
            blur: 8
            color: Qt.rgba(0, 0, 0, 0.2)
        }
        RoundedBox {
            anchors.fill: parent
            radius: 12
            fillColor: Qt.rgba(1, 1, 1, 0.95)
        }
    }

    // Seen only when the keyboard is on it.
    RoundedBox {
        visible: root.activeFocus
        anchors.fill: parent
        anchors.margins: -3
        radius: height / 2
        strokeWidth: 2
        strokeColor: root.theme.primaryText
    }

    MouseArea {
        anchors.fill: parent
        onClicked: root.toggled(!root.checked)
    }
}
