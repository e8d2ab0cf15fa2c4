// The update framework's updater as a test drives it.
#pragma once

#include "UpdateController.h"

namespace orvane::tests {

class FakeUpdater : public StandardUpdater {
public:
    bool canCheckForUpdates() const override { return canCheck; }
    void checkForUpdates() override { ++checks; }
    void setCanCheck(bool value) {
        canCheck = value;
        emit canCheckForUpdatesChanged();
    }
    bool canCheck = true;
    int checks = 0;
};

}  // namespace orvane::tests
