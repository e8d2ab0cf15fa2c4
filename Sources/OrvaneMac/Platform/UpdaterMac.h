// The update framework's standard updater controller (macOS only).
#pragma once

#include <memory>

#include "UpdateController.h"

namespace orvane {

// Made and started at once, without delegates; null when the build was made
// without the framework.
std::unique_ptr<StandardUpdater> makeMacStandardUpdater();

}  // namespace orvane
