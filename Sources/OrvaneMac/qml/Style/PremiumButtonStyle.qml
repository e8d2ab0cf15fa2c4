import QtQuick
import Orvane

// A wide rounded button in one of three kinds; shrinks a little while pressed.
// Its colours are its own, whatever the theme.
Item {
    id: root

    enum Kind { Primary, Secondary, Ghost }

    property int kind: PremiumButtonStyle.Kind.Primary
    property string text
    // A glyph before the text, by name; none when empty.
    property string symbolName
    signal clicked()

    readonly property bool pressed: press.pressed
    // The platform's standard colours, as they are by default.
    property namedColors named
    readonly property color mint: named.mint

    // A push button to a screen reader, named by its text; Space and Enter press it.
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: text
    function accessiblePressAction() { clicked() }
    Keys.onSpacePressed: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    implicitWidth: label.implicitWidth + 2 * 12
    implicitHeight: label.implicitHeight + 2 * 8

    readonly property color labelColor: kind === PremiumButtonStyle.Kind.Primary ? Qt.rgba(0, 0, 0, 0.82) : "white"
    readonly property color fill: {
        switch (kind) {
        case PremiumButtonStyle.Kind.Primary:
            return Qt.rgba(mint.r, mint.g, mint.b, pressed ? 0.78 : 0.95)
        case PremiumButtonStyle.Kind.Secondary:
            return Qt.rgba(1, 1, 1, pressed ? 0.16 : 0.11)
        default:
            return Qt.rgba(1, 1, 1, pressed ? 0.1 : 0.06)
        }
    }

    property real pressAmount: pressed ? 1 : 0
    Behavior on pressAmount {
        SpringAnimation {
            spring: Springs.spring(0.28, 0.82)
            damping: Springs.damping(0.28, 0.82)
            epsilon: 0.001
        }
    }

    Item {
        id: face
        anchors.fill: parent
        transform: Scale {
            origin.x: face.width / 2; origin.y: face.height / 2
            xScale: 1 - 0.03 * root.pressAmount; yScale: xScale
        }
        RoundedBox {
            anchors.fill: parent
            radius: 13
            fillColor: root.fill
            strokeColor: Qt.rgba(1, 1, 1, root.kind === PremiumButtonStyle.Kind.Primary ? 0.22 : 0.12)
        }
        Row {
            id: label
            anchors.centerIn: parent
            spacing: 5
            Image {
                visible: root.symbolName !== ""
                anchors.verticalCenter: parent.verticalCenter
                width: 13; height: 13
                sourceSize.width: 26; sourceSize.height: 26
                source: root.symbolName !== "" ? Symbols.url(root.symbolName, root.labelColor) : ""
                opacity: root.labelColor.a
                smooth: true
            }
            FixedLineText {
                anchors.verticalCenter: parent.verticalCenter
                text: root.text
                color: root.labelColor
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
        }
    }
    // Seen only when the keyboard is on it.
    RoundedBox {
        visible: root.activeFocus
        anchors.fill: parent
        anchors.margins: -3
        radius: 16
        strokeWidth: 2
        strokeColor: root.named.blue
    }
    MouseArea {
        id: press
        anchors.fill: parent
        onClicked: root.clicked()
    }
}
