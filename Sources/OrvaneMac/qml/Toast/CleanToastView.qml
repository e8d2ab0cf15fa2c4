import QtQuick
import QtQuick.Shapes
import Orvane

// The toast card: the app icon on a breathing glow, the title with the count
// badge, the cleaned link, and for the tracker warning the button that
// cleans. What it shows comes from `toast` (CleanToastViewModel); this file
// only lays it out and animates it. The window is kept and shown again: each
// new `toast`, and each time the window comes on screen, starts the entrance
// afresh.
Item {
    id: root

    required property CleanToastViewModel toast

    width: toast.width
    height: toast.height

    // The platform's named colours, whatever the popover's theme.
    readonly property color mint: toast.colors.mint
    readonly property color pink: toast.colors.pink
    readonly property color blue: toast.colors.blue
    // Stands in for the platform's ultra-thin material, which cannot blur
    // what lies behind the window here.
    readonly property color material: Qt.rgba(0.09, 0.09, 0.12, 0.8)

    // 0 before the entrance, 1 in place (the spring overshoots a little).
    property real appear: 0
    // Swings between 0 and 1 for as long as the card is up.
    property real shine: 0

    SpringAnimation {
        id: entrance
        objectName: "entrance"
        target: root; property: "appear"; to: 1
        spring: Springs.spring(0.5, 0.78)
        damping: Springs.damping(0.5, 0.78)
        epsilon: 0.0005
    }

    SequentialAnimation {
        id: breathing
        objectName: "breathing"
        loops: Animation.Infinite
        NumberAnimation {
            target: root; property: "shine"; from: 0; to: 1; duration: 1600
            easing.type: Easing.Bezier; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
        NumberAnimation {
            target: root; property: "shine"; from: 1; to: 0; duration: 1600
            easing.type: Easing.Bezier; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
    }

    // Both animations run only while the window is on screen, from the start.
    readonly property bool onScreen: Window.window !== null && Window.window.visible
    onOnScreenChanged: restart()
    onToastChanged: restart()
    Component.onCompleted: restart()
    function restart() {
        entrance.stop()
        breathing.stop()
        appear = 0
        shine = 0
        if (!onScreen) return
        entrance.start()
        breathing.start()
    }

    Item {
        id: stage
        anchors.fill: parent
        opacity: Math.max(0, Math.min(1, root.appear))
        // Grows towards the bottom left from the card's top right corner while
        // it drops 12 into place and fades in. (It is not blurred on the way:
        // the software renderer has no blur, and nothing else here needs
        // the graphical effects module.)
        transform: [
            Scale {
                origin.x: card.x + card.width
                origin.y: card.y
                xScale: 0.9 + 0.1 * root.appear
                yScale: 0.9 + 0.1 * root.appear
            },
            Translate { y: -12 * (1 - root.appear) }
        ]

        Item {
            id: card
            objectName: "card"
            // Announced as an alert when it appears; it never takes the focus.
            Accessible.role: Accessible.AlertMessage
            Accessible.name: root.toast.title
            width: parent.width
            height: content.height + 2 * 13
            anchors.verticalCenter: parent.verticalCenter

            // Drawn under the card in the window's own coordinates (the
            // shadow is as large as the window).
            Image {
                x: -card.x; y: -card.y
                width: root.width; height: root.height
                source: root.toast.shadowSource(Qt.size(root.width, root.height),
                                                Qt.rect(card.x, card.y, card.width, card.height))
                smooth: false
            }
            // The card itself: the material, over it the tint (top left to
            // bottom right at rest, top right to bottom left at full shine),
            // over that the outline. Paths rather than rounded Rectangles: the
            // software renderer draws those in nine pieces, whose seams show
            // through the translucent fill while the card scales in.
            Shape {
                anchors.fill: parent
                antialiasing: true
                ShapePath {
                    strokeColor: "transparent"
                    fillColor: root.material
                    PathSvg { path: root.toast.cardOutline(card.width, card.height, 0) }
                }
                ShapePath {
                    strokeColor: "transparent"
                    fillGradient: LinearGradient {
                        x1: card.width * root.shine; y1: 0
                        x2: card.width * (1 - root.shine); y2: card.height
                        GradientStop { position: 0.0; color: Qt.rgba(1, 1, 1, 0.24) }
                        GradientStop { position: 0.5; color: Qt.rgba(root.pink.r, root.pink.g, root.pink.b, 0.14) }
                        GradientStop { position: 1.0; color: Qt.rgba(root.blue.r, root.blue.g, root.blue.b, 0.10) }
                    }
                    PathSvg { path: root.toast.cardOutline(card.width, card.height, 0) }
                }
                // A line 1 wide just inside the card's edge.
                ShapePath {
                    strokeColor: Qt.rgba(1, 1, 1, 0.22)
                    strokeWidth: 1
                    fillColor: "transparent"
                    PathSvg { path: root.toast.cardOutline(card.width, card.height, 0.5) }
                }
            }

            Row {
                id: content
                x: 15; y: 13
                spacing: 13

                Item {
                    id: icon
                    width: 52; height: 52
                    anchors.verticalCenter: parent.verticalCenter

                    // The blurred disc, drawn ahead in a picture of 100 x 100.
                    Image {
                        anchors.centerIn: parent
                        width: 100; height: 100
                        source: root.toast.glowSource()
                        scale: 0.92 + 0.24 * root.shine
                        smooth: true
                    }
                    Image {
                        anchors.centerIn: parent
                        width: 50; height: 50
                        source: root.toast.appIconSource
                        sourceSize.width: 100; sourceSize.height: 100
                        fillMode: Image.PreserveAspectFit
                        smooth: true
                        mipmap: true
                        cache: false
                    }
                }

                Column {
                    objectName: "texts"
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4

                    Row {
                        spacing: 6
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.toast.title
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            textFormat: Text.PlainText
                            color: "white"
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                        }
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: badgeLabel.implicitWidth + 2 * 8
                            height: badgeLabel.implicitHeight + 2 * 4
                            radius: height / 2
                            color: root.mint
                            Text {
                                id: badgeLabel
                                anchors.centerIn: parent
                                text: root.toast.badgeText
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                textFormat: Text.PlainText
                                color: Qt.rgba(0, 0, 0, 0.78)
                                font.pixelSize: 11
                                font.bold: true
                            }
                        }
                    }

                    // Already cut to fit in the middle; kept to one line here.
                    Text {
                        text: root.toast.linkText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        textFormat: Text.PlainText
                        font: root.toast.linkFont
                        color: Qt.rgba(1, 1, 1, 0.66)
                        wrapMode: Text.NoWrap
                        maximumLineCount: 1
                    }

                    // Not visible for the notice, and then takes no room.
                    Item {
                        visible: root.toast.hasCleanButton
                        width: cleanButton.width
                        height: cleanButton.height + 4

                        // A prominent small button: blue, lighter under the
                        // pointer, darker while pressed. It never takes the focus.
                        Rectangle {
                            id: cleanButton
                            objectName: "cleanButton"
                            Accessible.role: Accessible.Button
                            Accessible.name: root.toast.cleanButtonText
                            function accessiblePressAction() { root.toast.clean() }
                            y: 4
                            width: label.implicitWidth + 2 * 9
                            height: Math.max(22, label.implicitHeight + 2 * 3)
                            radius: 6
                            color: press.pressed ? Qt.darker(root.blue, 1.25)
                                                 : press.containsMouse ? Qt.lighter(root.blue, 1.1) : root.blue
                            border.width: 1
                            border.color: Qt.rgba(1, 1, 1, 0.16)

                            Row {
                                id: label
                                anchors.centerIn: parent
                                spacing: 4
                                Image {
                                    id: wand
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 12; height: 12
                                    sourceSize.width: 24; sourceSize.height: 24
                                    source: root.toast.cleanButtonSymbol
                                    smooth: true
                                    cache: false
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    // The label (glyph and text) is at most 150 wide.
                                    width: Math.min(implicitWidth, 150 - wand.width - parent.spacing)
                                    text: root.toast.cleanButtonText
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: "white"
                                    font.pixelSize: 11
                                    font.weight: Font.DemiBold
                                }
                            }
                            MouseArea {
                                id: press
                                anchors.fill: parent
                                hoverEnabled: true
                                onClicked: root.toast.clean()
                            }
                        }
                    }
                }
            }
        }
    }
}
