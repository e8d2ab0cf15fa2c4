// SIGTERM and SIGINT as ordinary quit requests on the main thread.
#pragma once

#include <functional>

class QObject;

namespace orvane {

// From now on, SIGTERM and SIGINT call `quit` on the main thread, through a
// socket pair that the handler writes one byte to (the only thing a signal
// handler may safely do here). Lives as long as `context`.
void routeQuitSignals(QObject* context, std::function<void()> quit);

}  // namespace orvane
