// The rounded outline of the cards (the toast, the popover's panel): drawn as
// an SVG path by the views, and cut out as a region where a window is shaped
// to its card. One description for both, so the shape fits what is drawn.
#pragma once

#include <QPolygonF>
#include <QRectF>
#include <QRegion>
#include <QString>

namespace orvane {

struct RoundedOutline {
    QRectF rect;
    // Never more than half the shorter side.
    qreal radius = 0;

    RoundedOutline() = default;
    RoundedOutline(QRectF rect, qreal cornerRadius);
    // `inset` inside the edge of a `size` card with corners of `cornerRadius`
    // (the corners' radius shrinks by as much).
    static RoundedOutline inset(QSizeF size, qreal cornerRadius, qreal inset);

    // "M ... H ... A ... Z": straight sides and circular arcs, clockwise from the top left.
    QString svgPath() const;
    // The same outline with each corner's arc in short straight steps.
    QPolygonF polygon() const;
    // The whole pixels inside it.
    QRegion region() const;

    friend bool operator==(const RoundedOutline&, const RoundedOutline&) = default;
};

}  // namespace orvane
