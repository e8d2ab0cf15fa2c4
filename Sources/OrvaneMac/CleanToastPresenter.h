// The floating card shown after a cleaning (the cleaned notice) or before it
// in the ask-before-cleaning mode (the tracker warning, with a button that
// cleans). One card at a time, in a frameless notification window in the top
// right corner of the screen; a newer card replaces an older one at once.
// Each kind has one window, built once and shown again for every card of that
// kind, so that raising a card costs no new window, scene or QML load.
#pragma once

#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "LocalizedStrings.h"
#include "Platform/Scheduler.h"
#include "Theme.h"
#include "Presenting.h"

class QQuickItem;
class QQuickWindow;
class QWindow;

namespace orvane {

class AppState;
class ViewEngine;

// The fixed parameters of the two kinds of toast.
struct ToastParameters {
    QSize size;
    bool acceptsMouse = false;
    std::uint64_t durationNanoseconds = 0;
};
inline constexpr ToastParameters cleanedNoticeParameters{QSize(342, 86), false, 2'250'000'000};
inline constexpr ToastParameters trackerWarningParameters{QSize(342, 118), true, 6'000'000'000};

// Where a toast of `size` goes on a screen whose usable area (without panels
// and docks) is `availableGeometry`, top-left origin: its right edge 18 from
// the area's right edge, its top edge 10 below the area's top edge.
QRect toastFrame(const QRect& availableGeometry, QSize size);

// The same, kept clear of the open popover at `popover` (in the same
// coordinates): where the toast would cover it, it goes beside it, 8 to its
// left at the same height, else 8 to its right, else 8 below it, within the
// area; where no place keeps clear, where toastFrame puts it.
QRect toastFrame(const QRect& availableGeometry, QSize size, std::optional<QRect> popover);

// A frameless tool window above the others that never takes the focus; the
// cleaned notice also lets clicks through to whatever lies beneath it.
Qt::WindowFlags toastWindowFlags(bool acceptsMouse);

// On X11, marks `window` (created, not yet mapped) as a notification: its
// window type, and the states above, sticky (with _NET_WM_DESKTOP on all
// desktops), skip taskbar and skip pager. Compositors choose their rules for
// it by the type. The toast bypasses the window manager, which gives it those
// states in fact; a window manager that does manage such a window drops the
// states when it is unmapped, so this goes before every map. Does nothing on
// other platforms.
void markAsNotificationWindow(QWindow* window);

// The index of the screen in `screens` that holds the centre of `window`, else
// the one that holds most of it; -1 when none holds any of it.
int screenHolding(const QRect& window, const QList<QRect>& screens);

// The usable area of the screen a toast goes on: the screen of the window
// manager's active window (X11), else that of the application's focused
// window, else the primary screen, else the first; an empty rectangle at the
// origin when there is no screen (the toast is then out of sight).
QRect toastScreenArea();

// What one card shows, worked out for the language in force when it is built.
// The view binds to it and animates; it derives nothing itself. Made by the
// presenter only; the view declares it as `required property CleanToastViewModel toast`.
class CleanToastViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the toast presenter")
    Q_PROPERTY(int width READ width CONSTANT)
    Q_PROPERTY(int height READ height CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString badgeText READ badgeText CONSTANT)
    Q_PROPERTY(QString linkText READ linkText CONSTANT)
    Q_PROPERTY(QFont linkFont READ linkFont CONSTANT)
    Q_PROPERTY(qreal linkWidth READ linkWidth CONSTANT)
    Q_PROPERTY(bool hasCleanButton READ hasCleanButton CONSTANT)
    Q_PROPERTY(QString cleanButtonText READ cleanButtonText CONSTANT)
    Q_PROPERTY(QUrl cleanButtonSymbol READ cleanButtonSymbol CONSTANT)
    Q_PROPERTY(QUrl appIconSource READ appIconSource CONSTANT)
    Q_PROPERTY(orvane::NamedColors colors READ colors CONSTANT)

public:
    // The room the link has on its line: the card's width less the padding
    // (15 each side), the icon (52) and the gap after it (13).
    static constexpr qreal linkLineWidth = 342 - 2 * 15 - 52 - 13;

    // A warning when `hasCleanAction`; the button then runs whatever
    // `setCleanAction` installs.
    CleanToastViewModel(const LinkCleaningResult& result, bool hasCleanAction, const LocalizedStrings& strings,
                        QObject* parent = nullptr);

    int width() const { return parameters().size.width(); }
    int height() const { return parameters().size.height(); }
    ToastParameters parameters() const { return hasCleanButton_ ? trackerWarningParameters : cleanedNoticeParameters; }
    // "Cleaned" / "Bereinigt", or "Trackers found" / "Tracker gefunden" for the warning.
    QString title() const { return title_; }
    // "3 removed" / "3 entfernt".
    QString badgeText() const { return badgeText_; }
    // The cleaned text on one line, cut in the middle to fit `linkWidth`.
    QString linkText() const { return linkText_; }
    QFont linkFont() const { return linkFont_; }
    qreal linkWidth() const { return linkLineWidth; }
    bool hasCleanButton() const { return hasCleanButton_; }
    // "Clean Link" / "Link bereinigen"; empty for the notice.
    QString cleanButtonText() const { return cleanButtonText_; }
    QUrl cleanButtonSymbol() const;
    QUrl appIconSource() const;
    // The platform's named colours, the same the popover draws with.
    NamedColors colors() const { return NamedColors::standard(); }
    // The blurred mint disc behind the icon (52 x 52, blur radius 12), in a
    // picture of 100 x 100 centred on the icon.
    Q_INVOKABLE QUrl glowSource() const;
    // The outline of the card (width x height, corner radius 24) as an SVG
    // path, drawn `inset` inside its edge (the corners' radius shrinks by as much).
    Q_INVOKABLE QString cardOutline(qreal width, qreal height, qreal inset) const;
    // The shadow picture (renderToastShadow) for a card at `card` in a window of `windowSize`.
    Q_INVOKABLE QUrl shadowSource(QSizeF windowSize, QRectF card) const;

    void setCleanAction(std::function<void()> action) { cleanAction_ = std::move(action); }
    // The button: runs the clean action, once however often it is pressed.
    // The action may replace this card (and so disarm it) while it runs.
    Q_INVOKABLE void clean();
    // Taken off screen: the button does nothing any more.
    void disarm() { cleanAction_ = nullptr; }

private:
    bool hasCleanButton_;
    QString title_;
    QString badgeText_;
    QString linkText_;
    QFont linkFont_;
    QString cleanButtonText_;
    std::function<void()> cleanAction_;
    bool cleaned_ = false;
};

class CleanToastPresenter : public QObject, public ToastPresenting {
    Q_OBJECT
public:
    // Builds its windows with `views`, which must outlive it; adds the card's
    // pictures ("toast/...") to its image provider.
    CleanToastPresenter(Scheduler& scheduler, AppState& appState, ViewEngine& views, QObject* parent = nullptr);
    ~CleanToastPresenter() override;

    // The cleaned notice for a result that is already on the clipboard.
    void show(const LinkCleaningResult& result) override;
    // The tracker warning for a result not applied yet; its button runs
    // `cleanAction` and then takes the warning away.
    void showTrackerWarning(const LinkCleaningResult& result, std::function<void()> cleanAction) override;

    // The picture on the card's glow (the view engine's app icon); without
    // one, the application icon of AppAssets.
    void setAppIcon(const QImage& icon);
    // Where the open popover is, or nothing while it is closed: a card is
    // placed beside it rather than over it.
    void setPopoverFrame(std::function<std::optional<QRect>()> frame) { popoverFrame_ = std::move(frame); }
    // The popover has just opened: a card already on screen moves beside it.
    void placeBesidePopover();

    // The toast on screen, or null.
    QQuickWindow* window() const;
    // The card's view in it, or null.
    QQuickItem* rootItem() const;
    // What the toast on screen shows, or null.
    CleanToastViewModel* viewModel() const;
    QUuid currentToastId() const { return currentToastId_; }

private:
    // One window per kind and the card it shows (or showed last).
    struct ToastWindow {
        QPointer<QQuickWindow> view;
        // The card's view in it.
        QPointer<QQuickItem> root;
        QPointer<CleanToastViewModel> model;
        bool firstFramePending = false;
    };

    void show(const LinkCleaningResult& result, std::function<void()> action);
    void present(CleanToastViewModel* model);
    ToastWindow& windowFor(bool warning) { return warning ? warning_ : notice_; }
    void build(ToastWindow& slot, CleanToastViewModel* model);
    void orderOut();
    // Where a card of `size` goes now: the corner, or beside the open popover.
    QRect frameFor(QSize size) const;

    Scheduler& scheduler_;
    AppState& appState_;
    ViewEngine& views_;
    ToastWindow notice_;
    ToastWindow warning_;
    // The window on screen (one of the two), or null.
    QPointer<QQuickWindow> panel_;
    QUuid currentToastId_ = QUuid::createUuid();
    // Pending dismissals, kept until each has run (a superseded one runs to
    // its end and finds a stale token).
    std::map<std::uint64_t, TimerHandle> dismissals_;
    std::uint64_t nextDismissal_ = 0;
    // When the card on screen was shown, for the first-frame figure of the debug log.
    QElapsedTimer shownAt_;
    std::function<std::optional<QRect>()> popoverFrame_;
};

}  // namespace orvane
