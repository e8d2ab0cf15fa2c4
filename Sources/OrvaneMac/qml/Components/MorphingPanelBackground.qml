import QtQuick
import Orvane

// The panel: a 64 x 16 pill 9 below the top edge that grows into the full
// rounded panel, with the animated background inside in both states.
// `expansion` (0 pill, 1 panel) is animated by the owner.
Item {
    id: root
    required property orvaneThemePalette theme
    property real expansion: 0

    function mix(a, b) { return a + (b - a) * expansion }

    // Where the panel is now, in this item's coordinates: what the sections are clipped to.
    readonly property rect panelRect: Qt.rect(panel.x, panel.y, panel.width, panel.height)

    // Drawn under the pill only: expanded, the panel fills the window and its
    // shadow would fall outside it.
    SoftDisc {
        anchors.horizontalCenter: panel.horizontalCenter
        y: panel.y + panel.height / 2 - height / 2
        diameter: 16
        blur: 4
        color: Qt.rgba(0, 0, 0, 0.1)
        opacity: Math.max(0, 1 - root.expansion)
    }

    PremiumBackground {
        id: panel
        objectName: "panel"
        theme: root.theme
        width: root.mix(64, root.width)
        height: root.mix(16, root.height)
        x: (root.width - width) / 2
        y: root.mix(9, root.height / 2) - height / 2
        cornerRadius: root.mix(9, 30)
    }
}
