// What the preferences store costs the event loop and the disk when the
// history is full of large texts. The real file store and the real model and
// clipboard monitor run in this process; only the clipboard is the in-memory
// one, which announces a copy at once as X11 does.
//
// Usage:
//   store-bench [--entries N] [--entry-size BYTES] [--huge BYTES] [--rounds R]
//       fills a history in a temporary folder (N cleanings of a prose text of
//       BYTES, default 30 of 512 KiB, so that each entry with its original and
//       cleaned text holds about 1 MB; then one of --huge BYTES if given), and
//       R times (default 10) starts over a copy of it, copies one small tracked
//       link, then a prose text of BYTES (at least 512 KiB), and changes one
//       setting
//   store-bench --prefill CONFIG_HOME [--entries N] [--entry-size BYTES] [--huge BYTES]
//       writes that history into CONFIG_HOME/Orvane/Orvane, for a run of the
//       application with XDG_CONFIG_HOME=CONFIG_HOME
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AppState.h"
#include "ClipboardMonitor.h"
#include "EngineText.h"
#include "OrvaneCore/LinkCleaner.h"
#include "Platform/Clipboard.h"
#include "Platform/LoginItems.h"
#include "Platform/PreferencesStore.h"
#include "Platform/Scheduler.h"
#include "Presenting.h"
#include "corpus.h"
#include "MemoryClipboard.h"
#include "MemoryLoginItems.h"

using namespace orvane;

namespace {

struct Options {
    int entries = 30;
    std::size_t entrySize = bench::kMiB / 2;  // original and cleaned text: an entry of about 1 MB
    std::size_t huge = 0;
    int rounds = 10;
    QString prefill;
};

class NoToasts : public ToastPresenting {
public:
    void show(const LinkCleaningResult&) override {}
    void showTrackerWarning(const LinkCleaningResult&, std::function<void()>) override {}
};

double milliseconds(qint64 nanoseconds) { return double(nanoseconds) / 1e6; }

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double maximum(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Bytes this process has handed to write() so far, every thread included.
qint64 bytesWritten() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("wchar:")) return line.mid(6).trimmed().toLongLong();
    return 0;
}

qint64 sizeOnDisk(const QString& path) {
    qint64 total = QFileInfo(path).size();
    const QFileInfo folder(path + QStringLiteral(".data"));
    if (folder.isDir())
        for (const QFileInfo& file : QDir(folder.filePath()).entryInfoList(QDir::Files)) total += file.size();
    return total;
}

// N cleanings of a prose text of the given size, each with its own first line,
// then the huge one; recorded by the model as the clipboard monitor would.
void fillHistory(const QString& path, const Options& options) {
    JsonFilePreferencesStore store(path);
    SystemClock clock;
    MemoryClipboard clipboard;
    MemoryLoginItems loginItems;
    AppState state(store, clock, clipboard, loginItems, nullptr);
    LinkCleaner cleaner(LinkCleanerConfiguration::withDefaults());

    const auto recordProse = [&](std::size_t size, const std::string& firstLine) {
        LinkCleaningResult result = cleaner.clean(bench::proseCorpus(size).text);
        result.originalText.insert(0, firstLine);
        result.cleanedText.insert(0, firstLine);
        state.record(result);
    };
    QElapsedTimer timer;
    timer.start();
    if (options.entrySize > 0)
        for (int n = 0; n < options.entries; ++n) recordProse(options.entrySize, "Entry " + std::to_string(n) + "\n");
    store.flush();
    std::fprintf(stderr, "filled %d entries of %zu bytes in %.0f ms\n", options.entries, options.entrySize,
                 milliseconds(timer.nsecsElapsed()));
    if (options.huge > 0) {
        // How long the newest state on the disk lags behind while this one is written.
        timer.restart();
        recordProse(options.huge, "The huge copy\n");
        const double recordMs = milliseconds(timer.nsecsElapsed());
        store.flush();
        std::fprintf(stderr, "the cleaning of %zu bytes: cleaned and recorded in %.0f ms, on the disk %.0f ms later\n",
                     options.huge, recordMs, milliseconds(timer.nsecsElapsed()) - recordMs);
    }
    std::fprintf(stderr, "%lld bytes on disk\n", static_cast<long long>(sizeOnDisk(path)));
}

// Ticks every millisecond and keeps the longest gap between two ticks: how
// long the event loop was kept from anything else.
class StallProbe {
public:
    StallProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        clock_.start();
        timer_.start();
    }
    void reset() {
        last_ = clock_.nsecsElapsed();
        longest_ = 0;
    }
    // The longest gap so far, the one still open included.
    double longestMs() const { return milliseconds(std::max(longest_, clock_.nsecsElapsed() - last_)); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

// Runs the event loop until `done` holds, looking every millisecond.
template <typename Predicate>
void runUntil(Predicate done) {
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    check.start(1);
    loop.exec();
}

// A copy of the files of a store in another folder.
bool copyStore(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator files(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        const QString target = to + source.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(source, target)) return false;
    }
    return true;
}

