// The tray item and what hangs off it: the icon (dimmed while paused, a short
// pulse after each cleaning), the tooltip, the menu of a right click, and the
// popover that a left click opens by the item (below it, or above a tray at
// the bottom edge), with a short lock-out of further clicks while it opens
// or closes.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "PopoverAnimationState.h"
#include "Platform/PopoverPanel.h"
#include "Platform/Scheduler.h"
#include "Platform/StatusItem.h"
#include "Presenting.h"

namespace orvane {

class AppState;
class ClipboardMonitor;
class TelemetryService;

// Notifications for the whole process.
class OrvaneNotifications : public QObject {
    Q_OBJECT
public:
    static inline const QString restoreMenuBarIconName = QStringLiteral("OrvaneRestoreMenuBarIcon");

    static OrvaneNotifications& center();
    // Asks for the tray item to be shown again (after the user removed it).
    static void postRestoreMenuBarIcon() { emit center().restoreMenuBarIcon(); }

signals:
    void restoreMenuBarIcon();
};

class StatusBarController : public QObject {
    Q_OBJECT
public:
    static constexpr double activeOpacity = 1.0;
    static constexpr double pausedOpacity = 0.38;
    static constexpr double activePulseOpacity = 0.45;
    static constexpr double pausedPulseOpacity = 0.22;
    static constexpr Seconds pulseDuration{0.16};
    static constexpr Seconds openingLockOut{0.36};
    static constexpr Seconds closingLockOut{0.27};
    static constexpr Seconds closeDelay{0.25};

    // `clipboardMonitor`, `telemetry`, `updates` and `windowPresenter` may be
    // null; without `updates` the menu has no update entry; without
    // `clipboardMonitor` no cleaning is shown in the tray. The item and the
    // panel factory must outlive the controller.
    StatusBarController(AppState& appState, ClipboardMonitor* clipboardMonitor, Scheduler& scheduler,
                        StatusItem& statusItem, PopoverPanelFactory& panels, TelemetryService* telemetry,
                        UpdateChecking* updates, AppWindowPresenting* windowPresenter, QObject* parent = nullptr);
    ~StatusBarController() override;

    // The item's click, as the platform delivers it.
    void statusItemClicked(StatusItemClick click);

    // Menu actions.
    void toggleAutoClean();
    void toggleLaunchAtLogin();
    void openHistory();
    void openSettings();
    void checkForUpdates();
    void quit();

    // The popover's own open-history action: closes it, then opens the history.
    void openHistoryFromPopover();
    void closePopover(bool animated);

    // The item's menu as the state stands now; its actions do nothing once the controller is gone.
    QList<StatusMenuEntry> contextMenuEntries();
    QString statusItemToolTip() const;
    QSize popoverContentSize() const;

    PopoverPanel* popoverPanel() const { return popoverPanel_.get(); }
    PopoverAnimationState& popoverAnimationState() { return popoverAnimationState_; }
    bool statusItemClicksBlocked() const { return statusItemClicksBlocked_; }
    bool isClosingPopover() const { return isClosingPopover_; }

signals:
    // The quit entry: the application delegate answers.
    void quitRequested();
    // A popover has just been opened (the notice on screen moves out of its way).
    void popoverOpened();

private:
    void setUpStatusItem();
    void observeState(ClipboardMonitor* clipboardMonitor);
    void updateStatusIcon();
    void pulseStatusIcon();
    void updateStatusItemTooltip();
    void togglePopover();
    void finishClosing(PopoverPanel* panel);
    void blockStatusItemClicks(Seconds seconds);
    void updatePopoverSize();
    void positionPopoverPanel(PopoverPanel& panel, QSize size);
    void startOutsideClickMonitor();
    void stopOutsideClickMonitor();
    void updateContextMenu();
    void showContextMenu();
    void restoreStatusItem();

    AppState& appState_;
    Scheduler& scheduler_;
    StatusItem& statusItem_;
    PopoverPanelFactory& panels_;
    TelemetryService* telemetry_;
    UpdateChecking* updates_;
    AppWindowPresenting* windowPresenter_;
    PopoverAnimationState popoverAnimationState_;

    std::unique_ptr<PopoverPanel> popoverPanel_;
    bool popoverAbove_ = false;
    QMetaObject::Connection outsideClickMonitor_;
    bool statusItemClicksBlocked_ = false;
    bool isClosingPopover_ = false;
    int clickBlockGeneration_ = 0;

    TimerHandle pulseTimer_;
    TimerHandle blockTimer_;
    TimerHandle closeTimer_;
};

}  // namespace orvane
