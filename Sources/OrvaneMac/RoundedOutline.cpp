/*
 * Turns one rectangle with equal corner radii into an SVG path for drawing and into a pixel region
 * for shaping a window. Both read the same rect and radius, which the constructor limits, so
 * neither needs its own check for oversized corners.
 */
#include "RoundedOutline.h"

#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvane {

RoundedOutline::RoundedOutline(QRectF rect, qreal cornerRadius)
    : rect(rect), radius(std::max<qreal>(0, std::min({cornerRadius, rect.width() / 2, rect.height() / 2}))) {}

// The constructor raises a radius below zero to 0, so an inset larger than the corner radius gives
// square corners. A 100 x 40 card with radius 8 and inset 1 gives a 98 x 38 rectangle at (1, 1)
// with radius 7.
RoundedOutline RoundedOutline::inset(QSizeF size, qreal cornerRadius, qreal inset) {
    return RoundedOutline(QRectF(inset, inset, size.width() - 2 * inset, size.height() - 2 * inset),
                          cornerRadius - inset);
}

QString RoundedOutline::svgPath() const {
    const qreal left = rect.left(), top = rect.top(), right = rect.right(), bottom = rect.bottom(), r = radius;
    // QString::number ignores the locale, so the decimal separator stays a point, as SVG needs.
    const auto n = [](qreal value) { return QString::number(value, 'f', 2); };
    const QString arc = QStringLiteral(" A %1 %1 0 0 1 ").arg(n(r));
    return QStringLiteral("M %1 %2 H %3").arg(n(left + r), n(top), n(right - r)) + arc + n(right) + u' ' + n(top + r) +
           QStringLiteral(" V %1").arg(n(bottom - r)) + arc + n(right - r) + u' ' + n(bottom) +
           QStringLiteral(" H %1").arg(n(left + r)) + arc + n(left) + u' ' + n(bottom - r) +
           QStringLiteral(" V %1").arg(n(top + r)) + arc + n(left + r) + u' ' + n(top) + QStringLiteral(" Z");
}

QPolygonF RoundedOutline::polygon() const {
    // Steps of about two pixels along each arc.
    const int steps = std::max(1, int(std::ceil(radius * std::numbers::pi / 4)));
    // A radius of 8 gives ceil(6.28) = 7 steps, hence 8 points a corner. With radius 0 the one
    // step puts two equal points on each corner.
    const qreal r = radius;
    // Each corner's centre and the angle its arc starts at (y grows downwards).
    const struct {
        QPointF centre;
        qreal from;
    } corners[] = {{{rect.right() - r, rect.top() + r}, -std::numbers::pi / 2},
                   {{rect.right() - r, rect.bottom() - r}, 0},
                   {{rect.left() + r, rect.bottom() - r}, std::numbers::pi / 2},
                   {{rect.left() + r, rect.top() + r}, std::numbers::pi}};
    QPolygonF points;
    for (const auto& corner : corners) {
        for (int i = 0; i <= steps; ++i) {
            const qreal angle = corner.from + (std::numbers::pi / 2) * i / steps;
            points << corner.centre + QPointF(r * std::cos(angle), r * std::sin(angle));
        }
    }
    return points;
}

QRegion RoundedOutline::region() const {
    if (rect.isEmpty()) return QRegion();
    return QRegion(polygon().toPolygon(), Qt::WindingFill);
}

QString OutlinePaths::roundedRect(qreal x, qreal y, qreal width, qreal height, qreal radius) const {
    // Clamping here also brings the radius to 0 when either side is negative.
    return RoundedOutline(QRectF(x, y, std::max<qreal>(0, width), std::max<qreal>(0, height)), radius).svgPath();
}

}  // namespace orvane
