/*
 * Chooses the clipboard for the session and wires the services together. Later members take
 * references to earlier ones, so construction depends on the declaration order in the class, not
 * on the order of the initialiser list.
 */
#include "AppServices.h"

#ifndef __APPLE__
#include "Platform/WaylandClipboard.h"
#endif

namespace orvane {

std::unique_ptr<Clipboard> makeSystemClipboard() {
#ifdef __APPLE__
    return std::make_unique<MacClipboard>();
#else
    // A null result from connect() leads on to Qt's clipboard.
    if (std::unique_ptr<WaylandClipboard> wayland = WaylandClipboard::connect()) {
        qInfo("orvane: clipboard: Wayland data-control (%s)", wayland->protocolName());
        return wayland;
    }
    qInfo("orvane: clipboard: X11");
    return std::make_unique<QtClipboard>();
#endif
}

AppServices::AppServices()
    : clipboard(makeSystemClipboard()),
      bundleInfo(BundleInfo::main()),
      telemetry(store, scheduler, clock, bundleInfo),
      appState(store, clock, *clipboard, loginItems, &telemetry),
      toastPresenter(scheduler, appState, viewEngine),
      clipboardMonitor(*clipboard, scheduler, toastPresenter) {}

AppServices::~AppServices() = default;

}  // namespace orvane
