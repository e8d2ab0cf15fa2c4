/*
 * Builds the run's services as members of one object, publishes the shared pointers once all
 * members exist, and withdraws them before any member is destroyed.
 */
#include "AppServices.h"

namespace orvane {

namespace {
AppServices* sharedServices = nullptr;
}

AppServices::AppServices()
    : bundleInfo(BundleInfo::main()),
      telemetry(store, scheduler, clock, bundleInfo),
      appState(store, clock, clipboard, loginItems, &telemetry),
      toastPresenter(scheduler, appState, viewEngine),
      clipboardMonitor(clipboard, scheduler, toastPresenter) {
    Q_ASSERT(!sharedServices);
    sharedServices = this;
    TelemetryService::setShared(&telemetry);
    CleanToastPresenter::setShared(&toastPresenter);
}

AppServices::~AppServices() {
    // Cleared only while it still points here, so an instance installed later by other code stays
    // in place.
    if (CleanToastPresenter::shared() == &toastPresenter) CleanToastPresenter::setShared(nullptr);
    if (TelemetryService::shared() == &telemetry) TelemetryService::setShared(nullptr);
    sharedServices = nullptr;
}

AppServices* AppServices::shared() { return sharedServices; }

}  // namespace orvane
