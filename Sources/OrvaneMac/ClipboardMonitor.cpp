#include "ClipboardMonitor.h"

#include <QLoggingCategory>
#include <QPointer>

#include "AppState.h"
#include "Platform/Clipboard.h"
#include "ToastPresenting.h"

namespace orvane {

namespace {
// What the monitor decided about each change, for the desktop tests and for
// finding out why a copy was left alone: QT_LOGGING_RULES="orvane.clipboard.debug=true".
Q_LOGGING_CATEGORY(lcClipboard, "orvane.clipboard", QtWarningMsg)
}  // namespace

ClipboardMonitor::ClipboardMonitor(Clipboard& clipboard, Scheduler& scheduler, ToastPresenting& presenter,
                                   QObject* parent)
    : QObject(parent),
      clipboard_(clipboard),
      scheduler_(scheduler),
      presenter_(presenter),
      lastChangeCount_(clipboard.changeCount()) {}

ClipboardMonitor::~ClipboardMonitor() {
    if (isRunning_) clipboard_.setChangeHandler({});
    // The timer stops with its handle.
}

void ClipboardMonitor::start(AppState& appState) {
    if (isRunning_) return;
    isRunning_ = true;
    emit isRunningChanged();
    lastChangeCount_ = clipboard_.changeCount();

    // The model is held weakly: once it is gone, ticks do nothing.
    const QPointer<AppState> model(&appState);
    auto inspect = [this, model] {
        if (model) inspectClipboard(*model);
    };
    // Where every change is announced, a poll would only wake the process
    // for nothing several times a second.
    if (!clipboard_.announcesChanges()) timer_ = scheduler_.scheduleRepeating(pollInterval, inspect);
    // A burst of copies is looked at once, at its newest contents. Inspecting
    // at each announcement would read the same newest text again and again,
    // and write it back stamped with the time of an older copy.
    clipboard_.setChangeHandler([this, inspect] {
        if (pendingInspection_.isValid()) return;
        pendingInspection_ = scheduler_.scheduleOnce(Seconds(0), [this, inspect] {
            pendingInspection_ = {};
            inspect();
        });
    });
}

void ClipboardMonitor::inspectClipboard(AppState& appState) {
    const std::int64_t changeCount = clipboard_.changeCount();
    if (changeCount == lastChangeCount_) return;
    // Seen from here on, whatever follows: this state is never looked at again.
    lastChangeCount_ = changeCount;

    // The application's own writes (a cleaning, a copied or restored history
    // text) stay as written.
    if (clipboard_.lastOwnChangeCount() == changeCount) return;
    if (!appState.autoCleanEnabled()) {
        qCDebug(lcClipboard, "change %lld left alone: cleaning is paused", static_cast<long long>(changeCount));
        return;
    }
    // The copying program answers in its own time, and the event loop goes
    // on meanwhile. Secrets are not even read.
    const QPointer<ClipboardMonitor> monitor(this);
    const QPointer<AppState> model(&appState);
    clipboard_.readText([monitor, model, changeCount](ClipboardRead read) {
        if (monitor && model) monitor->inspectText(changeCount, read, *model);
    });
}

void ClipboardMonitor::inspectText(std::int64_t changeCount, const ClipboardRead& read, AppState& appState) {
    // Another change came while the text was on its way: that copy is gone,
    // and the newer one is read (or was the application's own write).
    if (changeCount != clipboard_.changeCount()) {
        qCDebug(lcClipboard, "change %lld left alone: replaced while it was read", static_cast<long long>(changeCount));
        return;
    }
    if (read.outcome == ClipboardRead::Outcome::failed) {
        qCDebug(lcClipboard, "change %lld left alone: its text was not handed over", static_cast<long long>(changeCount));
        return;
    }
    if (read.outcome != ClipboardRead::Outcome::text || read.text.isEmpty()) return;
    const QString& text = read.text;
    // Bytes that are not UTF-8 arrive as U+FFFD; written back, the cleaned
    // text would carry that mark in place of each of them, links or not.
    if (text.contains(QChar::ReplacementCharacter)) return;

    const LinkCleaningResult result = cleanerFor(appState).clean(toEngineText(text));
    if (!result.didChange()) return;

    if (appState.askBeforeCleaningEnabled()) {
        const QPointer<ClipboardMonitor> monitor(this);
        const QPointer<AppState> model(&appState);
        presenter_.showTrackerWarning(result, [monitor, model, result] {
            // Pressed by the user: the notice replaces the warning at once.
            if (monitor && model && monitor->writeCleanedResult(result, *model)) monitor->presenter_.show(result);
        });
        return;
    }
    if (!writeCleanedResult(result, appState)) return;
    // Programs ask for a new clipboard at once (the one that copied, a
    // clipboard manager); they are answered first, and the notice, which
    // keeps the event loop busy while its window is built, comes just after.
    const std::uint64_t key = nextNotice_++;
    pendingNotices_[key] = scheduler_.scheduleOnce(noticeDelay, [this, key, result] {
        pendingNotices_.erase(key);
        presenter_.show(result);
    });
}

const LinkCleaner& ClipboardMonitor::cleanerFor(const AppState& appState) {
    // An edit of the ignore list applies to the next copy.
    if (!cleaner_ || appState.ignoredDomainsText() != cleanerIgnoredDomainsText_) {
        cleaner_.emplace(appState.cleanerConfiguration());
        cleanerIgnoredDomainsText_ = appState.ignoredDomainsText();
    }
    return *cleaner_;
}

bool ClipboardMonitor::writeCleanedResult(const LinkCleaningResult& result, AppState& appState) {
    // Replaces everything, so only the plain text remains.
    const bool took = clipboard_.writeOwnText(fromEngineText(result.cleanedText));
    lastChangeCount_ = clipboard_.changeCount();
    // A newer copy won (X11 refuses a write stamped before it): that copy is
    // announced and looked at next; this cleaning never reached the clipboard.
    if (!took) return false;
    appState.record(result);
    return true;
}

}  // namespace orvane
