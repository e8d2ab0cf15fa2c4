// The long-lived services of one run, made in the order of start-up: the
// platform parts, the telemetry service, the model (which loads every stored
// value), the view engine, the toast presenter, the clipboard monitor (which
// remembers the clipboard's counter, so what is on it at launch is never
// cleaned) and the update controller. Exactly one exists; it lives until the
// application ends.
#pragma once

#include "AppState.h"
#include "CleanToastPresenter.h"
#include "ClipboardMonitor.h"
#include "TelemetryService.h"
#include "UpdateController.h"
#include "ViewEngine.h"
#include "Platform/BundleInfo.h"
#include "Platform/Clipboard.h"
#include "Platform/LoginItems.h"
#include "Platform/PreferencesStore.h"
#include "Platform/Scheduler.h"
#include <memory>
#ifdef __APPLE__
#include "Platform/ClipboardMac.h"
#include "Platform/LoginItemsMac.h"
#include "Platform/PreferencesStoreMac.h"
#endif

namespace orvane {

// The platform's own parts: the user defaults, the general pasteboard and the
// login item on macOS; a JSON file, the clipboard of the session (see
// makeSystemClipboard) and an XDG autostart entry elsewhere.
#ifdef __APPLE__
using PlatformPreferencesStore = MacPreferencesStore;
using PlatformLoginItems = MacLoginItems;
#else
using PlatformPreferencesStore = JsonFilePreferencesStore;
using PlatformLoginItems = XdgLoginItems;
#endif

// The clipboard to watch, chosen once: the macOS pasteboard; on Linux the
// Wayland data-control clipboard where the compositor offers it (it sees
// every program's copies, focused or not), else Qt's (X11 or XWayland).
// Says in the log which it is.
std::unique_ptr<Clipboard> makeSystemClipboard();

class AppServices {
public:
    // Needs the application object (clipboard, timers).
    AppServices();
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    // Declared in the order they are made, so the store is destroyed last,
    // after everything that writes to it; it writes what is pending then.
    PlatformPreferencesStore store;
    std::unique_ptr<Clipboard> clipboard;
    QtScheduler scheduler;
    SystemClock clock;
    PlatformLoginItems loginItems;
    BundleInfo bundleInfo;
    TelemetryService telemetry;
    AppState appState;
    // Shared by every window of views; outlives them all.
    ViewEngine viewEngine;
    CleanToastPresenter toastPresenter;
    ClipboardMonitor clipboardMonitor;
    // Decided once: an updater exists only when updating is configured.
    UpdateController updateController{bundleInfo};
};

}  // namespace orvane
