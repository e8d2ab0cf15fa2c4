// The rounded outline of the cards and boxes (the toast, the popover's panel,
// the styles' boxes and tracks): drawn as an SVG path by the views, and cut
// out as a region where a window is shaped to its card. One description for
// both, so the shape fits what is drawn.
#pragma once

#include <QObject>
#include <QPolygonF>
#include <QRectF>
#include <QRegion>
#include <QString>
#include <QtQml/qqmlregistration.h>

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

// The outline for QML, as the singleton `Outline` of `import Orvane`, for
// Shape's PathSvg: PathSvg { path: Outline.roundedRect(0, 0, width, height, 8) }.
// Shapes rather than rounded Rectangles: the software renderer draws those in
// nine pieces whose seams show through a translucent fill while the item is scaled.
class OutlinePaths : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Outline)
    QML_SINGLETON
public:
    using QObject::QObject;
    // A negative width or height counts as none.
    Q_INVOKABLE QString roundedRect(qreal x, qreal y, qreal width, qreal height, qreal radius) const;
};

}  // namespace orvane
