// What the clipboard monitor needs of the toast presenter: the cleaned notice
// after a cleaning, and the tracker warning whose button runs `cleanAction`.
#pragma once

#include <functional>

#include "OrvaneCore/LinkCleaner.h"

namespace orvane {

class ToastPresenting {
public:
    virtual ~ToastPresenting() = default;
    virtual void show(const LinkCleaningResult& result) = 0;
    virtual void showTrackerWarning(const LinkCleaningResult& result, std::function<void()> cleanAction) = 0;
};

}  // namespace orvane
