#include "CleanToastPresenter.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSurfaceFormat>

#include "Platform/X11.h"
#include "RoundedOutline.h"
#include "ToastPictures.h"

#include "AppState.h"
#include "EngineText.h"
#include "Theme.h"
#include "ViewEngine.h"

namespace orvane {

namespace {

// The cost of each show() and the time until its first frame, for
// QT_LOGGING_RULES="orvane.toast.debug=true".
Q_LOGGING_CATEGORY(lcToast, "orvane.toast", QtWarningMsg)

// The card's own pictures in the view engine: "toast/glow" and "toast/shadow/...".
const QString kImageSource = QStringLiteral("toast");
const QString kGlowId = QStringLiteral("glow");

// "glow" and "shadow/W,H/X,Y,W,H" (the card's shadow in a window of that
// size, the card at that place).
QImage renderToastPicture(const QString& id) {
    if (id == kGlowId) return renderToastGlow(QSize(100, 100));
    const QStringList parts = id.split(u'/');
    if (parts.size() == 3 && parts[0] == u"shadow") {
        const QStringList window = parts[1].split(u','), card = parts[2].split(u',');
        if (window.size() == 2 && card.size() == 4) {
            return renderToastShadow(QSize(window[0].toInt(), window[1].toInt()),
                                     QRectF(card[0].toInt(), card[1].toInt(), card[2].toInt(), card[3].toInt()));
        }
    }
    return QImage();
}

QUrl toastImageUrl(const QString& id) { return ViewEngine::imageUrl(kImageSource + u'/' + id); }

}  // namespace

QRect toastFrame(const QRect& availableGeometry, QSize size) {
    return QRect(availableGeometry.x() + availableGeometry.width() - size.width() - 18, availableGeometry.y() + 10,
                 size.width(), size.height());
}

QRect toastFrame(const QRect& availableGeometry, QSize size, std::optional<QRect> popover) {
    const QRect corner = toastFrame(availableGeometry, size);
    constexpr int gap = 8;
    if (!popover || !corner.intersects(popover->adjusted(-gap, -gap, gap, gap))) return corner;
    const QRect area = availableGeometry.adjusted(gap, gap, -gap, -gap);
    const QRect beside[] = {
        QRect(QPoint(popover->left() - gap - size.width(), corner.top()), size),
        QRect(QPoint(popover->right() + 1 + gap, corner.top()), size),
        QRect(QPoint(corner.left(), popover->bottom() + 1 + gap), size),
    };
    for (const QRect& place : beside)
        if (area.contains(place)) return place;
    return corner;
}

Qt::WindowFlags toastWindowFlags(bool acceptsMouse) {
    Qt::WindowFlags flags =
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
    if (!acceptsMouse) flags |= Qt::WindowTransparentForInput;
#ifndef Q_OS_MACOS
    // On X11 the window manager does not manage the toast at all (override
    // redirect). A managed window, however high its state, stays below a
    // focused full-screen window under window managers such as openbox; an
    // unmanaged one is stacked on top when it is mapped, is on every desktop
    // and is in no window list or focus chain.
    flags |= Qt::X11BypassWindowManagerHint;
#endif
    return flags;
}

int screenHolding(const QRect& window, const QList<QRect>& screens) {
    const QPoint centre = window.center();
    for (int i = 0; i < screens.size(); ++i)
        if (screens[i].contains(centre)) return i;
    // The centre between screens or off them: the screen with most of the window.
    int best = -1;
    qint64 bestArea = 0;
    for (int i = 0; i < screens.size(); ++i) {
        const QRect common = screens[i].intersected(window);
        const qint64 area = qint64(common.width()) * common.height();
        if (area > bestArea) best = i, bestArea = area;
    }
    return best;
}

QRect toastScreenArea() {
    QScreen* screen = nullptr;
#if QT_CONFIG(xcb)
    // The active window is usually another program's, which Qt knows nothing of.
    if (const std::optional<QRect> active = x11::activeWindowFrame()) {
        const QList<QScreen*> screens = QGuiApplication::screens();
        // In physical pixels, like the frame: Qt keeps each screen's origin and scales its size.
        QList<QRect> physical;
        for (const QScreen* each : screens)
            physical << QRect(each->geometry().topLeft(), each->geometry().size() * each->devicePixelRatio());
        if (const int at = screenHolding(*active, physical); at >= 0) screen = screens[at];
    }
#endif
    if (!screen)
        if (QWindow* focused = QGuiApplication::focusWindow()) screen = focused->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen && !QGuiApplication::screens().isEmpty()) screen = QGuiApplication::screens().constFirst();
    return screen ? screen->availableGeometry() : QRect(0, 0, 0, 0);
}

void markAsNotificationWindow(QWindow* window) {
#if QT_CONFIG(xcb)
    // A window manager that knows no notifications takes the second type.
    x11::setWindowTypes(window, {"_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_WINDOW_TYPE_UTILITY"});
    x11::setWindowStates(window, {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
                                  "_NET_WM_STATE_SKIP_PAGER"});
    x11::setOnAllDesktops(window);
#else
    Q_UNUSED(window);
#endif
}

