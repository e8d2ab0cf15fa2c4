// What the settings window costs: the real application delegate and services
// in this process (store in a temporary XDG_CONFIG_HOME), on the platform Qt
// is given (run it on an X11 display, e.g. under Xvfb, for the real figures).
//
// Usage:
//   settings-bench [--runs N] [--entries N] [--entry-size BYTES]
//       N times (default 20) a fresh process opens the window as the tray
//       menu's "Settings" does (AppDelegate::showAppWindow) and reports the
//       time to the window's first frame; then, in this process, over a
//       history of --entries cleanings of a prose text of --entry-size
//       (default 30 of 512 KiB, about 1 MB an entry with both texts):
//       reopening the hidden window, switching tabs, the resident memory
//       with the window open against idle, and typing into the ignore list
//   settings-bench --cold-once
//       one opening of a fresh process (what the runs above start)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AppServices.h"
#include "AppWindowController.h"
#include "OrvaneCore/LinkCleaner.h"
#include "OrvaneMacApp.h"
#include "Platform/PreferencesStore.h"
#include "SettingsView.h"
#include "corpus.h"
#include "MemoryClipboard.h"
#include "MemoryLoginItems.h"

using namespace orvane;

namespace {

struct Options {
    int runs = 20;
    int entries = 30;
    std::size_t entrySize = bench::kMiB / 2;
    bool coldOnce = false;
};

double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t rank = std::min(values.size() - 1, std::size_t(share * double(values.size()) + 0.5) - 1);
    return values[rank];
}

void report(const char* what, const std::vector<double>& ms) {
    std::printf("%-44s median %7.2f ms  p95 %7.2f ms  max %7.2f ms  (n=%zu)\n", what, percentile(ms, 0.5),
                percentile(ms, 0.95), *std::max_element(ms.begin(), ms.end()), ms.size());
}

double residentMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Runs the event loop until `window` has drawn a frame; the milliseconds since `timer` started.
double untilNextFrame(QQuickWindow* window, const QElapsedTimer& timer) {
    QEventLoop loop;
    double ms = -1;
    const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
        ms = double(timer.nsecsElapsed()) / 1e6;
        loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    return ms;
}

void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The menu's "Settings" to the first frame of a window made for it.
double openOnce(AppDelegate& delegate) {
    QElapsedTimer timer;
    timer.start();
    delegate.showAppWindow(AppTab::general);
    return untilNextFrame(delegate.appWindowController()->window(), timer);
}

void fillHistory(const QString& path, const Options& options) {
    JsonFilePreferencesStore store(path);
    SystemClock clock;
    MemoryClipboard clipboard;
    MemoryLoginItems loginItems;
    AppState state(store, clock, clipboard, loginItems, nullptr);
    LinkCleaner cleaner(LinkCleanerConfiguration::withDefaults());
    for (int n = 0; n < options.entries; ++n) {
        LinkCleaningResult result = cleaner.clean(bench::proseCorpus(options.entrySize).text);
        const std::string firstLine = "Entry " + std::to_string(n) + "\n";
        result.originalText.insert(0, firstLine);
        result.cleanedText.insert(0, firstLine);
        state.record(result);
    }
    store.flush();
}

int coldOnce() {
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    settle(300);
    std::printf("cold_ms %.3f\n", openOnce(delegate));
    return 0;
}

int run(const Options& options, const char* program) {
    std::printf("platform %s\n", qPrintable(QGuiApplication::platformName()));
    // Cold: each opening in a process of its own, as the first one of a run.
    std::vector<double> cold;
    for (int i = 0; i < options.runs; ++i) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QString::fromLocal8Bit(program), {QStringLiteral("--cold-once")});
        child.waitForFinished(60000);
        const QByteArray out = child.readAllStandardOutput();
        const qsizetype at = out.indexOf("cold_ms ");
        if (at >= 0) cold.push_back(out.mid(at + 8).split('\n').value(0).toDouble());
    }
    if (!cold.empty()) report("first opening (fresh process)", cold);

    // The rest over a full history in this process.
    const QString path =
        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/preferences.json");
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (options.entries > 0) fillHistory(path, options);

    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    AppServices& services = delegate.services();
    QElapsedTimer waiting;
    waiting.start();
    while (services.appState.isReadingStoredHistory() && waiting.elapsed() < 30000) settle(20);
    std::printf("history: %lld entries\n", qlonglong(services.appState.historyEntries().size()));
    settle(1000);
    const double idle = residentMegabytes();

    const double first = openOnce(delegate);
    std::printf("%-44s %7.2f ms\n", "first opening (full history)", first);
    QQuickWindow* window = delegate.appWindowController()->window();

    std::vector<double> tabs;
    const AppTab order[] = {AppTab::cleaning, AppTab::history, AppTab::general};
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer timer;
        timer.start();
        services.appState.setActiveAppTab(order[i % 3]);
        tabs.push_back(untilNextFrame(window, timer));
    }
    report("tab switch to its first frame", tabs);
    settle(1000);
    const double open = residentMegabytes();

    std::vector<double> reopen;
    for (int i = 0; i < 30; ++i) {
        window->close();
        settle(50);
        QElapsedTimer timer;
        timer.start();
        delegate.showAppWindow(AppTab::general);
        reopen.push_back(untilNextFrame(window, timer));
    }
    report("reopening the hidden window", reopen);

    // Typing into the ignore list: each key one write of the model (and the store).
    SettingsViewModel& model = *delegate.appWindowController()->viewModel();
    std::vector<double> keys;
    QString text;
    const QString typed = QStringLiteral("news.example.org\nshop.example.com\n");
    for (int round = 0; round < 4; ++round)
        for (const QChar c : typed) {
            text += c;
            QElapsedTimer timer;
            timer.start();
            model.setIgnoredDomainsText(text);
            keys.push_back(double(timer.nsecsElapsed()) / 1e6);
            settle(5);
        }
    report("one key in the ignore list (model + store)", keys);
    QElapsedTimer flushing;
    flushing.start();
    services.store.flush();
    std::printf("%-44s %7.2f ms\n", "then until the store is on the disk", double(flushing.nsecsElapsed()) / 1e6);

    std::printf("resident memory: idle %.1f MB, window open (every tab shown) %.1f MB, difference %.1f MB\n", idle,
                open, open - idle);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const auto next = [&] { return i + 1 < argc ? argv[++i] : "0"; };
        if (!std::strcmp(argv[i], "--runs"))
            options.runs = std::atoi(next());
        else if (!std::strcmp(argv[i], "--entries"))
            options.entries = std::atoi(next());
        else if (!std::strcmp(argv[i], "--entry-size"))
            options.entrySize = std::strtoull(next(), nullptr, 10);
        else if (!std::strcmp(argv[i], "--cold-once"))
            options.coldOnce = true;
        else {
            std::fprintf(stderr, "usage: settings-bench [--runs N] [--entries N] [--entry-size BYTES]\n");
            return 2;
        }
    }
    // A folder of its own for the store, unless a parent process made one.
    QTemporaryDir home;
    if (!options.coldOnce) qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication::setQuitOnLastWindowClosed(false);
    return options.coldOnce ? coldOnce() : run(options, argv[0]);
}
