// Watches the clipboard and cleans every newly copied text: where the platform
// announces changes, inspects on the next turn of the event loop, once for
// all the changes announced until then; elsewhere polls the change counter
// on a repeating timer. A cleaned text is written back and recorded when the
// write took, or, in the ask-before-cleaning mode, offered through the tracker
// warning's button.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>

#include "OrvaneCore/LinkCleaner.h"
#include "Platform/Scheduler.h"

namespace orvane {

class AppState;
class Clipboard;
struct ClipboardRead;
class ToastPresenting;

class ClipboardMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)

public:
    static constexpr Seconds pollInterval{0.22};
    // From a cleaning to its notice: time enough for a program that asks for
    // the new clipboard at once to be answered first.
    static constexpr Seconds noticeDelay{0.01};

    // Remembers the clipboard's current counter: what is on it now is never cleaned.
    ClipboardMonitor(Clipboard& clipboard, Scheduler& scheduler, ToastPresenting& presenter,
                     QObject* parent = nullptr);
    ~ClipboardMonitor() override;

    bool isRunning() const { return isRunning_; }

    // Starts watching for the given model; a second start is ignored. There is
    // no stop: pausing is the model's autoCleanEnabled.
    void start(AppState& appState);

signals:
    void isRunningChanged();

private:
    // One look at the clipboard: nothing unless its counter moved; else its
    // text is asked for.
    void inspectClipboard(AppState& appState);
    // The text of change `changeCount` has arrived: cleaned, unless a newer
    // change has come meanwhile.
    void inspectText(std::int64_t changeCount, const ClipboardRead& read, AppState& appState);
    // Writes and records; false, recording nothing, when the write did not take.
    bool writeCleanedResult(const LinkCleaningResult& result, AppState& appState);
    // The cleaner for the model's ignore list; built again only when the list changed.
    const LinkCleaner& cleanerFor(const AppState& appState);

    Clipboard& clipboard_;
    Scheduler& scheduler_;
    ToastPresenting& presenter_;
    bool isRunning_ = false;
    // The poll, where changes are not announced.
    TimerHandle timer_;
    // The inspection asked for by announced changes, until it runs.
    TimerHandle pendingInspection_;
    // The notices of cleanings, each until it is shown.
    std::map<std::uint64_t, TimerHandle> pendingNotices_;
    std::uint64_t nextNotice_ = 0;
    // The counter as last seen, or as produced by the monitor's own write.
    std::int64_t lastChangeCount_;
    std::optional<LinkCleaner> cleaner_;
    QString cleanerIgnoredDomainsText_;  // the ignore list cleaner_ was built with
};

}  // namespace orvane
