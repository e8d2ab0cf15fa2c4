import QtQuick
import QtQuick.Shapes
import Orvane
import "SoftEdge.js" as SoftEdge

// The theme's gradient with two soft glows over it, swinging between two
// states over 18 s and back while its window is on screen. Each layer is
// filled inside the same outline, so the rounded corners of the panel clip
// all of it.
Shape {
    id: root
    required property orvaneThemePalette theme
    property real cornerRadius: 0

    // 0 at rest, 1 at the far end of the swing.
    property real drift: 0
    SequentialAnimation {
        id: swing
        objectName: "drift"
        loops: Animation.Infinite
        NumberAnimation { target: root; property: "drift"; from: 0; to: 1; duration: 18000; easing.type: Easing.InOutQuad }
        NumberAnimation { target: root; property: "drift"; from: 1; to: 0; duration: 18000; easing.type: Easing.InOutQuad }
    }
    // The window is built ahead and kept between showings: the swing starts
    // from rest at each showing, and a hidden window costs no frames.
    readonly property bool onScreen: Window.window !== null && Window.window.visible
    onOnScreenChanged: restartSwing()
    Component.onCompleted: restartSwing()
    function restartSwing() {
        swing.stop()
        drift = 0
        if (onScreen) swing.start()
    }

    function mix(a, b) { return a + (b - a) * drift }

    readonly property string outline: Outline.roundedRect(0, 0, width, height, cornerRadius)

    antialiasing: true

    // Bottom leading to top trailing at rest, top leading to bottom trailing at the far end.
    ShapePath {
        strokeColor: "transparent"
        fillGradient: LinearGradient {
            x1: 0; y1: root.height * (1 - root.drift)
            x2: root.width; y2: root.height * root.drift
            GradientStop { position: 0.0; color: root.theme.backgroundColors[0] }
            GradientStop { position: 0.5; color: root.theme.backgroundColors[1] }
            GradientStop { position: 1.0; color: root.theme.backgroundColors[2] }
        }
        PathSvg { path: root.outline }
    }

    // Uses the file's ids, which Qt 6.4's qmllint does not see in here.
    // qmllint disable unqualified
    component Glow: ShapePath {
        id: glow
        property color color
        property real diameter
        property real blur
        property real dx
        property real dy
        readonly property real cx: root.width / 2 + dx
        readonly property real cy: root.height / 2 + dy
        readonly property real reach: diameter / 2 + 1.5 * blur
        function stop(position) {
            return Theme.withOpacity(color, SoftEdge.softEdge(position * reach, diameter / 2, blur))
        }
        strokeColor: "transparent"
        fillGradient: RadialGradient {
            centerX: glow.cx; centerY: glow.cy; centerRadius: glow.reach
            focalX: glow.cx; focalY: glow.cy
            GradientStop { position: 0.0; color: glow.stop(0.0) }
            GradientStop { position: 0.2; color: glow.stop(0.2) }
            GradientStop { position: 0.4; color: glow.stop(0.4) }
            GradientStop { position: 0.55; color: glow.stop(0.55) }
            GradientStop { position: 0.7; color: glow.stop(0.7) }
            GradientStop { position: 0.85; color: glow.stop(0.85) }
            GradientStop { position: 1.0; color: "transparent" }
        }
        PathSvg { path: root.outline }
    }
    // qmllint enable unqualified

    Glow {
        color: root.theme.glowPrimary
        blur: 64
        diameter: root.mix(230, 268)
        dx: root.mix(148, 112)
        dy: root.mix(-212, -182)
    }
    Glow {
        color: root.theme.glowSecondary
        blur: 72
        diameter: root.mix(244, 210)
        dx: root.mix(-172, -120)
        dy: root.mix(174, 136)
    }
}
