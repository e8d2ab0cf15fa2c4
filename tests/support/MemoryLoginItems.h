// Start at login in memory, for tests and benchmarks.

#pragma once

#include "Platform/LoginItems.h"

namespace orvane {

// For tests: records what was asked and answers as configured.
class MemoryLoginItems : public LoginItems {
public:
    bool installed = false;
    bool succeeds = true;
    int registerCalls = 0;
    int unregisterCalls = 0;

    bool isInstalledApplication() const override { return installed; }
    bool registerApp() override {
        ++registerCalls;
        return succeeds;
    }
    bool unregisterApp() override {
        ++unregisterCalls;
        return succeeds;
    }
};

}  // namespace orvane
