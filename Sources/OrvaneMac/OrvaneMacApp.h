// The entry of the tray application and its delegate: start-up in order,
// the tray item, a second launch handed to the running instance, and quit.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include "Platform/Scheduler.h"
#include "Platform/SingleInstance.h"
#include "StatusBarController.h"

namespace orvane {

class AppServices;
class AppWindowController;
class QtStatusItem;

// Reacts to launch, reopen and quit requests; owns the services and the
// status bar controller with its tray item.
class AppDelegate : public QObject, public AppWindowPresenting {
    Q_OBJECT
public:
    AppDelegate();
    ~AppDelegate() override;

    // In order: start the clipboard monitor, put the item into the tray,
    // record a first launch if this is one, record "app_opened".
    void applicationDidFinishLaunching();
    // A second launch asked this instance to show itself: the tray item is
    // shown again (with a pulse) and the settings window opens on General.
    void applicationShouldHandleReopen();
    // Any quit request: records "app_quit", has the telemetry queue uploaded
    // 0.2 s later, and ends the event loop soon after. The store writes what
    // is still pending before the process ends; events that do not go out
    // stay queued.
    void applicationShouldTerminate();

    // Opens the settings window on `tab` (records "settings_opened"); the
    // window is made on the first request and kept.
    void showAppWindow(AppTab tab) override;

    // After the event loop: the text handed to an X11 clipboard manager at
    // quitting, for a keeper to take if the manager keeps nothing.
    std::optional<QByteArray> entrustedToClipboardManager() const { return entrusted_; }

    // Null before the first showAppWindow().
    AppWindowController* appWindowController() const { return appWindowController_.get(); }
    // The services of the run, made with the delegate.
    AppServices& services() const { return *services_; }

    static constexpr Seconds flushDelay{0.2};
    // The flush's chance to start before the event loop ends.
    static constexpr Seconds quitDelay{0.3};
    // The store's last wait is never cut shorter than this, whatever the
    // time since the quit request.
    static constexpr std::chrono::milliseconds minimumClosingWait{200};
    // After launch, the popover's view is built ahead of the first click.
    static constexpr Seconds popoverWarmUpDelay{0.5};

private:
    std::unique_ptr<AppServices> services_;
    // Made after launch; destroyed in reverse order, so the controller goes before what it uses.
    std::unique_ptr<QtStatusItem> statusItem_;
    std::unique_ptr<PopoverPanelFactory> popoverPanels_;
    std::unique_ptr<StatusBarController> statusBarController_;
    std::unique_ptr<AppWindowController> appWindowController_;
    TimerHandle popoverWarmUp_;
    TimerHandle quitTimer_;
    bool terminating_ = false;
    std::optional<Seconds> quitRequestedAt_;
    std::optional<QByteArray> entrusted_;
};

class OrvaneMacApp {
public:
    OrvaneMacApp() = delete;

    // Runs the application; the process's exit status.
    static int main(int argc, char** argv);

    // Wayland gives programs in the background no clipboard access: in a
    // Wayland session that also offers X11 the application runs through
    // XWayland. Decided before the application object exists.
    static bool shouldForceX11(const QByteArray& sessionType, const QByteArray& waylandDisplay,
                               const QByteArray& x11Display);
};

}  // namespace orvane