// ---- view model --------------------------------------------------------------

CleanToastViewModel::CleanToastViewModel(const LinkCleaningResult& result, bool hasCleanAction,
                                         const LocalizedStrings& strings, QObject* parent)
    : QObject(parent),
      hasCleanButton_(hasCleanAction),
      title_(hasCleanAction ? strings.choose(QStringLiteral("Trackers found"), QStringLiteral("Tracker gefunden"))
                            : strings.choose(QStringLiteral("Cleaned"), QStringLiteral("Bereinigt"))),
      badgeText_(strings.cleaningSummary(static_cast<std::int64_t>(result.removedItems.size()),
                                         !result.unwrappedLinks.empty())),
      linkFont_(monospacedLinkFont(11)),
      cleanButtonText_(hasCleanAction ? strings.choose(QStringLiteral("Clean Link"), QStringLiteral("Link bereinigen"))
                                      : QString()) {
    linkText_ =
        QFontMetricsF(linkFont_).elidedText(oneLine(previewText(result.cleanedText)), Qt::ElideMiddle, linkLineWidth);
}

QUrl CleanToastViewModel::cleanButtonSymbol() const {
    return ViewEngine::symbolUrl(QStringLiteral("wand.and.sparkles"), Qt::white);
}

QUrl CleanToastViewModel::appIconSource() const { return ViewEngine::imageUrl(QStringLiteral("app-icon")); }

QString CleanToastViewModel::cardOutline(qreal width, qreal height, qreal inset) const {
    return RoundedOutline::inset(QSizeF(width, height), toastCornerRadius, inset).svgPath();
}

QUrl CleanToastViewModel::glowSource() const { return toastImageUrl(kGlowId); }

QUrl CleanToastViewModel::shadowSource(QSizeF windowSize, QRectF card) const {
    const QSize window = windowSize.toSize();
    const QRect at = card.toRect();
    return toastImageUrl(QStringLiteral("shadow/%1,%2/%3,%4,%5,%6")
                             .arg(window.width())
                             .arg(window.height())
                             .arg(at.x())
                             .arg(at.y())
                             .arg(at.width())
                             .arg(at.height()));
}

void CleanToastViewModel::clean() {
    if (cleaned_ || !cleanAction_) return;
    cleaned_ = true;
    // Moved out first: the action may replace this card, which disarms it.
    const std::function<void()> action = std::move(cleanAction_);
    cleanAction_ = nullptr;
    action();
}

// ---- presenter ---------------------------------------------------------------

CleanToastPresenter::CleanToastPresenter(Scheduler& scheduler, AppState& appState, ViewEngine& views, QObject* parent)
    : QObject(parent), scheduler_(scheduler), appState_(appState), views_(views) {
    views_.addImageSource(kImageSource, [](const QString& id, QSize) { return renderToastPicture(id); });
}

CleanToastPresenter::~CleanToastPresenter() {
    dismissals_.clear();
    // The windows go before the engine they were built with, each card's view before its window.
    for (ToastWindow* slot : {&notice_, &warning_}) {
        delete slot->root.data();
        delete slot->view.data();
    }
}

void CleanToastPresenter::show(const LinkCleaningResult& result) { show(result, nullptr); }

void CleanToastPresenter::showTrackerWarning(const LinkCleaningResult& result, std::function<void()> cleanAction) {
    // Without an action there would be nothing for the button to do.
    if (!cleanAction) cleanAction = [] {};
    show(result, std::move(cleanAction));
}

void CleanToastPresenter::setAppIcon(const QImage& icon) { views_.setAppIcon(icon); }

QQuickWindow* CleanToastPresenter::window() const { return panel_.data(); }

QQuickItem* CleanToastPresenter::rootItem() const {
    if (!panel_) return nullptr;
    return panel_ == warning_.view ? warning_.root.data() : notice_.root.data();
}

CleanToastViewModel* CleanToastPresenter::viewModel() const {
    if (!panel_) return nullptr;
    return panel_ == warning_.view ? warning_.model.data() : notice_.model.data();
}

void CleanToastPresenter::show(const LinkCleaningResult& result, std::function<void()> action) {
    const bool warning = static_cast<bool>(action);
    // Built now, so the texts follow the language setting as it is at this moment.
    auto* model = new CleanToastViewModel(result, warning, appState_.strings());
    present(model);
    if (!warning) return;

    // The clean action normally raises the cleaned notice, which replaces the
    // warning at once (and renews the token). Only the warning itself is
    // taken away here, so that the notice stays for its full time.
    const QUuid token = currentToastId_;
    model->setCleanAction([self = QPointer<CleanToastPresenter>(this), action = std::move(action), token] {
        action();
        if (self && self->currentToastId_ == token) self->orderOut();
    });
}

