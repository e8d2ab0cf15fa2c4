/*
 * Keeps a nanosecond counter that only `advance` moves and a map of armed timers sorted by due
 * time. Both schedule calls arm through `add`; `advance` takes due timers from the front. Wall
 * time is the start plus the counter and an offset, so `setNow` leaves due times alone.
 */
#include "VirtualScheduler.h"

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

std::int64_t toNanoseconds(Seconds delay) {
    // Negated so that NaN also gives 0, as zero and negative delays do.
    if (!(delay.count() > 0)) return 0;
    // The cap gives 9e18 ns, just below the int64 limit of about 9.22e18.
    return std::llround(std::min(delay.count(), 9.0e9) * 1e9);
}

}  // namespace

VirtualScheduler::VirtualScheduler(QDateTime start, QTimeZone zone)
    : start_(std::move(start)), zone_(std::move(zone)) {}

TimerHandle VirtualScheduler::scheduleOnce(Seconds delay, std::function<void()> action) {
    return add(delay, Seconds(0), false, std::move(action));
}

TimerHandle VirtualScheduler::scheduleRepeating(Seconds interval, std::function<void()> action) {
    const Seconds step = std::max(interval, Scheduler::shortestInterval);
    return add(step, step, true, std::move(action));
}

TimerHandle VirtualScheduler::add(Seconds delay, Seconds interval, bool repeating, std::function<void()> action) {
    State& state = *state_;
    Timer timer;
    timer.id = ++state.nextId;
    timer.action = std::make_shared<std::function<void()>>(std::move(action));
    timer.interval = toNanoseconds(interval);
    timer.repeating = repeating;
    const std::uint64_t id = timer.id;
    state.timers.emplace(std::make_pair(elapsed_ + toNanoseconds(delay), state.nextOrder++), std::move(timer));
    return TimerHandle([weakState = std::weak_ptr<State>(state_), id] {
        if (auto alive = weakState.lock()) alive->cancel(id);
    });
}

void VirtualScheduler::State::cancel(std::uint64_t id) {
    const auto it =
        std::find_if(timers.begin(), timers.end(), [id](const auto& entry) { return entry.second.id == id; });
    if (it == timers.end()) return;
    // Taken out first: dropping the action may cancel other timers of this map.
    auto removed = timers.extract(it);
}

void VirtualScheduler::advance(Seconds by) {
    const Nanoseconds target = elapsed_ + toNanoseconds(by);
    auto& timers = state_->timers;
    while (!timers.empty() && timers.begin()->first.first <= target) {
        auto due = timers.extract(timers.begin());
        elapsed_ = std::max(elapsed_, due.key().first);
        // A copy, so the action may cancel its own timer while it runs.
        const auto action = due.mapped().action;
        // Rearmed before the action runs, so the action can find and cancel it by id. Steps count
        // from the due time: a 2 s timer armed at 0 and advanced by 5 s fires at 2 and 4, then
        // waits for 6.
        if (due.mapped().repeating) {
            due.key() = std::make_pair(due.key().first + due.mapped().interval, state_->nextOrder++);
            timers.insert(std::move(due));
        }
        (*action)();
    }
    // An action may itself have advanced past this target; time must not run back.
    elapsed_ = std::max(elapsed_, target);
}

QDateTime VirtualScheduler::now() const {
    return start_.addMSecs(elapsed_ / 1'000'000 + wallOffsetMs_).toTimeZone(zone_);
}

// With 10 s elapsed, setting start + 60 s stores 50,000 ms.
void VirtualScheduler::setNow(QDateTime now) { wallOffsetMs_ = start_.msecsTo(now) - elapsed_ / 1'000'000; }

}  // namespace orvane
