import QtQuick
import QtQuick.Shapes
import Orvane

// The track of a switch that is on: a capsule with a diagonal two-colour
// gradient and a hairline at white 0.26.
Shape {
    id: track
    property color first
    property color second
    antialiasing: true
    ShapePath {
        strokeColor: "transparent"
        fillGradient: LinearGradient {
            x1: 0; y1: 0; x2: track.width; y2: track.height
            GradientStop { position: 0; color: track.first }
            GradientStop { position: 1; color: track.second }
        }
        PathSvg { path: Outline.roundedRect(0, 0, track.width, track.height, track.height / 2) }
    }
    ShapePath {
        strokeColor: Qt.rgba(1, 1, 1, 0.26)
        strokeWidth: 1
        fillColor: "transparent"
        PathSvg { path: Outline.roundedRect(0.5, 0.5, track.width - 1, track.height - 1, track.height / 2 - 0.5) }
    }
}
