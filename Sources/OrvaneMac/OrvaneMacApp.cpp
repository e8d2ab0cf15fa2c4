#include "OrvaneMacApp.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QElapsedTimer>
#include <QTimer>

#include <optional>

#include "AppAssets.h"
#include "AppServices.h"
#include "AppWindowController.h"
#include "CommandLine.h"
#include "PopoverViewPanelFactory.h"
#include "Platform/ClipboardKeeper.h"
#include "Platform/PopoverPanel.h"
#include "Platform/QuitSignals.h"
#include "Platform/StatusItem.h"

namespace orvane {

// Delegate

AppDelegate::AppDelegate() : services_(std::make_unique<AppServices>()) {
    services_->toastPresenter.setAppIcon(AppAssets::image(AppAssets::appIconName));
    // However the event loop ends, what the application put on the clipboard
    // goes to a keeper and the newest state is on the disk before the process
    // goes on to end, or, when a huge piece is still being written, what is
    // small is. The store writes on its own thread meanwhile, so its bound
    // counts from the quit request, not from here; the store's destructor
    // waits once more for anything written during tear-down.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        entrusted_ = ClipboardKeeper::handOverAtQuit(*services_->clipboard);
        const Seconds since = quitRequestedAt_ ? services_->scheduler.elapsed() - *quitRequestedAt_ : Seconds(0);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::duration<double, std::milli>(JsonFilePreferencesStore::closingBound) - since);
        services_->store.flushWithin(std::max(left, minimumClosingWait));
    });
}

// The window goes first: its views are built over the services' view engine.
AppDelegate::~AppDelegate() { appWindowController_.reset(); }

void AppDelegate::applicationDidFinishLaunching() {
    AppServices& services = *services_;
    services.clipboardMonitor.start(services.appState);
    // Shown even without a tray: a tray started later still picks it up.
    statusItem_ = std::make_unique<QtStatusItem>();
    auto panels = std::make_unique<PopoverViewPanelFactory>(services.appState, services.scheduler, services.viewEngine);
    statusBarController_ = std::make_unique<StatusBarController>(services.appState, &services.clipboardMonitor,
                                                                 services.scheduler, *statusItem_, *panels,
                                                                 &services.telemetry, &services.updateController, this);
    panels->setController(statusBarController_.get());
    services.toastPresenter.setPopoverFrame([controller = statusBarController_.get()]() -> std::optional<QRect> {
        const PopoverPanel* panel = controller->popoverPanel();
        if (!panel || !panel->isShown()) return std::nullopt;
        // The height it grows to after a cleaning, which comes with the notice.
        return QRect(panel->frame().topLeft(), controller->popoverContentSize());
    });
    connect(statusBarController_.get(), &StatusBarController::popoverOpened, &services.toastPresenter,
            &CleanToastPresenter::placeBesidePopover);
    // Once the launch is done, the popover's view is built ahead of the first click.
    popoverWarmUp_ =
        services.scheduler.scheduleOnce(popoverWarmUpDelay, [panels = panels.get()] { panels->prepareView(); });
    popoverPanels_ = std::move(panels);
    connect(statusBarController_.get(), &StatusBarController::quitRequested, this,
            &AppDelegate::applicationShouldTerminate);
    {
        PreferencesStore::Batch batch(services.store);  // the launch's usage events in one write
        services.telemetry.trackFirstLaunchIfNeeded(services.appState.telemetryContext());
        services.telemetry.track(TelemetryEventName::appOpened, services.appState.telemetryContext());
    }
    qInfo("orvane: running on %s, tray %s", qPrintable(QGuiApplication::platformName()),
          QSystemTrayIcon::isSystemTrayAvailable() ? "available" : "not available yet");
}

void AppDelegate::applicationShouldHandleReopen() {
    qInfo("orvane: reopen requested");
    OrvaneNotifications::postRestoreMenuBarIcon();
    showAppWindow(AppTab::general);
}

