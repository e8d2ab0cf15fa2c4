// Time and timers. Every delay of the application goes through a Scheduler,
// so tests run in virtual time and never sleep.
#pragma once

#include <QDateTime>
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
};

// Qt's timers and the system clock.
class QtScheduler : public Scheduler {
public:
    TimerHandle scheduleOnce(Seconds delay, std::function<void()> action) override;
    TimerHandle scheduleRepeating(Seconds interval, std::function<void()> action) override;
};

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    QTimeZone timeZone() const override { return QTimeZone::systemTimeZone(); }
};

// Virtual time for tests: nothing happens until `advance` moves the clock;
// timers then fire in due order, each seeing the clock at its due time.
class VirtualScheduler : public Scheduler, public Clock {
public:
    explicit VirtualScheduler(QDateTime start = QDateTime(QDate(2026, 3, 14), QTime(9, 30), QTimeZone::utc()),
                              QTimeZone zone = QTimeZone::utc());

    TimerHandle scheduleOnce(Seconds delay, std::function<void()> action) override;
    TimerHandle scheduleRepeating(Seconds interval, std::function<void()> action) override;
    QDateTime now() const override;
    QTimeZone timeZone() const override { return zone_; }

    void advance(Seconds by);
    void setTimeZone(QTimeZone zone) { zone_ = std::move(zone); }
    // Moves the clock without firing timers (a change of the wall clock).
    void setNow(QDateTime now);
    std::size_t pendingTimers() const { return timers_.size(); }

private:
    struct Timer {
        std::function<void()> action;
        Seconds interval{0};
        bool repeating = false;
    };
    TimerHandle add(Seconds delay, Seconds interval, bool repeating, std::function<void()> action);

    QDateTime start_;
    QTimeZone zone_;
    Seconds elapsed_{0};
    Seconds wallOffset_{0};
    std::uint64_t nextId_ = 0;
    // Keyed by (due time, creation order), so equal due times fire in order.
    std::map<std::pair<double, std::uint64_t>, Timer> timers_;
};

}  // namespace orvane
