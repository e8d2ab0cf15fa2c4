import QtQuick
import QtQuick.Shapes
import Orvane
import "SoftEdge.js" as SoftEdge

// A disc of `color` and `diameter` blurred with `blur`, centred on the item's
// centre (the item itself may be any size; the glow reaches a little over
// one blur radius beyond the disc's edge). A radial gradient stands in for
// the blur: the software renderer has none.
Shape {
    id: disc
    property color color: "white"
    property real diameter: 100
    property real blur: 20

    readonly property real reach: diameter / 2 + 1.5 * blur
    width: 2 * reach
    height: 2 * reach

    function stop(position) {
        return Theme.withOpacity(disc.color, SoftEdge.softEdge(position * reach, diameter / 2, blur))
    }

    antialiasing: true
    ShapePath {
        strokeColor: "transparent"
        fillGradient: RadialGradient {
            centerX: disc.reach; centerY: disc.reach; centerRadius: disc.reach
            focalX: disc.reach; focalY: disc.reach
            GradientStop { position: 0.0; color: disc.stop(0.0) }
            GradientStop { position: 0.2; color: disc.stop(0.2) }
            GradientStop { position: 0.4; color: disc.stop(0.4) }
            GradientStop { position: 0.55; color: disc.stop(0.55) }
            GradientStop { position: 0.7; color: disc.stop(0.7) }
            GradientStop { position: 0.85; color: disc.stop(0.85) }
            GradientStop { position: 1.0; color: "transparent" }
        }
        PathSvg { path: Outline.roundedRect(0, 0, disc.width, disc.height, disc.reach) }
    }
}
