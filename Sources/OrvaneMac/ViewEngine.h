// The one QML engine of a run, shared by every window of views (the toast, the
// popover, the settings window), and the pictures it serves to them. The views
// are the QML module `Orvane`, compiled in; a window loads its view by URL
// (viewUrl) and is handed its typed view model as a required property.
#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QQuickItem>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

class QQmlEngine;
class QQuickWindow;

namespace orvane {

class ViewEngine {
public:
    // Draws the picture `id` (what follows "<name>/" in its URL) at about
    // `requestedSize` (empty when the view asks for none). May be called off
    // the main thread when a view loads an image asynchronously.
    using ImageSource = std::function<QImage(const QString& id, QSize requestedSize)>;

    ViewEngine();
    ~ViewEngine();
    ViewEngine(const ViewEngine&) = delete;
    ViewEngine& operator=(const ViewEngine&) = delete;

    // Made on first use, so a run that shows no view pays for no engine.
    // Every window built with it must be gone before this object is.
    QQmlEngine* engine();

    // The picture behind "app-icon"; without one, the application icon of AppAssets.
    void setAppIcon(const QImage& icon);
    // Serves "image://orvane/<name>/..." with `source` from now on.
    void addImageSource(const QString& name, ImageSource source);

    // How a view's root item is sized in its window: by its own bindings, or
    // kept the size of the window.
    enum class ViewSize { own, window };

    // Makes the view of the module file `path` (see viewUrl) with
    // `properties` set as it is made (its required properties), as the root
    // item of `window`'s content, which owns it. A view that does not load is
    // null; its errors go to the log as "orvane: the <name> view did not load: ...".
    QQuickItem* createView(QQuickWindow& window, const QString& path, const QVariantMap& properties, const char* name,
                           ViewSize size);

    // A file of the module, by its path inside Sources/OrvaneMac (e.g. "qml/Toast/CleanToastView.qml").
    static QUrl viewUrl(const QString& path);
    // "image://orvane/<id>": "app-icon", "symbol/<name>/<rrggbb>" (one of the
    // project's symbol glyphs in one colour) or a picture of an added source.
    static QUrl imageUrl(const QString& id);
    static QUrl symbolUrl(const QString& name, const QColor& color);
    // "symbol/<name>/<aarrggbb>/<aarrggbb>": a glyph with two layers, the
    // primary one in `primary` over the secondary one in `secondary`.
    static QUrl symbolUrl(const QString& name, const QColor& primary, const QColor& secondary);

    struct Pictures;

private:
    std::shared_ptr<Pictures> pictures_;
    std::unique_ptr<QQmlEngine> engine_;
};

// The symbol glyphs for QML, as the singleton `Symbols` of `import Orvane`:
// Image { source: Symbols.url("wand.and.sparkles", "white") }
class Symbols : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QUrl url(const QString& name, const QColor& color) const { return ViewEngine::symbolUrl(name, color); }
    Q_INVOKABLE QUrl twoColorUrl(const QString& name, const QColor& primary, const QColor& secondary) const {
        return ViewEngine::symbolUrl(name, primary, secondary);
    }
};

// The Tab key goes through sibling items in the order of their parent's
// children, which for a list's delegates is the order they were made in, not
// the order shown. `FocusOrder.stack(items)` puts the given siblings in the
// given order.
class FocusOrder : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE void stack(const QList<QQuickItem*>& items) const {
        for (qsizetype i = items.size() - 2; i >= 0; --i) {
            if (items[i] && items[i + 1] && items[i]->parentItem() == items[i + 1]->parentItem())
                items[i]->stackBefore(items[i + 1]);
        }
    }
};

}  // namespace orvane
