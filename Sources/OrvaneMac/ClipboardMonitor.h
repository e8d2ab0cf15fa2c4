// Watches the clipboard and cleans every newly copied text: polls the change
// counter on a repeating timer, and inspects at once where the platform
// announces a change. A cleaned text is written back and recorded, or, in the
// ask-before-cleaning mode, offered through the tracker warning's button.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

#include "OrvaneCore/LinkCleaner.h"
#include "Platform/Scheduler.h"

namespace orvane {

class AppState;
class Clipboard;
class ToastPresenting;

class ClipboardMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)

public:
    static constexpr Seconds pollInterval{0.22};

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
    // One look at the clipboard: nothing unless its counter moved.
    void inspectClipboard(AppState& appState);
    void writeCleanedResult(const LinkCleaningResult& result, AppState& appState);
    // The cleaner for the model's ignore list; built again only when the list changed.
    const LinkCleaner& cleanerFor(const AppState& appState);

    Clipboard& clipboard_;
    Scheduler& scheduler_;
    ToastPresenting& presenter_;
    bool isRunning_ = false;
    TimerHandle timer_;
    // The counter as last seen, or as produced by the monitor's own write.
    std::int64_t lastChangeCount_;
    // Set while inspecting or writing, so a change announced from inside (the
    // own write) does not start a nested inspection.
    bool busy_ = false;
    std::optional<LinkCleaner> cleaner_;
    QString cleanerIgnoredDomainsText_;  // the ignore list cleaner_ was built with
};

}  // namespace orvane
