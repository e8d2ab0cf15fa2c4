// Watches the clipboard and cleans every newly copied text: where the platform
// announces changes, inspects on the next turn of the event loop, once for
// all the changes announced until then; elsewhere polls the change counter
// on a repeating timer. A cleaned text is written back and recorded when the
// write took, or, in the ask-before-cleaning mode, offered through the tracker
// warning's button. Each recorded cleaning is then announced once as shown,
// for the notice and the tray.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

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
    // From a cleaning to cleaningShown: time enough for a program that asks
    // for the new clipboard at once to be answered first.
    static constexpr Seconds noticeDelay{0.01};
    // A program that puts the original back this soon after the cleaned text
    // was written (at machine speed, as soon as it loses the clipboard) is
    // fighting over it: no person copies the same link again within that
    // time. Its first returns are cleaned again without being recorded; after
    // `fightRewrites` of them in a row the text is left alone until something
    // else is copied. Where the clipboard is only polled, returns are seen a
    // poll later and are taken for new copies.
    static constexpr Seconds fightWindow{0.5};
    static constexpr int fightRewrites = 2;

    // Remembers the clipboard's current counter: what is on it now is never
    // cleaned. `presenter` shows the warnings, and the notice of every
    // cleaning shown.
    ClipboardMonitor(Clipboard& clipboard, Scheduler& scheduler, ToastPresenting& presenter, QObject* parent = nullptr);
    ~ClipboardMonitor() override;

    bool isRunning() const { return isRunning_; }

    // Starts watching for the given model; a second start is ignored. There is
    // no stop: pausing is the model's autoCleanEnabled.
    void start(AppState& appState);

signals:
    void isRunningChanged();
    // A recorded cleaning comes on screen: noticeDelay after it was written,
    // or at once when the warning's button wrote it (the notice replaces the
    // warning). The same value the model holds as its last result.
    void cleaningShown(std::shared_ptr<const orvane::LinkCleaningResult> result);

private:
    // One look at the clipboard: nothing unless its counter moved; else its
    // text is asked for.
    void inspectClipboard(AppState& appState);
    // The text of change `changeCount` has arrived: cleaned, unless a newer
    // change has come meanwhile.
    void inspectText(std::int64_t changeCount, ClipboardRead read, AppState& appState);
    // Writes and records; false, recording nothing, when the write did not
    // take. `originalDigest` tells the original again (see digest()).
    bool writeCleanedResult(const std::shared_ptr<const LinkCleaningResult>& result, AppState& appState,
                            std::size_t originalDigest);
    // Only the write; false when it did not take.
    bool writeCleanedText(const std::shared_ptr<const LinkCleaningResult>& result, std::size_t originalDigest);
    enum class FightStep { none, rewrite, leaveAlone };
    // What to do with a copy whose original has digest `seen`, after the
    // cleanings written just before.
    FightStep fightStep(std::size_t seen);
    // The cleaned form of the original with this digest is on the clipboard now.
    void noteWrittenCleaning(std::size_t originalDigest);
    // Tells a copy again without keeping it: the fight guard compares these.
    static std::size_t digest(const std::string& text) { return std::hash<std::string>{}(text); }

    // The cleaner for the model's settings; built again only when one of them changed.
    LinkCleaner& cleanerFor(const AppState& appState);

    Clipboard& clipboard_;
    Scheduler& scheduler_;
    ToastPresenting& presenter_;
    bool isRunning_ = false;
    // The poll, where changes are not announced.
    TimerHandle timer_;
    // The inspection asked for by announced changes, until it runs.
    TimerHandle pendingInspection_;
    // The cleanings written and recorded, each until it is shown.
    std::map<std::uint64_t, TimerHandle> pendingShows_;
    std::uint64_t nextShow_ = 0;
    // The counter as last seen, or as produced by the monitor's own write.
    std::int64_t lastChangeCount_;
    // The original of the newest cleaning written and when, and how often in
    // a row it came back within fightWindow.
    std::optional<std::size_t> writtenOriginal_;
    Seconds writtenAt_{0};
    int quickReturns_ = 0;
    // The original left alone after a fight, until another text is copied.
    std::optional<std::size_t> foughtOriginal_;
    // The settings a cleaner is built from, as the model holds them.
    struct CleanerSettings {
        QString ignoredDomainsText;
        QString userRulesText;
        bool unwrapsRedirects = false;
        friend bool operator==(const CleanerSettings&, const CleanerSettings&) = default;
    };
    std::optional<LinkCleaner> cleaner_;
    CleanerSettings cleanerSettings_;  // those cleaner_ was built with
};

}  // namespace orvane
