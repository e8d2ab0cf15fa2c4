.pragma library

// A rounded rectangle as an SVG path, for Shape's PathSvg. Shapes rather than
// rounded Rectangles: the software renderer draws those in nine pieces whose
// seams show through a translucent fill while the item is scaled.
function roundedRect(x, y, width, height, radius) {
    const w = Math.max(0, width), h = Math.max(0, height)
    const r = Math.max(0, Math.min(radius, w / 2, h / 2))
    const n = v => v.toFixed(2)
    const arc = " A " + n(r) + " " + n(r) + " 0 0 1 "
    return "M " + n(x + r) + " " + n(y) + " H " + n(x + w - r) + arc + n(x + w) + " " + n(y + r)
        + " V " + n(y + h - r) + arc + n(x + w - r) + " " + n(y + h)
        + " H " + n(x + r) + arc + n(x) + " " + n(y + h - r)
        + " V " + n(y + r) + arc + n(x + r) + " " + n(y) + " Z"
}

// The opacity of a disc blurred with the given radius, at `distance` from its
// centre, as a share of its own: a smooth step of width about the blur
// radius around the disc's edge (the blur radius taken as twice the
// Gaussian's standard deviation).
function softEdge(distance, discRadius, blurRadius) {
    const sigma = Math.max(0.5, blurRadius / 2)
    return 1 / (1 + Math.exp(-1.702 * (discRadius - distance) / sigma))
}

function withAlpha(color, factor) {
    return Qt.rgba(color.r, color.g, color.b, color.a * factor)
}
