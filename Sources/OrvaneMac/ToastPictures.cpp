/*
 * Paints two soft pictures by the same route: a hard-edged shape goes into an alpha-only mask,
 * blurredAlpha softens it, and the result sets how strongly a single colour shows. The glow tints
 * its mask through the painter, while the shadow computes each pixel itself because it also fades
 * by distance from the window's edges.
 */
#include "ToastPictures.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "Theme.h"

namespace orvane {

namespace {

// A Gaussian blur of standard deviation `sigma` on the alpha of `image`,
// as three box blurs in each direction; transparent outside the picture.
QImage blurredAlpha(const QImage& image, double sigma) {
    QImage alpha = image.convertToFormat(QImage::Format_Alpha8);
    const int width = alpha.width(), height = alpha.height();
    // Three boxes of width 2r + 1 have a joint variance of r(r + 1), so the rounded sigma can
    // serve as the radius: sigma 4 gives the square root of 20, about 4.5. A sigma below 0.5
    // rounds to 0 and the alpha comes back unblurred.
    const int radius = static_cast<int>(std::lround(sigma));
    if (radius < 1 || width == 0 || height == 0) return alpha;
    // Floats, so that rounding to whole values happens once at the end and not in each of the six
    // passes.
    std::vector<float> values(std::size_t(width) * height), line;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) values[std::size_t(y) * width + x] = alpha.constScanLine(y)[x];
    const float box = 2.0f * radius + 1;
    const auto pass = [&](bool horizontal) {
        const int lines = horizontal ? height : width, length = horizontal ? width : height;
        const std::size_t step = horizontal ? 1 : width;
        line.resize(length);
        for (int l = 0; l < lines; ++l) {
            float* first = values.data() + (horizontal ? std::size_t(l) * width : std::size_t(l));
            const auto at = [&](int i) { return i >= 0 && i < length ? first[i * step] : 0.0f; };
            float sum = 0;
            for (int i = -radius; i <= radius; ++i) sum += at(i);
            // A running sum makes the cost independent of the radius. With radius 1, the row 0 0 9
            // 0 0 becomes 0 3 3 3 0. Results wait in `line` because later steps still subtract the
            // old values.
            for (int i = 0; i < length; ++i) {
                line[i] = sum / box;
                sum += at(i + radius + 1) - at(i - radius);
            }
            for (int i = 0; i < length; ++i) first[i * step] = line[i];
        }
    };
    for (int round = 0; round < 3; ++round) {
        pass(true);
        pass(false);
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            alpha.scanLine(y)[x] = uchar(std::clamp(std::lround(values[std::size_t(y) * width + x]), 0L, 255L));
    return alpha;
}

}  // namespace

QImage renderToastGlow(QSize size) {
    QImage disc(size, QImage::Format_Alpha8);
    disc.fill(0);
    {
        QPainter painter(&disc);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal diameter = 52.0 * size.width() / 100;
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(QRectF((size.width() - diameter) / 2, (size.height() - diameter) / 2, diameter, diameter));
    }
    const QImage alpha = blurredAlpha(disc, 4.0 * size.width() / 100);
    QImage glow(size, QImage::Format_ARGB32_Premultiplied);
    glow.fill(Qt::transparent);
    QPainter painter(&glow);
    // The glow's colour; the other colours of the card are in its view.
    const QColor colour = withOpacity(NamedColors::standard().mint, 0.2);
    // The blurred disc as a mask for the colour.
    painter.drawImage(0, 0, alpha);
    // SourceIn keeps the colour in proportion to the alpha already there: 51 (0.2 of 255) where
    // the mask is full, nothing where it is empty.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(glow.rect(), colour);
    return glow;
}

QImage renderToastShadow(QSize windowSize, const QRectF& card) {
    QImage shadow(windowSize, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    if (windowSize.isEmpty() || card.isEmpty()) return shadow;
    // Offset 16 and blur radius 28 when there is room; the room below the card otherwise.
    const qreal room = std::max<qreal>(0, windowSize.height() - card.bottom());
    // A room of 20 gives offset 10 and sigma 10; from 32 on both have their full values. With no
    // room the offset is 0 and sigma stays at 1, a slight blur.
    const qreal offset = std::min<qreal>(16, room / 2);
    const qreal sigma = std::clamp<qreal>(room / 2, 1, 14);
    QImage mask(windowSize, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(card.translated(0, offset), toastCornerRadius, toastCornerRadius);
    }
    const QImage blurred = blurredAlpha(mask, sigma);
    // Faded out towards the window's edges over the room there is.
    const qreal fade = std::max<qreal>(1, room);
    for (int y = 0; y < windowSize.height(); ++y) {
        auto* pixels = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        // Distances are measured from pixel centres, hence the half. With a room of 20, the tenth
        // pixel from an edge is at 9.5 / 20 = 0.475, which squared leaves about 0.23 of its
        // shadow.
        const qreal fromTopOrBottom = std::min<qreal>(y + 0.5, windowSize.height() - y - 0.5);
        for (int x = 0; x < windowSize.width(); ++x) {
            const qreal fromEdge =
                std::min<qreal>(fromTopOrBottom, std::min<qreal>(x + 0.5, windowSize.width() - x - 0.5));
            const qreal edge = std::min<qreal>(1, fromEdge / fade);
            const int alpha = int(std::lround(blurred.constScanLine(y)[x] * 0.22 * edge * edge));
            // Black has zero colour channels at any alpha, so this value is already premultiplied.
            pixels[x] = qRgba(0, 0, 0, alpha);
        }
    }
    return shadow;
}

}  // namespace orvane
