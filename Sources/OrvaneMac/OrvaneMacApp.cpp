#include "OrvaneMacApp.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QElapsedTimer>
#include <QTimer>

#include <csignal>
#include <optional>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include "AppAssets.h"
#include "AppServices.h"
#include "AppWindowController.h"
#include "CommandLine.h"
#include "PopoverView.h"
#include "Platform/ClipboardKeeper.h"
#include "Platform/PopoverPanel.h"
#include "Platform/StatusItem.h"

namespace orvane {

namespace {

// SIGTERM and SIGINT become ordinary quit requests on the main thread.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

void routeSignalsToQuit(AppDelegate& delegate) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
    for (const int end : signalPipe) ::fcntl(end, F_SETFD, FD_CLOEXEC);
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &delegate);
    QObject::connect(notifier, &QSocketNotifier::activated, &delegate, [&delegate] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(signalPipe[0], &byte, 1);
        delegate.applicationShouldTerminate();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// The popover window with the popover view in it, built once over the run's
// one view engine with its view model, and shown again at each opening.
class PopoverViewPanelFactory : public QtPopoverPanelFactory {
public:
    explicit PopoverViewPanelFactory(AppServices& services) : services_(services) {}
    void setController(StatusBarController* controller) { controller_ = controller; }

    // Builds the view if it is not there yet. Done once the launch is over,
    // so that the first click finds it ready.
    void prepareView() {
        if (viewMade_ || !controller_) return;
        viewMade_ = true;
        // The engine first: it chooses the renderer, which has to happen
        // before the first Qt Quick window is made.
        QQmlEngine* engine = services_.viewEngine.engine();
        QQuickWindow* window = popoverWindow().window();
        // The view draws its own background.
        window->setColor(Qt::transparent);
        // Owned by the popover window object, which deletes its Qt Quick
        // window (and the view in it) before its children.
        auto* model = new PopoverViewModel(services_.appState, controller_->popoverAnimationState(),
                                           services_.scheduler, &popoverWindow());
        QObject::connect(model, &PopoverViewModel::historyRequested, controller_,
                         &StatusBarController::openHistoryFromPopover);
        QQmlComponent component(engine, ViewEngine::viewUrl(QStringLiteral("qml/Popover/PopoverView.qml")));
        QObject* view = component.createWithInitialProperties({{QStringLiteral("popover"), QVariant::fromValue(model)}});
        if (auto* item = qobject_cast<QQuickItem*>(view)) {
            item->setParent(window);
            item->setParentItem(window->contentItem());
        } else {
            qWarning("orvane: the popover view did not load: %s", qPrintable(component.errorString()));
            delete view;
        }
    }

    std::unique_ptr<PopoverPanel> makePanel(QSize size) override {
        prepareView();
        return QtPopoverPanelFactory::makePanel(size);
    }

private:
    AppServices& services_;
    StatusBarController* controller_ = nullptr;
    bool viewMade_ = false;
};

}  // namespace

// MARK: Delegate

AppDelegate::AppDelegate() : services_(std::make_unique<AppServices>()) {
    services_->toastPresenter.setAppIcon(AppAssets::image(AppAssets::appIconName));
    // However the event loop ends, the newest state is on the disk before the
    // process goes on to end, or, when a huge piece is still being written,
    // what is small is, within the bound; the store's destructor waits once
    // more for anything written during tear-down.
    connect(qApp, &QCoreApplication::aboutToQuit, this,
            [this] { services_->store.flushWithin(JsonFilePreferencesStore::closingBound); });
}

// The window goes first: its views are built over the services' view engine.
AppDelegate::~AppDelegate() { appWindowController_.reset(); }

void AppDelegate::applicationDidFinishLaunching() {
    AppServices& services = *services_;
    services.clipboardMonitor.start(services.appState);
    // Shown even without a tray: a tray started later still picks it up.
    statusItem_ = std::make_unique<QtStatusItem>();
    auto panels = std::make_unique<PopoverViewPanelFactory>(services);
    statusBarController_ = std::make_unique<StatusBarController>(
        services.appState, &services.clipboardMonitor, services.scheduler, *statusItem_, *panels,
        &services.telemetry, &services.updateController, this);
    panels->setController(statusBarController_.get());
    services.toastPresenter.setPopoverFrame([controller = statusBarController_.get()]() -> std::optional<QRect> {
        const PopoverPanel* panel = controller->popoverPanel();
        if (!panel || !panel->isShown()) return std::nullopt;
        // The height it grows to after a cleaning, which comes with the notice.
        return QRect(panel->frame().topLeft(), controller->popoverContentSize());
    });
    // Once the launch is done, the popover's view is built ahead of the first click.
    popoverWarmUp_ = services.scheduler.scheduleOnce(popoverWarmUpDelay, [panels = panels.get()] { panels->prepareView(); });
    popoverPanels_ = std::move(panels);
    connect(statusBarController_.get(), &StatusBarController::quitRequested, this,
            &AppDelegate::applicationShouldTerminate);
    {
        PreferencesStore::Batch batch(services.store);  // the launch's usage events in one write
        services.telemetry.trackFirstLaunchIfNeeded(services.appState);
        services.telemetry.track(TelemetryEventName::appOpened, services.appState);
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
    services.telemetry.track(TelemetryEventName::appQuit, services.appState);
    services.telemetry.scheduleFlush(flushDelay);
    qInfo("orvane: quitting");
    quitTimer_ = services.scheduler.scheduleOnce(quitDelay, [] { QCoreApplication::quit(); });
}

void AppDelegate::showAppWindow(AppTab tab) {
    AppServices& services = *services_;
    services.appState.setActiveAppTab(tab);
    services.telemetry.track(TelemetryEventName::settingsOpened, services.appState);
    if (!appWindowController_) {
        appWindowController_ =
            std::make_unique<AppWindowController>(services.appState, services.updateController, services.viewEngine,
                                                   services.scheduler);
    }
    appWindowController_->show();
}

// MARK: Entry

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
    routeSignalsToQuit(delegate);
    delegate.applicationDidFinishLaunching();
    std::optional<EventLoopProbe> probe;
    if (qEnvironmentVariableIsSet("ORVANE_STALL_PROBE")) probe.emplace();
    const int status = application.exec();
    // What the application put on the clipboard stays pasteable after it ends.
    entrusted = ClipboardKeeper::handOverAtQuit(*AppServices::shared()->clipboard);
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