struct CopyFigures {
    std::vector<double> handlerMs, copyToCleanMs, stallMs, throughMs, bytes;
};

struct Figures {
    std::vector<double> storeLoadMs, modelLoadMs, historyInMs;
    CopyFigures small, large;
    std::vector<double> settingMs, settingThroughMs, settingBytes;
};

// Copies `text` as another program would and runs the event loop until the
// cleaning is on the disk: the time until it is recorded (looked at, cleaned,
// written back, recorded), the
// first moment the loop is free again (another program asking for the
// clipboard gets its answer then), the longest stall of the loop meanwhile,
// and the bytes written.
bool timedCopy(const QString& text, MemoryClipboard& clipboard, const AppState& state,
               const JsonFilePreferencesStore& store, StallProbe& probe, const QElapsedTimer& timer,
               CopyFigures& figures) {
    qint64 start = 0, handled = -1, free = -1, written = 0;
    // The monitor looks at a copy on the loop's next turn; the cleaning is
    // handled once its entry is in the history.
    const QMetaObject::Connection recorded = QObject::connect(&state, &AppState::historyEntriesChanged, [&] {
        if (handled >= 0 || state.historyEntries().isEmpty() ||
            fromEngineText(state.historyEntries().first().originalText()) != text)
            return;
        handled = timer.nsecsElapsed();
        QTimer::singleShot(0, [&] { free = timer.nsecsElapsed(); });
    });
    QTimer::singleShot(0, [&] {
        written = bytesWritten();
        probe.reset();
        start = timer.nsecsElapsed();
        clipboard.copyFromOtherProgram(text);
    });
    runUntil([&] { return free >= 0 && !store.hasPendingWrites(); });
    QObject::disconnect(recorded);
    const qint64 through = timer.nsecsElapsed();
    if (fromEngineText(state.historyEntries().first().originalText()) != text) return false;
    figures.handlerMs.push_back(milliseconds(handled - start));
    figures.copyToCleanMs.push_back(milliseconds(free - start));
    figures.throughMs.push_back(milliseconds(through - start));
    figures.stallMs.push_back(probe.longestMs());
    figures.bytes.push_back(double(bytesWritten() - written));
    return true;
}

// One start over a copy of the filled store: the load, one small cleaning and
// one setting change, each measured.
// The large copy of each start: the size of an entry's text, at least 512 KiB.
std::size_t largeCopySize(const Options& options) { return std::max(options.entrySize, bench::kMiB / 2); }

bool measureOnce(const QString& path, int round, std::size_t largeSize, Figures& figures) {
    static QString largeText;
    QElapsedTimer timer;
    timer.start();
    JsonFilePreferencesStore store(path);
    figures.storeLoadMs.push_back(milliseconds(timer.nsecsElapsed()));
    QtScheduler scheduler;
    SystemClock clock;
    MemoryClipboard clipboard;
    MemoryLoginItems loginItems;
    const qint64 modelStart = timer.nsecsElapsed();
    AppState state(store, clock, clipboard, loginItems, nullptr);
    figures.modelLoadMs.push_back(milliseconds(timer.nsecsElapsed() - modelStart));
    NoToasts toasts;
    ClipboardMonitor monitor(clipboard, scheduler, toasts);
    monitor.start(state);
    StallProbe probe;
    // A large history is read in the background; the cleaning below is timed
    // once it is in, with everything the model does then.
    runUntil([&] { return !state.isReadingStoredHistory() && !store.hasPendingWrites(); });
    figures.historyInMs.push_back(milliseconds(timer.nsecsElapsed()));

    const QString id = QString::number(round);
    const QString link = QStringLiteral("https://shop.example/item/%1?utm_source=news&id=%1").arg(id);
    if (!timedCopy(link, clipboard, state, store, probe, timer, figures.small) ||
        clipboard.plainText() != QStringLiteral("https://shop.example/item/%1?id=%1").arg(id)) {
        std::fprintf(stderr, "round %d: the link was not cleaned\n", round);
        return false;
    }
    if (largeText.isEmpty()) largeText = QString::fromStdString(bench::proseCorpus(largeSize).text);
    if (!timedCopy(QStringLiteral("Copy %1\n").arg(id) + largeText, clipboard, state, store, probe, timer,
                   figures.large)) {
        std::fprintf(stderr, "round %d: the large text was not cleaned\n", round);
        return false;
    }

    qint64 written = bytesWritten();
    qint64 start = timer.nsecsElapsed();
    state.setAskBeforeCleaningEnabled(false);
    figures.settingMs.push_back(milliseconds(timer.nsecsElapsed() - start));
    runUntil([&] { return !store.hasPendingWrites(); });
    figures.settingThroughMs.push_back(milliseconds(timer.nsecsElapsed() - start));
    figures.settingBytes.push_back(double(bytesWritten() - written));
    return true;
}

