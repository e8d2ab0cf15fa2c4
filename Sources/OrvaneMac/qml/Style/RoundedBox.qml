import QtQuick
import QtQuick.Shapes
import Orvane

// A filled rounded rectangle with an optional hairline just inside its edge.
Shape {
    id: box
    property color fillColor: "transparent"
    property color strokeColor: "transparent"
    property real strokeWidth: 1
    property real radius: 0
    // White laid over the fill, 0 to 1: how a hover brightens the box.
    property real highlight: 0

    antialiasing: true
    ShapePath {
        strokeColor: "transparent"
        fillColor: box.fillColor
        PathSvg { path: Outline.roundedRect(0, 0, box.width, box.height, box.radius) }
    }
    ShapePath {
        strokeColor: "transparent"
        fillColor: Qt.rgba(1, 1, 1, box.highlight)
        PathSvg { path: Outline.roundedRect(0, 0, box.width, box.height, box.radius) }
    }
    ShapePath {
        strokeColor: box.strokeColor
        strokeWidth: box.strokeWidth
        fillColor: "transparent"
        PathSvg {
            path: Outline.roundedRect(box.strokeWidth / 2, box.strokeWidth / 2, box.width - box.strokeWidth,
                                      box.height - box.strokeWidth, box.radius - box.strokeWidth / 2)
        }
    }
}
