// Virtual time, for tests and benchmarks.

#pragma once

#include <QDateTime>
#include <QTimeZone>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "Platform/Scheduler.h"

namespace orvane {

// Virtual time for tests: nothing happens until `advance` moves the clock;
// timers then fire in due order, each seeing the clock at its due time.
// A handle may outlive the scheduler; cancelling it then does nothing.
class VirtualScheduler : public Scheduler, public Clock {
public:
    explicit VirtualScheduler(QDateTime start = QDateTime(QDate(2026, 3, 14), QTime(9, 30), QTimeZone::utc()),
                              QTimeZone zone = QTimeZone::utc());

    TimerHandle scheduleOnce(Seconds delay, std::function<void()> action) override;
    TimerHandle scheduleRepeating(Seconds interval, std::function<void()> action) override;
    Seconds elapsed() const override { return Seconds(double(elapsed_) / 1e9); }
    // The clock, expressed in the scheduler's time zone.
    QDateTime now() const override;
    QTimeZone timeZone() const override { return zone_; }

    // Moves the clock forward, firing every timer that falls due on the way,
    // including timers scheduled by those timers.
    void advance(Seconds by);
    void setTimeZone(QTimeZone zone) { zone_ = std::move(zone); }
    // Moves the clock without firing timers (a change of the wall clock).
    void setNow(QDateTime now);
    std::size_t pendingTimers() const { return state_->timers.size(); }

private:
    using Nanoseconds = std::int64_t;
    struct Timer {
        std::uint64_t id = 0;
        std::shared_ptr<std::function<void()>> action;
        Nanoseconds interval = 0;
        bool repeating = false;
    };
    // Shared with the handles (weakly), so a handle can outlive the scheduler.
    struct State {
        std::uint64_t nextId = 0;
        std::uint64_t nextOrder = 0;
        // Keyed by (due time, order of arming), so equal due times fire in order.
        std::map<std::pair<Nanoseconds, std::uint64_t>, Timer> timers;
        void cancel(std::uint64_t id);
    };
    TimerHandle add(Seconds delay, Seconds interval, bool repeating, std::function<void()> action);

    QDateTime start_;
    QTimeZone zone_;
    Nanoseconds elapsed_ = 0;
    std::int64_t wallOffsetMs_ = 0;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace orvane
