#include "Scheduler.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane {

namespace {

int toMilliseconds(Seconds delay) {
    const double ms = std::round(delay.count() * 1000.0);
    if (!(ms > 0)) return 0;  // negative and NaN too
    return static_cast<int>(std::min(ms, double(std::numeric_limits<int>::max())));
}

}  // namespace

// ---- Qt timers -------------------------------------------------------------

TimerHandle QtScheduler::scheduleOnce(Seconds delay, std::function<void()> action) {
    return start(delay, false, std::move(action));
}

TimerHandle QtScheduler::scheduleRepeating(Seconds interval, std::function<void()> action) {
    return start(std::max(interval, shortestInterval), true, std::move(action));
}

TimerHandle QtScheduler::start(Seconds interval, bool repeating, std::function<void()> action) {
    auto* timer = new QTimer(&timers_);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!repeating);
    timer->setInterval(toMilliseconds(interval));
    QObject::connect(timer, &QTimer::timeout, timer, [timer, repeating, action = std::move(action)] {
        // Deleted later, so the action may cancel its own handle while it runs.
        if (!repeating) timer->deleteLater();
        action();
    });
    timer->start();
    // The pointer turns null once the timer is gone (fired, or the scheduler destroyed).
    return TimerHandle([timer = QPointer<QTimer>(timer)] {
        if (!timer) return;
        timer->stop();
        timer->deleteLater();
    });
}

}  // namespace orvane
