// Shared by the desktop tests and their helper program: how much of a screen
// area a window has changed against a picture of the bare desktop, and where
// two pictures differ.
#pragma once

#include <QImage>
#include <QRect>
#include <QtGlobal>

// The share of the pixels of `now` that differ clearly from `background` at `area`.
inline double changedShare(const QImage& now, const QImage& background, const QRect& area) {
    if (now.size() != area.size() || !background.rect().contains(area)) return 0;
    int changed = 0;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            const QRgb a = now.pixel(x, y), b = background.pixel(area.x() + x, area.y() + y);
            if (qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b)) > 48) ++changed;
        }
    return double(changed) / (area.width() * area.height());
}

// The box of the pixels that differ clearly between two pictures of the same
// size, within `within` and outside `outside`.
inline QRect differingBox(const QImage& a, const QImage& b, const QRect& within, const QRect& outside = {}) {
    QRect box;
    if (a.size() != b.size()) return box;
    const QRect kept = within.intersected(a.rect());
    for (int y = kept.top(); y <= kept.bottom(); ++y)
        for (int x = kept.left(); x <= kept.right(); ++x) {
            if (outside.contains(x, y)) continue;
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q)) > 48)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}