void CleanToastPresenter::present(CleanToastViewModel* model) {
    QElapsedTimer cost;
    cost.start();
    const ToastParameters parameters = model->parameters();
    const QUuid token = QUuid::createUuid();
    currentToastId_ = token;

    ToastWindow& slot = windowFor(parameters.acceptsMouse);
    // The older card goes at once: the other kind's window is hidden; in this
    // window the new card takes the old one's place and enters afresh.
    if (panel_ && panel_ != slot.view) orderOut();
    if (!slot.view) {
        build(slot, model);
    } else {
        QPointer<CleanToastViewModel> older = slot.model;
        model->setParent(slot.view);
        slot.model = model;
        if (slot.root) slot.root->setProperty("toast", QVariant::fromValue(model));
        if (older) {
            older->disarm();
            // Later: it may be running the click that replaced it.
            older->deleteLater();
        }
    }
    QQuickWindow* window = slot.view;
    window->setGeometry(frameFor(parameters.size));
    if (!window->isVisible()) {
        markAsNotificationWindow(window);
#if QT_CONFIG(xcb)
        // Shaped before it is mapped, so no frame shows its corners black.
        if (auto* shape = window->findChild<x11::RoundedWindowShape*>()) shape->update();
#endif
        // show(), never raise(): raising would activate the application.
        window->show();
    }
    panel_ = window;
    slot.firstFramePending = true;
    shownAt_.start();
    qCDebug(lcToast, "show() took %.3f ms", double(cost.nsecsElapsed()) / 1e6);

    const std::uint64_t key = nextDismissal_++;
    const Seconds duration = std::chrono::nanoseconds(static_cast<std::int64_t>(parameters.durationNanoseconds));
    dismissals_[key] = scheduler_.scheduleOnce(
        duration, [self = QPointer<CleanToastPresenter>(this), token, captured = QPointer<QQuickWindow>(window), key] {
            if (!self) return;
            self->dismissals_.erase(key);
            // A newer toast has taken over, or this one is gone already.
            if (self->currentToastId_ != token || self->panel_ != captured) return;
            self->orderOut();
        });
}

QRect CleanToastPresenter::frameFor(QSize size) const {
    return toastFrame(toastScreenArea(), size, popoverFrame_ ? popoverFrame_() : std::optional<QRect>());
}

void CleanToastPresenter::placeBesidePopover() {
    if (!panel_ || !panel_->isVisible() || !popoverFrame_) return;
    panel_->setGeometry(frameFor(panel_->size()));
}

void CleanToastPresenter::build(ToastWindow& slot, CleanToastViewModel* model) {
    const ToastParameters parameters = model->parameters();
    // The engine first: it chooses the renderer before the first Qt Quick window exists.
    views_.engine();
    auto* window = new QQuickWindow();
    window->setTitle(QStringLiteral("Orvane"));
    window->setFlags(toastWindowFlags(parameters.acceptsMouse));
    // Translucency has to be asked for before the platform window exists.
    QSurfaceFormat format = window->format();
    format.setAlphaBufferSize(8);
    window->setFormat(format);
    window->setColor(Qt::transparent);
    window->setMinimumSize(parameters.size);
    window->setMaximumSize(parameters.size);
    window->resize(parameters.size);

    model->setParent(window);
    slot.view = window;
    slot.model = model;
    slot.root = views_.createView(*window, QStringLiteral("qml/Toast/CleanToastView.qml"),
                                  {{QStringLiteral("toast"), QVariant::fromValue(model)}}, "toast",
                                  ViewEngine::ViewSize::window);
    // The platform window now, so that its type and states can be set before it is first mapped.
    window->create();
#if QT_CONFIG(xcb)
    // Where the card is as it enters (scaled and moved) and at rest.
    QPointer<QQuickItem> card = slot.root ? slot.root->findChild<QQuickItem*>(QStringLiteral("card")) : nullptr;
    new x11::RoundedWindowShape(window, [card]() -> std::optional<RoundedOutline> {
        if (!card || card->width() <= 0) return std::nullopt;
        const QRectF at = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        return RoundedOutline(at, toastCornerRadius * at.width() / card->width());
    });
#endif

    connect(window, &QQuickWindow::frameSwapped, this, [this, window] {
        ToastWindow& shown = window == warning_.view ? warning_ : notice_;
        if (!shown.firstFramePending || panel_ != window) return;
        shown.firstFramePending = false;
        qCDebug(lcToast, "first frame %.3f ms after show()", double(shownAt_.nsecsElapsed()) / 1e6);
    });
}

void CleanToastPresenter::orderOut() {
    if (!panel_) return;
    ToastWindow& slot = panel_ == warning_.view ? warning_ : notice_;
    if (slot.model) slot.model->disarm();
    slot.firstFramePending = false;
    panel_->hide();
    panel_ = nullptr;
}

}  // namespace orvane
