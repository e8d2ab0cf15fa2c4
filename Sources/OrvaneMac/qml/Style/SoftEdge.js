.pragma library

// The opacity of a disc blurred with the given radius, at `distance` from its
// centre, as a share of its own: a smooth step of width about the blur
// radius around the disc's edge (the blur radius taken as twice the
// Gaussian's standard deviation).
function softEdge(distance, discRadius, blurRadius) {
    const sigma = Math.max(0.5, blurRadius / 2)
    return 1 / (1 + Math.exp(-1.702 * (discRadius - distance) / sigma))
}
