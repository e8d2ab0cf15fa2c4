// Presses outside the popover panel on macOS, where the panel never takes the
// focus: a global monitor sees presses in other applications, a local one
// presses in this application's own windows other than the panel and the
// menu-bar item (whose press toggles the popover by itself).
#pragma once

#include <functional>

class QWindow;

namespace orvane {

class MacOutsideClickMonitor {
public:
    MacOutsideClickMonitor(QWindow* panel, std::function<void()> pressedElsewhere);
    ~MacOutsideClickMonitor();
    MacOutsideClickMonitor(const MacOutsideClickMonitor&) = delete;
    MacOutsideClickMonitor& operator=(const MacOutsideClickMonitor&) = delete;

private:
    void* globalMonitor_ = nullptr;
    void* localMonitor_ = nullptr;
};

}  // namespace orvane
