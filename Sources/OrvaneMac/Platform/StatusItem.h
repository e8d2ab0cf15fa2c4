// The application's item in the system tray or the menu bar: its image and
// opacity, tooltip, menu, clicks and place on the screen: the Qt system tray
// (tests have one in memory, in tests/support, that records what was set and
// delivers clicks).
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace orvane {

// One line of the item's menu: an action (optionally with a check mark) or a separator.
struct StatusMenuEntry {
    QString text;  // empty for a separator
    std::function<void()> action;
    bool checkable = false;
    bool checked = false;

    bool isSeparator() const { return text.isEmpty(); }
    static StatusMenuEntry separator() { return {}; }
};

enum class StatusItemClick { left, right };

class StatusItem : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // `isTemplate`: a mask the system tints (macOS); elsewhere drawn for the
    // tray from each of the icon's sizes. The sizes the tray asks for (22,
    // 24) come from variants of that size, not from a larger one scaled down.
    virtual void setImage(const QIcon& image, bool isTemplate) = 0;
    // The tray has no opacity of its own: the image is drawn at this alpha.
    virtual void setOpacity(double opacity) = 0;
    virtual void setToolTip(const QString& text) = 0;
    // The item's menu from now on. Some tray hosts read it at any time without
    // saying so first, so it is kept complete: the entries are set again
    // whenever a text or a check mark changes.
    virtual void setMenu(const QList<StatusMenuEntry>& entries) = 0;
    // Opens the menu just below the item, unless the tray host is opening it already.
    virtual void showMenu() = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;
    // The item on the screen; empty where the tray host does not say (StatusNotifierItem).
    virtual QRect geometry() const = 0;

signals:
    // One per user action: a double click counts once.
    void clicked(orvane::StatusItemClick click);
};

// QSystemTrayIcon. Needs a QApplication.
class QtStatusItem : public StatusItem {
    Q_OBJECT
public:
    explicit QtStatusItem(QObject* parent = nullptr);
    ~QtStatusItem() override;

    void setImage(const QIcon& image, bool isTemplate) override;
    void setOpacity(double opacity) override;
    void setToolTip(const QString& text) override;
    void setMenu(const QList<StatusMenuEntry>& entries) override;
    void showMenu() override;
    void setVisible(bool visible) override;
    bool isVisible() const override;
    QRect geometry() const override;

    // The item's image drawn at `opacity` alpha.
    static QImage imageAtOpacity(const QImage& image, double opacity);
    // A template image is a mask for the menu bar to tint. A tray does no such
    // thing and may be light or dark: the mask is drawn light with a dark
    // outline one pixel wide at the image's own size, which stands out on
    // either. `opacity` dims the light glyph only, to trayGlyphFloor + (1 -
    // trayGlyphFloor) x opacity: the outline stays whole, so a dimmed
    // (paused) icon is still seen on a light panel, and its glyph on a dark one.
    static QImage imageForTray(const QImage& mask, double opacity = 1.0);
    static constexpr double trayGlyphFloor = 0.3;
    // The icon the tray shows: each size of `image` drawn for the tray.
    static QIcon iconForTray(const QIcon& image, bool isTemplate, double opacity);
    static inline const QColor trayGlyphColour{246, 246, 248};
    static inline const QColor trayOutlineColour{28, 28, 30, 230};

private:
    void refreshIcon();
    void rebuildMenu();

    QIcon image_;
    bool isTemplate_ = false;
    double opacity_ = 1.0;
    bool openingFromHost_ = false;
    // What the menu's actions run, looked up when one is triggered.
    QList<StatusMenuEntry> entries_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace orvane
