// Reads another program's copy from the X11 clipboard on a connection and a
// thread of its own, so the event loop never waits for the copying program:
// TARGETS first (at most `maxTargets` of them looked at), the password
// managers' secret mark, then the text under the best target offered
// (UTF8_STRING, text/plain;charset=utf-8, text/plain, STRING, TEXT), in one
// piece or in INCR chunks. A read that takes longer than
// clipboardReadAllowance() is given up, and its copy left alone.
#pragma once

#include <QObject>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "Clipboard.h"

namespace orvane {

class X11ClipboardReader {
public:
    // On a connection of its own to $DISPLAY; nothing when there is none.
    static std::unique_ptr<X11ClipboardReader> connect();
    ~X11ClipboardReader();
    X11ClipboardReader(const X11ClipboardReader&) = delete;
    X11ClipboardReader& operator=(const X11ClipboardReader&) = delete;

    // From the main thread. A newer read replaces one under way; the
    // outcome comes to `done` on the main thread.
    void read(std::function<void(ClipboardRead)> done);

    static constexpr std::uint32_t maxTargets = 1024;

private:
    struct Worker;
    explicit X11ClipboardReader(std::unique_ptr<Worker> worker);

    std::unique_ptr<Worker> worker_;
    // Lives on the main thread; the worker's answers are queued to it.
    std::unique_ptr<QObject> context_;
    std::uint64_t generation_ = 0;
    std::function<void(ClipboardRead)> done_;
    std::thread thread_;
};

}  // namespace orvane
