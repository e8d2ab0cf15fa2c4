/*
 * Runs the tray item and the popover that opens from it. Changes in AppState arrive as signals and
 * lead to a new icon, tooltip, menu or popover size; clicks and menu entries act on AppState, the
 * window presenter or the updater. A right click drops the popover and shows the menu, any other
 * click toggles the popover. Timers guard the popover: a lock-out after opening and after closing
 * swallows toggles, and an animated close ends in finishClosing after a delay. Immediate and
 * animated closes both end there, where the flags and the outside-click connection are reset.
 */
#include "StatusBarController.h"

#include "ClipboardMonitor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include "AppAssets.h"
#include "AppState.h"
#include "LocalizedStrings.h"
#include "PopoverView.h"
#include "TelemetryService.h"

namespace orvane {

// Made on first use and shared by the whole process, so that senders such as the settings view
// model and listeners such as StatusBarController meet without knowing each other.
OrvaneNotifications& OrvaneNotifications::center() {
    static OrvaneNotifications instance;
    return instance;
}

// The objects passed by reference are kept and have to outlive the controller. Telemetry, updates
// and the window presenter may be null and are tested before use. The clipboard monitor serves
// only for a connection and is not stored.
StatusBarController::StatusBarController(AppState& appState, ClipboardMonitor* clipboardMonitor, Scheduler& scheduler,
                                         StatusItem& statusItem, PopoverPanelFactory& panels,
                                         TelemetryService* telemetry, UpdateChecking* updates,
                                         AppWindowPresenting* windowPresenter, QObject* parent)
    : QObject(parent),
      appState_(appState),
      scheduler_(scheduler),
      statusItem_(statusItem),
      panels_(panels),
      telemetry_(telemetry),
      updates_(updates),
      windowPresenter_(windowPresenter) {
    connect(&statusItem_, &StatusItem::clicked, this, &StatusBarController::statusItemClicked);
    // The menu is there before the item shows: a tray host may read it at once.
    updateContextMenu();
    setUpStatusItem();
    observeState(clipboardMonitor);
}

StatusBarController::~StatusBarController() {
    // The unique_ptr deletes the panel afterwards. A panel that went through finishClosing is no
    // longer held here and is left to deleteLater.
    if (popoverPanel_) popoverPanel_->close();
}

void StatusBarController::setUpStatusItem() {
    // The image, opacity and tooltip are set first, so the item does not appear without them.
    updateStatusIcon();
    statusItem_.setVisible(true);
}

void StatusBarController::observeState(ClipboardMonitor* clipboardMonitor) {
    // Qt's change signals come after the model holds the new value.
    connect(&appState_, &AppState::autoCleanEnabledChanged, this, [this] {
        // This also renews the tooltip, which names the state. The menu follows because its first
        // entry switches between pausing and resuming.
        updateStatusIcon();
        updateContextMenu();
    });
    connect(&appState_, &AppState::launchAtLoginEnabledChanged, this, &StatusBarController::updateContextMenu);
    // A cleaning is answered when it is shown, as the notice is, not when it
    // is recorded: the program that copied asks for the cleaned text right
    // after it was written, and redrawing first would keep it waiting.
    if (clipboardMonitor) {
        connect(clipboardMonitor, &ClipboardMonitor::cleaningShown, this, [this] {
            updatePopoverSize();
            pulseStatusIcon();
            // The pulse renews the tooltip only when its timer fires, so the new count is set here
            // at once.
            updateStatusItemTooltip();
        });
    }
    // An error line that comes or goes (or changes its length) changes the height.
    connect(&appState_, &AppState::lastErrorChanged, this, &StatusBarController::updatePopoverSize);
    // The tray item holds finished strings, not keys to translate, so both have to be made again
    // in the new language.
    connect(&appState_, &AppState::languageChanged, this, [this] {
        updateStatusItemTooltip();
        updateContextMenu();
    });
    // The center outlives this controller. Naming this object as receiver lets Qt drop the
    // connection when the controller is destroyed.
    connect(&OrvaneNotifications::center(), &OrvaneNotifications::restoreMenuBarIcon, this,
            &StatusBarController::restoreStatusItem);
}

void StatusBarController::restoreStatusItem() {
    // Shown first, then pulsed: the pulse's timer puts the icon back only while the item is
    // visible. For an item that was already showing, the pulse is the only visible effect.
    setUpStatusItem();
    pulseStatusIcon();
}

// Icon and tooltip

void StatusBarController::updateStatusIcon() {
    statusItem_.setImage(AppAssets::icon(AppAssets::menuBarTemplateName), true);
    // This also ends a pulse: the resting opacity is chosen from the state in force now, which may
    // have changed while the pulse was held.
    statusItem_.setOpacity(appState_.autoCleanEnabled() ? activeOpacity : pausedOpacity);
    updateStatusItemTooltip();
}

void StatusBarController::pulseStatusIcon() {
    // The tray cannot fade its icon: the dip is one step, held for the pulse's length.
    statusItem_.setOpacity(appState_.autoCleanEnabled() ? activePulseOpacity : pausedPulseOpacity);
    pulseTimer_ = scheduler_.scheduleOnce(pulseDuration, [this] {
        // An item hidden in the meantime is left alone; setUpStatusItem redraws it before showing
        // it again.
        if (statusItem_.isVisible()) updateStatusIcon();
    });
}

QString StatusBarController::statusItemToolTip() const {
    const LocalizedStrings strings = appState_.strings();
    const QString dot = QStringLiteral(" \u00B7 ");
    const QString state = appState_.autoCleanEnabled()
                              ? strings.choose(QStringLiteral("Active"), QStringLiteral("Aktiv"))
                              : strings.choose(QStringLiteral("Paused"), QStringLiteral("Pausiert"));
    const QString cleaned =
        strings.choose(QStringLiteral("Links cleaned"), QStringLiteral("Links bereinigt")).toLower();
    // With cleaning on and a total of 12, the English result is "Orvane · Active · 12 links
    // cleaned". The total is read at the time of the call.
    return QStringLiteral("Orvane") + dot + state + dot + QString::number(appState_.totalCleaned()) + u' ' + cleaned;
}

void StatusBarController::updateStatusItemTooltip() { statusItem_.setToolTip(statusItemToolTip()); }

// Clicks

void StatusBarController::statusItemClicked(StatusItemClick click) {
    if (click == StatusItemClick::right) {
        // The lock-out does not apply: the popover goes at once and the menu opens.
        if (popoverPanel_) {
            // Closes without the animation and also lifts the lock-out, so a left click straight
            // after the menu is accepted.
            finishClosing(popoverPanel_.get());
        } else {
            stopOutsideClickMonitor();
        }
        showContextMenu();
        return;
    }
    togglePopover();
}

void StatusBarController::togglePopover() {
    // A press on the tray item while the popover is open may first start a close through
    // pressedElsewhere. The lock-out set there keeps the click that follows from counting as a new
    // toggle.
    if (statusItemClicksBlocked_) return;
    if (popoverPanel_ && popoverPanel_->isShown()) {
        closePopover(true);
        return;
    }
    blockStatusItemClicks(openingLockOut);
    const QSize size = popoverContentSize();
    std::unique_ptr<PopoverPanel> panel = panels_.makePanel(size);
    // This opens the panel as well as placing it.
    positionPopoverPanel(*panel, size);
    // A panel still held at this point is no longer shown. It is closed here, and the assignment
    // below deletes it.
    if (popoverPanel_) popoverPanel_->close();
    popoverPanel_ = std::move(panel);
    if (telemetry_) telemetry_->track(TelemetryEventName::menuPopoverOpened, appState_.telemetryContext());
    // Only one connection handle is kept, so the old one is dropped before the new panel's signal
    // is connected. The start has to come after the move, since it connects to popoverPanel_.
    stopOutsideClickMonitor();
    startOutsideClickMonitor();
    emit popoverOpened();
}

void StatusBarController::closePopover(bool animated) {
    if (!popoverPanel_) {
        stopOutsideClickMonitor();
        return;
    }
    if (!animated) {
        finishClosing(popoverPanel_.get());
        return;
    }
    // A further request during the animation is ignored; it would otherwise restart the delay and
    // the lock-out.
    if (isClosingPopover_) return;
    isClosingPopover_ = true;
    blockStatusItemClicks(closingLockOut);
    // Only the animation state is told here. The panel itself stays until closeDelay has passed
    // and finishClosing runs.
    popoverAnimationState_.requestClose();
    // The panel may be gone before the delay ends, for instance after a right click. The QPointer
    // is then null and the handler does nothing.
    closeTimer_ = scheduler_.scheduleOnce(closeDelay, [this, panel = QPointer<PopoverPanel>(popoverPanel_.get())] {
        if (panel) finishClosing(panel);
    });
}

void StatusBarController::finishClosing(PopoverPanel* panel) {
    // Only the panel still held is closed and released; for any other, just the state below is
    // reset.
    if (popoverPanel_.get() == panel) {
        popoverPanel_->close();
        // Deleted on the next turn: this may run inside one of the panel's signals.
        popoverPanel_.release()->deleteLater();
    }
    isClosingPopover_ = false;
    // Lifted without waiting for the block's own timer. If that timer still fires, it either
    // clears a flag that is already false or finds a newer generation and does nothing.
    statusItemClicksBlocked_ = false;
    closeTimer_ = {};
    stopOutsideClickMonitor();
}

void StatusBarController::blockStatusItemClicks(Seconds seconds) {
    // The number ties each timer to its own block. If opening sets 1 and a close soon after sets
    // 2, the first timer finds 2 instead of 1 and leaves the longer-lasting block in place.
    const int generation = ++clickBlockGeneration_;
    statusItemClicksBlocked_ = true;
    blockTimer_ = scheduler_.scheduleOnce(seconds, [this, generation] {
        if (clickBlockGeneration_ == generation) statusItemClicksBlocked_ = false;
    });
}

void StatusBarController::startOutsideClickMonitor() {
    // An earlier connection is not ended here, so callers stop it first; overwriting its handle
    // would leave no way to drop it.
    if (!popoverPanel_) return;
    // A press outside the panel closes it with the animation; one inside it
    // does not reach here.
    outsideClickMonitor_ =
        connect(popoverPanel_.get(), &PopoverPanel::pressedElsewhere, this, [this] { closePopover(true); });
}

void StatusBarController::stopOutsideClickMonitor() {
    if (outsideClickMonitor_) disconnect(outsideClickMonitor_);
    outsideClickMonitor_ = {};
}

void StatusBarController::openHistoryFromPopover() {
    // The close is animated, so the window is requested while the popover is still fading. The
    // menu's openHistory leaves the popover alone.
    closePopover(true);
    if (windowPresenter_) windowPresenter_->showAppWindow(AppTab::history);
}

// Size and place

QSize StatusBarController::popoverContentSize() const {
    return QSize(PopoverViewModel::viewWidthPoints, PopoverViewModel::heightFor(appState_));
}

void StatusBarController::positionPopoverPanel(PopoverPanel& panel, QSize size) {
    const QRect item = statusItem_.geometry();
    // The pointer has a value exactly when the tray gives no geometry for its item, so the
    // dereference below has one to read. The cursor then stands in for the item's place.
    const std::optional<QPoint> pointer =
        item.isEmpty() ? std::optional<QPoint>(QCursor::pos()) : std::optional<QPoint>();
    const QPoint probe = item.isEmpty() ? *pointer : item.center();
    QScreen* screen = QGuiApplication::screenAt(probe);
    // screenAt gives null for a point that lies on no screen.
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = popoverScreenArea(screen);
    // Remembered for updatePopoverSize, so that a later change of height keeps to the side chosen
    // at opening.
    popoverAbove_ = popover_geometry::opensAbove(item, area, pointer);
    panel.open(popover_geometry::openingFrame(item, area, size, pointer));
}

void StatusBarController::updatePopoverSize() {
    // A popover on its way out keeps its size, so that it does not jump during the animation.
    if (!popoverPanel_ || !popoverPanel_->isShown() || isClosingPopover_) return;
    // Starts from the current frame and not from the tray item or the cursor, which may have moved
    // since the opening.
    popoverPanel_->setFrame(
        popover_geometry::resizedFrame(popoverPanel_->frame(), popoverContentSize(), popoverAbove_));
}

// Menu

QList<StatusMenuEntry> StatusBarController::contextMenuEntries() {
    const LocalizedStrings strings = appState_.strings();
    auto entry = [this](QString text, void (StatusBarController::*action)()) {
        StatusMenuEntry made;
        made.text = std::move(text);
        // The tray item holds these actions and may outlive the controller; the QPointer then
        // turns a late click into nothing.
        made.action = [controller = QPointer<StatusBarController>(this), action] {
            if (controller) (controller->*action)();
        };
        return made;
    };
    QList<StatusMenuEntry> entries;
    // The label names what a click will do, not the present state: while cleaning is on, it offers
    // to pause.
    entries.append(
        entry(appState_.autoCleanEnabled()
                  ? strings.choose(QStringLiteral("Pause Cleaning"), QStringLiteral("Bereinigung pausieren"))
                  : strings.choose(QStringLiteral("Resume Cleaning"), QStringLiteral("Bereinigung fortsetzen")),
              &StatusBarController::toggleAutoClean));
    StatusMenuEntry login =
        entry(strings.choose(QStringLiteral("Start at Login"), QStringLiteral("Beim Login starten")),
              &StatusBarController::toggleLaunchAtLogin);
    login.checkable = true;
    // A snapshot taken when the menu is built, which is why launchAtLoginEnabledChanged rebuilds
    // the menu.
    login.checked = appState_.launchAtLoginEnabled();
    entries.append(login);
    entries.append(StatusMenuEntry::separator());
    entries.append(
        entry(strings.choose(QStringLiteral("History"), QStringLiteral("Verlauf")), &StatusBarController::openHistory));
    entries.append(entry(strings.choose(QStringLiteral("Settings"), QStringLiteral("Einstellungen")),
                         &StatusBarController::openSettings));
    // Asked when the menu is built, not when it opens.
    if (updates_ && updates_->hasUpdater()) {
        entries.append(
            entry(strings.choose(QStringLiteral("Check for Updates..."), QStringLiteral("Nach Updates suchen...")),
                  &StatusBarController::checkForUpdates));
    }
    entries.append(StatusMenuEntry::separator());
    entries.append(entry(strings.choose(QStringLiteral("Quit Orvane"), QStringLiteral("Orvane beenden")),
                         &StatusBarController::quit));
    return entries;
}

// Replaces the whole list. It has to run after every change that an entry reflects: cleaning on or
// off, start at login, and the language.
void StatusBarController::updateContextMenu() { statusItem_.setMenu(contextMenuEntries()); }

void StatusBarController::showContextMenu() { statusItem_.showMenu(); }

// Changes only the model; the icon, tooltip and menu follow through autoCleanEnabledChanged.
void StatusBarController::toggleAutoClean() { appState_.setAutoCleanEnabled(!appState_.autoCleanEnabled()); }

void StatusBarController::toggleLaunchAtLogin() {
    appState_.setLaunchAtLoginEnabled(!appState_.launchAtLoginEnabled());
}

void StatusBarController::openHistory() {
    if (windowPresenter_) windowPresenter_->showAppWindow(AppTab::history);
}

void StatusBarController::openSettings() {
    // The settings entry leads to the General tab. Without a presenter, nothing happens.
    if (windowPresenter_) windowPresenter_->showAppWindow(AppTab::general);
}

void StatusBarController::checkForUpdates() {
    // Tested again because the entry may have been built earlier than it is clicked.
    if (updates_ && updates_->hasUpdater()) updates_->checkForUpdates();
}

// Only passes the wish on; ending the program is up to whoever is connected to the signal.
void StatusBarController::quit() { emit quitRequested(); }

}  // namespace orvane
