import QtQuick
import Orvane

// Lifts its parent while the pointer is over it: scaled to `hoverScale`
// about its centre, springing in and out. Put inside the view it lifts,
// filling it. The brightening (+0.075) is `highlight`, for the view's
// surface to lay over its fill: without shaders nothing can change the
// brightness and saturation of what is drawn (the saturation is left as it is).
Item {
    id: root
    property real hoverScale: 1.0
    readonly property bool hovering: hover.hovered

    anchors.fill: parent

    // 0 away, 1 under the pointer.
    property real amount: hovering ? 1 : 0
    Behavior on amount {
        SpringAnimation {
            spring: Springs.spring(0.34, 0.82)
            damping: Springs.damping(0.34, 0.82)
            epsilon: 0.001
        }
    }

    readonly property real highlight: 0.075 * Math.max(0, amount)

    HoverHandler { id: hover }

    Binding {
        target: root.parent
        property: "scale"
        value: 1 + (root.hoverScale - 1) * root.amount
    }
}
