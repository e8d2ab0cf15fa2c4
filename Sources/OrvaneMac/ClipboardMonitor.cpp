#include "ClipboardMonitor.h"

#include <QLoggingCategory>
#include <QPointer>

#include <functional>
#include <string>

#include "AppState.h"
#include "OrvaneCore/Unicode.h"
#include "Platform/Clipboard.h"
#include "Presenting.h"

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
      lastChangeCount_(clipboard.changeCount()) {
    connect(this, &ClipboardMonitor::cleaningShown, this,
            [this](const std::shared_ptr<const LinkCleaningResult>& result) { presenter_.show(*result); });
}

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
        if (monitor && model) monitor->inspectText(changeCount, std::move(read), *model);
    });
}

void ClipboardMonitor::inspectText(std::int64_t changeCount, ClipboardRead read, AppState& appState) {
    // Another change came while the text was on its way: that copy is gone,
    // and the newer one is read (or was the application's own write).
    if (changeCount != clipboard_.changeCount()) {
        qCDebug(lcClipboard, "change %lld left alone: replaced while it was read", static_cast<long long>(changeCount));
        return;
    }
    if (read.outcome == ClipboardRead::Outcome::failed) {
        qCDebug(lcClipboard, "change %lld left alone: its text was not handed over",
                static_cast<long long>(changeCount));
        return;
    }
    if (read.outcome != ClipboardRead::Outcome::text || read.text.empty()) {
        foughtOriginal_.reset();  // something else: a fight is over
        return;
    }
    // Written back, a text that is not UTF-8 would lose its stray bytes, links or not.
    if (!unicode::isValidUtf8(read.text)) return;

    // The bytes read are the engine's text: one copy of the copy, moved on.
    std::string engineText = std::move(read.text);
    // One pass over the copy tells it again, for the fight and for the write.
    const std::size_t original = digest(engineText);
    // Only cleanings written at once can start a fight; a warning writes nothing.
    const FightStep step = appState.askBeforeCleaningEnabled() ? FightStep::none : fightStep(original);
    if (step == FightStep::leaveAlone) return;
    // One value from here on, shared by the model, its history and the notices.
    const auto result = std::make_shared<const LinkCleaningResult>(cleanerFor(appState).clean(std::move(engineText)));
    if (!result->didChange()) return;
    // The same copy once more, not a new one: written, but nothing to record or show.
    if (step == FightStep::rewrite) {
        writeCleanedText(result, original);
        return;
    }

    if (appState.askBeforeCleaningEnabled()) {
        const QPointer<ClipboardMonitor> monitor(this);
        const QPointer<AppState> model(&appState);
        presenter_.showTrackerWarning(*result, [monitor, model, result, original] {
            // Pressed by the user: the notice replaces the warning at once.
            if (monitor && model && monitor->writeCleanedResult(result, *model, original))
                emit monitor->cleaningShown(result);
        });
        return;
    }
    if (!writeCleanedResult(result, appState, original)) return;
    // Programs ask for a new clipboard at once (the one that copied, a
    // clipboard manager); they are answered first, and the notice and the
    // tray, which keep the event loop busy while they draw, come just after.
    const std::uint64_t key = nextShow_++;
    pendingShows_[key] = scheduler_.scheduleOnce(noticeDelay, [this, key, result] {
        pendingShows_.erase(key);
        emit cleaningShown(result);
    });
}

LinkCleaner& ClipboardMonitor::cleanerFor(const AppState& appState) {
    // An edit of the ignore list or the rules, or the switch, applies to the next copy.
    CleanerSettings settings{appState.ignoredDomainsText(), appState.userRulesText(),
                             appState.unwrapRedirectsEnabled()};
    if (!cleaner_ || settings != cleanerSettings_) {
        cleaner_.emplace(appState.cleanerConfiguration());
        cleanerSettings_ = std::move(settings);
    }
    return *cleaner_;
}

bool ClipboardMonitor::writeCleanedResult(const std::shared_ptr<const LinkCleaningResult>& result, AppState& appState,
                                          std::size_t originalDigest) {
    if (!writeCleanedText(result, originalDigest)) return false;
    appState.record(result);
    return true;
}

bool ClipboardMonitor::writeCleanedText(const std::shared_ptr<const LinkCleaningResult>& result,
                                        std::size_t originalDigest) {
    // Replaces everything, so only the plain text remains.
    // Served from the shared result: the clipboard keeps no copy of its own.
    const bool took = clipboard_.writeOwnText(SharedText(result, &result->cleanedText));
    lastChangeCount_ = clipboard_.changeCount();
    // A newer copy won (X11 refuses a write stamped before it): that copy is
    // announced and looked at next; this cleaning never reached the clipboard.
    if (took) noteWrittenCleaning(originalDigest);
    return took;
}

ClipboardMonitor::FightStep ClipboardMonitor::fightStep(std::size_t seen) {
    if (foughtOriginal_ == seen) return FightStep::leaveAlone;
    foughtOriginal_.reset();
    if (writtenOriginal_ != seen || scheduler_.elapsed() - writtenAt_ > fightWindow) {
        quickReturns_ = 0;
        return FightStep::none;
    }
    if (++quickReturns_ <= fightRewrites) return FightStep::rewrite;
    foughtOriginal_ = seen;
    writtenOriginal_.reset();
    quickReturns_ = 0;
    qInfo(
        "orvane: another program keeps putting back a link as it was before cleaning; it is left alone until "
        "something else is copied");
    return FightStep::leaveAlone;
}

void ClipboardMonitor::noteWrittenCleaning(std::size_t originalDigest) {
    writtenOriginal_ = originalDigest;
    writtenAt_ = scheduler_.elapsed();
}

}  // namespace orvane
