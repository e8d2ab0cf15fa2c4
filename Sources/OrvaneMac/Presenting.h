// What the flows ask of the windows, so that they can be tested without any:
// the toast after a cleaning, the settings window on a tab, and the update
// check of the tray menu.
#pragma once

#include <functional>

#include "OrvaneCore/LinkCleaner.h"
#include "SettingsChoices.h"

namespace orvane {

// What the clipboard monitor needs of the toast presenter: the cleaned notice
// after a cleaning, and the tracker warning whose button runs `cleanAction`.
class ToastPresenting {
public:
    virtual ~ToastPresenting() = default;
    virtual void show(const LinkCleaningResult& result) = 0;
    virtual void showTrackerWarning(const LinkCleaningResult& result, std::function<void()> cleanAction) = 0;
};

// Opens (or brings forward) the settings window on a tab.
class AppWindowPresenting {
public:
    virtual ~AppWindowPresenting() = default;
    virtual void showAppWindow(AppTab tab) = 0;
};

// What the menu needs of the update controller: whether there is an updater,
// and a check the user asked for.
class UpdateChecking {
public:
    virtual ~UpdateChecking() = default;
    virtual bool hasUpdater() const = 0;
    virtual void checkForUpdates() = 0;
};

}  // namespace orvane
