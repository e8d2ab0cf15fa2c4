/*
 * Looks up pictures by name through one ordered search, find(), whose result carries the image,
 * its file path and its URL; the image, URL and icon calls each use their part of it. The search
 * runs afresh on each call, while the bundle's location is worked out once and kept until
 * replaced. The icon call also uses the path to gather sized variants from the same folder.
 */
#include "AppAssets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>
#include <optional>

namespace orvane {

namespace {

// An empty optional means "not looked up yet". A path set to an empty string is different: it is
// kept, and makes find() skip the bundle.
std::optional<QString>& storedBundlePath() {
    static std::optional<QString> path;
    return path;
}

QString locateBundle() {
    QDir folder(QCoreApplication::applicationDirPath());
#ifdef Q_OS_MACOS
    // From Orvane.app/Contents/MacOS to Orvane.app/Contents/Resources, where
    // code signing accepts a folder of files.
    folder.cdUp();
    folder.cd(QStringLiteral("Resources"));
#endif
    return folder.filePath(AppAssets::bundleName);
}

const QString linkGlyphPath = QStringLiteral(":/symbols/link.svg");
constexpr int placeholderPoints = 32;

struct Found {
    QImage image;
    QString path;  // the file, or empty for the drawn glyph and the placeholder
    QUrl url;
};

std::optional<Found> loadFile(const QString& path) {
    QImage image;
    if (!QFileInfo(path).isFile() || !image.load(path) || image.isNull()) return std::nullopt;
    // Resource paths need the qrc scheme to form a URL: ":/images/a.png" becomes
    // "qrc:/images/a.png".
    const QUrl url = path.startsWith(QLatin1Char(':')) ? QUrl(QStringLiteral("qrc") + path) : QUrl::fromLocalFile(path);
    return Found{image, path, url};
}

// The glyph drawn at twice its size in points, so it stays sharp on dense screens.
std::optional<Found> linkGlyph() {
    QSvgRenderer renderer(linkGlyphPath);
    if (!renderer.isValid()) return std::nullopt;
    QImage image(placeholderPoints * 2, placeholderPoints * 2, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is cleared before the glyph is painted over
    // it.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
    }
    // Set after painting, since a ratio of 2 would have scaled the painter's coordinates too; the
    // 64 x 64 pixels now count as 32 x 32 points.
    image.setDevicePixelRatio(2);
    image.setText(QStringLiteral("Description"), QStringLiteral("Orvane"));
    // The path stays empty although there is a URL, which makes icon() return before it looks for
    // variants.
    return Found{image, QString(), QUrl(QStringLiteral("qrc") + linkGlyphPath)};
}

Found find(const QString& name) {
    const QString fileName = name + QStringLiteral(".png");
    const QString bundle = AppAssets::bundlePath();
    // A QDir made from an empty path means the current directory, so that case must not reach the
    // lookups.
    if (!bundle.isEmpty()) {
        const QDir folder(bundle);
        if (auto found = loadFile(folder.filePath(fileName))) return *found;
        if (auto found = loadFile(folder.filePath(QStringLiteral("Images/") + fileName))) return *found;
    }
    if (auto found = loadFile(QStringLiteral(":/images/") + fileName)) return *found;
    if (auto found = linkGlyph()) return *found;
    QImage empty(placeholderPoints, placeholderPoints, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    return Found{empty, QString(), QUrl()};
}

}  // namespace

QString AppAssets::bundlePath() {
    std::optional<QString>& path = storedBundlePath();
    if (!path) path = locateBundle();
    return *path;
}

void AppAssets::setBundlePath(const QString& path) { storedBundlePath() = path; }

QImage AppAssets::image(const QString& name) { return find(name).image; }

QUrl AppAssets::imageUrl(const QString& name) { return find(name).url; }

QIcon AppAssets::icon(const QString& name) {
    const Found found = find(name);
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(found.image));
    if (found.path.isEmpty()) return icon;
    // Sized variants are only taken from the place the picture itself came from.
    const QFileInfo picture(found.path);
    const QDir folder = picture.absoluteDir();
    const QString prefix = name + QLatin1Char('-');
    for (const QString& variant : folder.entryList({prefix + QStringLiteral("*.png")}, QDir::Files)) {
        bool isSize = false;
        // Cuts ".png" and accepts only a whole number: "NAME-16.png" leaves "16", while
        // "NAME-dark.png" is passed over. The number is not used as a size; the pixmap brings its
        // own.
        variant.mid(prefix.size()).chopped(4).toInt(&isSize);
        QImage image;
        if (isSize && image.load(folder.filePath(variant))) icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

}  // namespace orvane
