#include "ClipboardMonitor.h"

#include <QPointer>
#include <utility>

#include "AppState.h"
#include "Platform/Clipboard.h"
#include "ToastPresenting.h"

namespace orvane {

namespace {

// Marks the monitor busy for one scope, and restores what was before.
class BusyScope {
public:
    explicit BusyScope(bool& busy) : busy_(busy), before_(std::exchange(busy, true)) {}
    ~BusyScope() { busy_ = before_; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& busy_;
    bool before_;
};

}  // namespace

ClipboardMonitor::ClipboardMonitor(Clipboard& clipboard, Scheduler& scheduler, ToastPresenting& presenter,
                                   QObject* parent)
    : QObject(parent),
      clipboard_(clipboard),
      scheduler_(scheduler),
      presenter_(presenter),
      lastChangeCount_(clipboard.changeCount()) {}

ClipboardMonitor::~ClipboardMonitor() {
    if (timer_.isValid()) clipboard_.setChangeHandler({});
    // The timer stops with its handle.
}

void ClipboardMonitor::start(AppState& appState) {
    if (timer_.isValid()) return;
    isRunning_ = true;
    emit isRunningChanged();
    lastChangeCount_ = clipboard_.changeCount();

    // The model is held weakly: once it is gone, ticks do nothing.
    const QPointer<AppState> model(&appState);
    auto inspect = [this, model] {
        if (model) inspectClipboard(*model);
    };
    timer_ = scheduler_.scheduleRepeating(pollInterval, inspect);
    clipboard_.setChangeHandler(inspect);
}

void ClipboardMonitor::inspectClipboard(AppState& appState) {
    if (busy_) return;  // a later tick sees whatever changed meanwhile
    const BusyScope scope(busy_);

    const std::int64_t changeCount = clipboard_.changeCount();
    if (changeCount == lastChangeCount_) return;
    // Seen from here on, whatever follows: this state is never looked at again.
    lastChangeCount_ = changeCount;

    // The application's own writes (a cleaning, a copied or restored history
    // text) stay as written.
    if (clipboard_.lastOwnChangeCount() == changeCount) return;
    if (!appState.autoCleanEnabled()) return;
    // Secrets are not even read.
    if (clipboard_.isConcealed()) return;
    const std::optional<QString> text = clipboard_.plainText();
    if (!text || text->isEmpty()) return;

    const LinkCleaningResult result = cleanerFor(appState).clean(toEngineText(*text));
    if (!result.didChange()) return;

    if (appState.askBeforeCleaningEnabled()) {
        const QPointer<ClipboardMonitor> monitor(this);
        const QPointer<AppState> model(&appState);
        presenter_.showTrackerWarning(result, [monitor, model, result] {
            if (monitor && model) monitor->writeCleanedResult(result, *model);
        });
        return;
    }
    writeCleanedResult(result, appState);
}

const LinkCleaner& ClipboardMonitor::cleanerFor(const AppState& appState) {
    // An edit of the ignore list applies to the next copy.
    if (!cleaner_ || appState.ignoredDomainsText() != cleanerIgnoredDomainsText_) {
        cleaner_.emplace(appState.cleanerConfiguration());
        cleanerIgnoredDomainsText_ = appState.ignoredDomainsText();
    }
    return *cleaner_;
}

void ClipboardMonitor::writeCleanedResult(const LinkCleaningResult& result, AppState& appState) {
    const BusyScope scope(busy_);
    // Clears first, so only the plain text remains.
    clipboard_.writeOwnText(fromEngineText(result.cleanedText));
    lastChangeCount_ = clipboard_.changeCount();
    appState.record(result);
    presenter_.show(result);
}

}  // namespace orvane