int measure(const Options& options) {
    QTemporaryDir folder;
    const QString pristine = folder.filePath(QStringLiteral("filled"));
    const QString name = QStringLiteral("/preferences.json");
    fillHistory(pristine + name, options);
    const qint64 diskSize = sizeOnDisk(pristine + name);

    // Every round starts from the same full history.
    Figures figures;
    for (int round = 0; round < options.rounds; ++round) {
        const QString run = folder.filePath(QStringLiteral("run"));
        QDir(run).removeRecursively();
        if (!copyStore(pristine, run)) {
            std::fprintf(stderr, "store-bench: cannot copy the filled store\n");
            return 1;
        }
        if (!measureOnce(run + name, round, largeCopySize(options), figures)) return 1;
    }

    const auto row = [](const char* what, const std::vector<double>& values, const char* unit, int decimals) {
        std::printf("  %-28s %10.*f / %10.*f %s\n", what, decimals, median(values), decimals, maximum(values), unit);
    };
    std::printf("history: %d entries of %zu-byte texts%s, %lld bytes on disk; %d starts, median / max\n",
                options.entries, options.entrySize,
                options.huge ? qPrintable(QStringLiteral(" and one of %1 bytes").arg(options.huge)) : "",
                static_cast<long long>(diskSize), options.rounds);
    std::printf("start:\n");
    row("store load", figures.storeLoadMs, "ms", 1);
    row("model load", figures.modelLoadMs, "ms", 1);
    row("until the history is in", figures.historyInMs, "ms", 1);
    const auto copyRows = [&](const char* what, const CopyFigures& copy) {
        std::printf("%s:\n", what);
        row("copy to recorded", copy.handlerMs, "ms", 2);
        row("copy to clean", copy.copyToCleanMs, "ms", 2);
        row("longest stall of the loop", copy.stallMs, "ms", 2);
        row("until on the disk", copy.throughMs, "ms", 2);
        row("bytes written", copy.bytes, "", 0);
    };
    copyRows("cleaning of a small link", figures.small);
    copyRows(qPrintable(QStringLiteral("then the cleaning of a %1-byte text").arg(largeCopySize(options))),
             figures.large);
    std::printf("then a setting change:\n");
    row("call on the event loop", figures.settingMs, "ms", 3);
    row("until on the disk", figures.settingThroughMs, "ms", 2);
    row("bytes written", figures.settingBytes, "", 0);
    std::printf(
        "{\"entries\": %d, \"text_bytes\": %zu, \"huge_bytes\": %zu, \"disk_bytes\": %lld, "
        "\"store_load_ms\": %.2f, \"model_load_ms\": %.2f, \"history_in_ms\": %.2f, "
        "\"small_handler_ms\": %.3f, \"small_copy_to_clean_ms\": %.3f, \"small_copy_to_clean_max_ms\": %.3f, "
        "\"small_longest_stall_max_ms\": %.3f, \"small_on_disk_ms\": %.2f, \"small_bytes\": %.0f, "
        "\"large_handler_ms\": %.3f, \"large_longest_stall_max_ms\": %.3f, \"large_on_disk_ms\": %.2f, "
        "\"large_bytes\": %.0f, \"setting_call_ms\": %.4f, \"setting_on_disk_ms\": %.2f, "
        "\"setting_bytes\": %.0f}\n",
        options.entries, options.entrySize, options.huge, static_cast<long long>(diskSize), median(figures.storeLoadMs),
        median(figures.modelLoadMs), median(figures.historyInMs), median(figures.small.handlerMs),
        median(figures.small.copyToCleanMs), maximum(figures.small.copyToCleanMs), maximum(figures.small.stallMs),
        median(figures.small.throughMs), median(figures.small.bytes), median(figures.large.handlerMs),
        maximum(figures.large.stallMs), median(figures.large.throughMs), median(figures.large.bytes),
        median(figures.settingMs), median(figures.settingThroughMs), median(figures.settingBytes));
    return 0;
}

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const auto is = [&](const char* name) { return std::strcmp(argv[i], name) == 0 && i + 1 < argc; };
        if (is("--entries"))
            options.entries = std::atoi(argv[++i]);
        else if (is("--entry-size"))
            options.entrySize = std::strtoull(argv[++i], nullptr, 10);
        else if (is("--huge"))
            options.huge = std::strtoull(argv[++i], nullptr, 10);
        else if (is("--rounds"))
            options.rounds = std::atoi(argv[++i]);
        else if (is("--prefill"))
            options.prefill = QString::fromLocal8Bit(argv[++i]);
        else
            return false;
    }
    return options.entries >= 0 && options.rounds > 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: store-bench [--entries N] [--entry-size BYTES] [--huge BYTES] [--rounds R]\n"
                     "       store-bench --prefill CONFIG_HOME [--entries N] [--entry-size BYTES] [--huge BYTES]\n");
        return 2;
    }
    if (!options.prefill.isEmpty()) {
        // The application's own location under that config home.
        const QString path = QDir(options.prefill).absoluteFilePath(QStringLiteral("Orvane/Orvane/preferences.json"));
        if (QFileInfo::exists(path)) {
            std::fprintf(stderr, "store-bench: %s exists already\n", qPrintable(path));
            return 1;
        }
        fillHistory(path, options);
        std::printf("%s\n", qPrintable(path));
        return 0;
    }
    return measure(options);
}
