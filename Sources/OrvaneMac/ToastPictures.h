// The toast's pictures, drawn in C++ so that they look the same under every
// renderer: the glow behind the icon and the card's shadow.
#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>

namespace orvane {

// The corners of the toast's card.
inline constexpr qreal toastCornerRadius = 24;

// The blurred mint disc behind the icon at 0.2, in a square picture of
// `size`: in the card's 100 x 100, 52 across with blur radius 12, scaled
// with the picture.
QImage renderToastGlow(QSize size);

// The card's shadow as a picture the size of the window: black at 0.22 under
// the rounded card (corner radius 24), offset downwards and blurred. The
// window leaves only a few points around the card, so offset and blur are
// scaled to that room and the shadow fades out before the window's edges,
// where it would otherwise be cut off straight.
QImage renderToastShadow(QSize windowSize, const QRectF& card);

}  // namespace orvane
