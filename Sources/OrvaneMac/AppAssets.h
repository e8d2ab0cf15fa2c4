// The application's own pictures by name ("orvane-app-icon",
// "orvane-menubar-template"). A lookup never fails: it tries the resource
// bundle beside the program, then the images compiled into it, then the "link"
// glyph, and at last gives an empty 32 x 32 image.
#pragma once

#include <QIcon>
#include <QImage>
#include <QString>
#include <QUrl>

namespace orvane {

class AppAssets {
public:
    AppAssets() = delete;

    static inline const QString bundleName = QStringLiteral("Orvane_OrvaneMac.bundle");
    static inline const QString appIconName = QStringLiteral("orvane-app-icon");
    static inline const QString menuBarTemplateName = QStringLiteral("orvane-menubar-template");

    // The first of: NAME.png at the top of the bundle, in its "Images" folder,
    // ":/images/NAME.png", the "link" glyph (described as "Orvane"), an empty
    // transparent 32 x 32 image.
    static QImage image(const QString& name);
    // The same picture as an icon, with the sized variants ("NAME-16.png",
    // "NAME-22.png", ...) found beside it, so small sizes stay sharp.
    static QIcon icon(const QString& name);
    // Where the picture was found, for QML ("file:", "qrc:"); empty when only
    // the empty image is left.
    static QUrl imageUrl(const QString& name);

    // The bundle: "Orvane_OrvaneMac.bundle" in the program's own folder (on
    // macOS the folder holding the application bundle), found on first use and
    // kept. A missing bundle counts as empty.
    static QString bundlePath();
    // Replaces the bundle location, e.g. with a temporary folder in tests.
    static void setBundlePath(const QString& path);
};

}  // namespace orvane
