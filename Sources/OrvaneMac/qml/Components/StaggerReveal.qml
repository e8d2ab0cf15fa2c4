import QtQuick
import Orvane

// Reveals the section it is put into: hidden, the section is transparent,
// 3.5 % smaller and `offsetY` off its place; `set` moves it between the two,
// with a spring or at once. The blur of the hidden state is left out: the
// software renderer has none, and the section is transparent there anyway.
Item {
    id: root
    property real offsetY: 0
    // 0 hidden, 1 shown.
    property real progress: 0
    readonly property bool settled: !spring.running

    // Where the section is heading, or null before the first `set`.
    property var target: null

    function set(shown, animated, response, dampingFraction) {
        if (target === shown) return
        target = shown
        spring.stop()
        if (!animated) {
            progress = shown ? 1 : 0
            return
        }
        spring.spring = Springs.spring(response, dampingFraction)
        spring.damping = Springs.damping(response, dampingFraction)
        spring.to = shown ? 1 : 0
        spring.start()
    }

    SpringAnimation {
        id: spring
        target: root
        property: "progress"
        epsilon: 0.0005
    }

    // Applied to the section by Binding, so the section keeps its own layout.
    Binding { target: root.parent; property: "opacity"; value: Math.max(0, Math.min(1, root.progress)) }
    readonly property Scale scaleTransform: Scale {
        origin.x: root.parent ? root.parent.width / 2 : 0
        origin.y: root.parent ? root.parent.height / 2 : 0
        xScale: 0.965 + 0.035 * root.progress
        yScale: xScale
    }
    readonly property Translate offsetTransform: Translate { y: root.offsetY * (1 - root.progress) }
    // A list property takes a whole list; Qt 6.4's qmllint takes it for read-only.
    Component.onCompleted: parent.transform = [scaleTransform, offsetTransform] // qmllint disable property
}
