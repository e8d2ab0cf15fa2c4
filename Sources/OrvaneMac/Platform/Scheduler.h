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
    void cancel() {
        if (cancel_) cancel_->run();
        cancel_.reset();
    }
    bool isValid() const { return cancel_ != nullptr; }

private:
    struct Cancel {
        std::function<void()> fn;
        explicit Cancel(std::function<void()> f) : fn(std::move(f)) {}
        ~Cancel() { run(); }
        void run() {
            if (fn) {
                auto f = std::move(fn);
                fn = nullptr;
                f();
            }
        }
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

    // A repeating timer needs some interval, or it would fire without end.
    static constexpr Seconds shortestInterval{0.001};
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

}  // namespace orvane