void AppDelegate::applicationShouldTerminate() {
    if (terminating_) return;
    terminating_ = true;
    AppServices& services = *services_;
    services.telemetry.track(TelemetryEventName::appQuit, services.appState.telemetryContext());
    services.telemetry.scheduleFlush(flushDelay);
    qInfo("orvane: quitting");
    quitRequestedAt_ = services.scheduler.elapsed();
    quitTimer_ = services.scheduler.scheduleOnce(quitDelay, [] { QCoreApplication::quit(); });
}

void AppDelegate::showAppWindow(AppTab tab) {
    AppServices& services = *services_;
    services.appState.setActiveAppTab(tab);
    services.telemetry.track(TelemetryEventName::settingsOpened, services.appState.telemetryContext());
    if (!appWindowController_) {
        appWindowController_ = std::make_unique<AppWindowController>(services.appState, services.updateController,
                                                                     services.viewEngine, services.scheduler);
    }
    appWindowController_->show();
}

// Entry

bool OrvaneMacApp::shouldForceX11(const QByteArray& sessionType, const QByteArray& waylandDisplay,
                                  const QByteArray& x11Display) {
    const bool wayland = sessionType.trimmed().toLower() == "wayland" || !waylandDisplay.isEmpty();
    return wayland && !x11Display.isEmpty();
}

namespace {

// For the benchmarks only (ORVANE_STALL_PROBE set): a 2 ms timer sees how
// late the event loop comes back to it; once a second the longest delay of
// that second goes to the log. It would wake the process 500 times a
// second, so a normal run has none.
class EventLoopProbe : public QObject {
public:
    EventLoopProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
        clock_.start();
        timer_.start(intervalNs / 1'000'000);
    }

private:
    static constexpr qint64 intervalNs = 2'000'000;
    void tick() {
        const qint64 now = clock_.nsecsElapsed();
        if (last_ >= 0) longest_ = qMax(longest_, now - last_ - intervalNs);
        last_ = now;
        if (now - reported_ < 1'000'000'000) return;
        qInfo("orvane: longest event-loop stall %.1f ms", double(qMax<qint64>(longest_, 0)) / 1e6);
        longest_ = 0;
        reported_ = now;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    qint64 longest_ = 0;
    qint64 reported_ = 0;
};

// The application's whole run, from the application object to its end. What
// it entrusted to an X11 clipboard manager at quit goes to `entrusted`.
int runApplication(int argc, char** argv, std::optional<QByteArray>& entrusted) {
    QApplication application(argc, argv);
    CommandLine::releaseX11Probe();
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("orvane"));
    QGuiApplication::setWindowIcon(AppAssets::icon(AppAssets::appIconName));
    // A tray application: closing a window never ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    if (!instance.claimOrHandOver()) return 0;

    AppDelegate delegate;
    QObject::connect(&instance, &SingleInstance::reopenRequested, &delegate,
                     &AppDelegate::applicationShouldHandleReopen);
    routeQuitSignals(&delegate, [&delegate] { delegate.applicationShouldTerminate(); });
    delegate.applicationDidFinishLaunching();
    std::optional<EventLoopProbe> probe;
    if (qEnvironmentVariableIsSet("ORVANE_STALL_PROBE")) probe.emplace();
    const int status = application.exec();
    entrusted = delegate.entrustedToClipboardManager();
    return status;
}

}  // namespace

int OrvaneMacApp::main(int argc, char** argv) {
    if (ClipboardKeeper::isKeeperLaunch()) return ClipboardKeeper::run(argc, argv);
    if (const auto status = CommandLine::exitStatusBeforeStart(argc, argv)) return *status;
    if (shouldForceX11(qgetenv("XDG_SESSION_TYPE"), qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY")))
        qputenv("QT_QPA_PLATFORM", "xcb");

    std::optional<QByteArray> entrusted;
    const int status = runApplication(argc, argv, entrusted);
    // The application object has gone, and with it Qt's hand-over to the
    // clipboard manager; some managers only answer and keep nothing.
    if (entrusted) ClipboardKeeper::keepIfManagerDropped(*entrusted);
    return status;
}

}  // namespace orvane
