// Time and timers. Every delay of the application goes through a Scheduler,
// so tests run in virtual time and never sleep.
#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QTimeZone>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace orvane {

using Seconds = std::chrono::duration<double>;

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    virtual QTimeZone timeZone() const = 0;
};

// A timer handle: cancelling it, or dropping the last handle, stops the timer.
class TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::function<void()> cancel) : cancel_(std::make_shared<Cancel>(std::move(cancel))) {}
    void cancel() { if (cancel_) cancel_->run(); cancel_.reset(); }
    bool isValid() const { return cancel_ != nullptr; }

private:
    struct Cancel {
        std::function<void()> fn;
        explicit Cancel(std::function<void()> f) : fn(std::move(f)) {}
        ~Cancel() { run(); }
        void run() { if (fn) { auto f = std::move(fn); fn = nullptr; f(); } }
    };
    std::shared_ptr<Cancel> cancel_;
};

class Scheduler {
public:
    virtual ~Scheduler() = default;
    // Runs `action` once after `delay`, on the main thread.
    [[nodiscard]] virtual TimerHandle scheduleOnce(Seconds delay, std::function<void()> action) = 0;
    // Runs `action` every `interval`, on the main thread, until cancelled.
    [[nodiscard]] virtual TimerHandle scheduleRepeating(Seconds interval, std::function<void()> action) = 0;
    // Time since the scheduler was made, on a clock that only moves forward
    // (changes of the wall clock do not move it).
    virtual Seconds elapsed() const = 0;
};

// Qt's timers and the system clock. The timers belong to the scheduler: they
// stop when it is destroyed, and their handles then do nothing.
class QtScheduler : public Scheduler {
public:
    TimerHandle scheduleOnce(Seconds delay, std::function<void()> action) override;
    TimerHandle scheduleRepeating(Seconds interval, std::function<void()> action) override;
    Seconds elapsed() const override { return Seconds(double(sinceMade_.nsecsElapsed()) / 1e9); }

private:
    TimerHandle start(Seconds interval, bool repeating, std::function<void()> action);
    QObject timers_;
    QElapsedTimer sinceMade_ = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
};

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    QTimeZone timeZone() const override { return QTimeZone::systemTimeZone(); }
};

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
