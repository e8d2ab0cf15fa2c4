// Timers in virtual time, and the Qt timers behind the same interface.
#include "Scheduler.h"
#include "VirtualScheduler.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace orvane;

namespace {

// The date is fixed and in UTC so that results do not depend on the machine's clock or zone. It
// lies before Central European summer time begins, which the Berlin check further down relies on.
const QDateTime kStart(QDate(2026, 3, 14), QTime(9, 30), QTimeZone::utc());

// Milliseconds since the scheduler's start, as the clock shows them.
qint64 msSinceStart(const VirtualScheduler& scheduler) { return kStart.msecsTo(scheduler.now()); }

TEST(VirtualScheduler, FiresDueTimersInOrderEachAtItsOwnTime) {
    VirtualScheduler scheduler(kStart);
    std::vector<std::pair<std::string, qint64>> fired;
    // The returned callback outlives this call, so it takes its own copy of the name. The list and
    // the scheduler are captured by reference, so the time is read when the timer fires, not when
    // it is armed.
    auto record = [&](std::string name) { return [&, name] { fired.emplace_back(name, msSinceStart(scheduler)); }; };
    // Each handle is kept in a variable even though it is not used again, because a timer is
    // cancelled once its last handle is gone.
    auto late = scheduler.scheduleOnce(Seconds(3), record("late"));
    auto early = scheduler.scheduleOnce(Seconds(1), record("early"));
    auto tieFirst = scheduler.scheduleOnce(Seconds(2), record("tie 1"));
    auto tieSecond = scheduler.scheduleOnce(Seconds(2), record("tie 2"));
    auto beyond = scheduler.scheduleOnce(Seconds(6), record("beyond"));

    // This stops one millisecond short of the earliest timer. The next step brings the total to
    // exactly 5 s, which leaves only the 6 s timer waiting.
    scheduler.advance(Seconds(0.999));
    EXPECT_TRUE(fired.empty());
    scheduler.advance(Seconds(4.001));
    // Order follows due time first, so "late" comes last although it was armed first. Equal due
    // times keep the order in which they were armed.
    const std::vector<std::pair<std::string, qint64>> expected = {
        {"early", 1000}, {"tie 1", 2000}, {"tie 2", 2000}, {"late", 3000}};
    EXPECT_EQ(fired, expected);
    // The clock goes on to the end of the step rather than staying at 3000, where the last timer
    // fired.
    EXPECT_EQ(msSinceStart(scheduler), 5000);
    EXPECT_EQ(scheduler.pendingTimers(), 1u);
}

TEST(VirtualScheduler, SmallStepsAddUpWithoutDrift) {
    VirtualScheduler scheduler(kStart);
    int fired = 0;
    // Neither 0.1 nor 0.3 is exact in binary, so the third step must count as reaching the
    // deadline and not as falling a hair short.
    auto handle = scheduler.scheduleOnce(Seconds(0.3), [&] { ++fired; });
    scheduler.advance(Seconds(0.1));
    scheduler.advance(Seconds(0.1));
    EXPECT_EQ(fired, 0);
    scheduler.advance(Seconds(0.1));
    EXPECT_EQ(fired, 1) << "0.1 + 0.1 + 0.1 reaches 0.3";
}

TEST(VirtualScheduler, RepeatingTimerFiresEveryIntervalUntilCancelled) {
    VirtualScheduler scheduler(kStart);
    std::vector<qint64> times;
    // The interval does not divide the one second step, which leaves the next run due at 1100.
    // Seeing 1100 below shows that the rhythm continues from the last due time; restarting at the
    // end of the step would give 1220.
    auto poll = scheduler.scheduleRepeating(Seconds(0.22), [&] { times.push_back(msSinceStart(scheduler)); });
    scheduler.advance(Seconds(1));
    EXPECT_EQ(times, (std::vector<qint64>{220, 440, 660, 880}));
    scheduler.advance(Seconds(0.1));
    EXPECT_EQ(times.back(), 1100);
    poll.cancel();
    EXPECT_FALSE(poll.isValid());
    scheduler.advance(Seconds(10));
    EXPECT_EQ(times.size(), 5u);
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

TEST(VirtualScheduler, TimerScheduledByATimerFiresInTheSameAdvanceWhenDue) {
    VirtualScheduler scheduler(kStart);
    std::vector<std::pair<std::string, qint64>> fired;
    // These live outside the callback because handles local to it would be dropped on its return,
    // cancelling the new timers.
    TimerHandle inner, tooLate, immediate;
    auto outer = scheduler.scheduleOnce(Seconds(1), [&] {
        // Delays count from the moment the outer timer fires, not from the end of the advance:
        // 1000 + 500 gives 1500, within the 2000 being advanced. The 5 s timer falls due at 6000
        // and stays pending.
        inner = scheduler.scheduleOnce(Seconds(0.5), [&] { fired.emplace_back("inner", msSinceStart(scheduler)); });
        tooLate = scheduler.scheduleOnce(Seconds(5), [&] { fired.emplace_back("too late", msSinceStart(scheduler)); });
        immediate =
            scheduler.scheduleOnce(Seconds(0), [&] { fired.emplace_back("immediate", msSinceStart(scheduler)); });
    });
    scheduler.advance(Seconds(2));
    const std::vector<std::pair<std::string, qint64>> expected = {{"immediate", 1000}, {"inner", 1500}};
    EXPECT_EQ(fired, expected);
    EXPECT_EQ(scheduler.pendingTimers(), 1u);
}

TEST(VirtualScheduler, CancellingFromInsideATimer) {
    VirtualScheduler scheduler(kStart);
    int victimFired = 0;
    int repeats = 0;
    TimerHandle victim = scheduler.scheduleOnce(Seconds(2), [&] { ++victimFired; });
    auto killer = scheduler.scheduleOnce(Seconds(1), [&] { victim.cancel(); });
    // A repeating timer that stops itself on its third run.
    TimerHandle self;
    // The handle is declared before the callback that captures it by reference, and is filled in
    // before any run can read it. The cancel therefore happens while the timer's own callback is
    // still executing.
    self = scheduler.scheduleRepeating(Seconds(1), [&] {
        if (++repeats == 3) self.cancel();
    });
    // A timer that drops the only handle of a timer due at the same moment
    // (armed first, so it runs first).
    std::shared_ptr<TimerHandle> other;
    // The pointer is still empty here and is read only when the timer fires. By then both timers
    // are due in the same advance, so a cancel must still stop a timer whose moment has already
    // come.
    auto dropper = scheduler.scheduleOnce(Seconds(4), [&] { other.reset(); });
    other = std::make_shared<TimerHandle>(
        scheduler.scheduleOnce(Seconds(4), [] { ADD_FAILURE() << "dropped timer fired"; }));

    scheduler.advance(Seconds(10));
    EXPECT_EQ(victimFired, 0);
    EXPECT_EQ(repeats, 3);
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

TEST(VirtualScheduler, DroppingTheLastHandleCancels) {
    VirtualScheduler scheduler(kStart);
    int fired = 0;
    {
        auto dropped = scheduler.scheduleOnce(Seconds(1), [&] { ++fired; });
    }
    TimerHandle kept;
    {
        // Adding 10 instead of 1 lets the final sum tell which timers ran: 10 means only the kept
        // one, 11 would mean both.
        auto original = scheduler.scheduleOnce(Seconds(1), [&] { fired += 10; });
        kept = original;  // a copy keeps the timer alive
    }
    // Checked before time moves, so the dropped timer must have left the queue when its handle was
    // destroyed, not when it came due.
    EXPECT_EQ(scheduler.pendingTimers(), 1u);
    scheduler.advance(Seconds(1));
    EXPECT_EQ(fired, 10);
}

TEST(VirtualScheduler, HandlesMayOutliveTheScheduler) {
    TimerHandle once, repeating, copy;
    {
        VirtualScheduler scheduler(kStart);
        once = scheduler.scheduleOnce(Seconds(1), [] {});
        repeating = scheduler.scheduleRepeating(Seconds(1), [] {});
        copy = repeating;
        // A timer whose action owns its own handle, destroyed with the scheduler.
        auto selfOwned = std::make_shared<TimerHandle>();
        *selfOwned = scheduler.scheduleRepeating(Seconds(1), [selfOwned] {});
        // After 1.5 s the single timer has finished while the repeating one still waits for 2 s,
        // so the handles left over cover both a spent and a live timer.
        scheduler.advance(Seconds(1.5));
    }
    once.cancel();
    repeating.cancel();
    EXPECT_FALSE(once.isValid());
    // `copy` is dropped at the end of the test, after the scheduler is gone.
}

TEST(VirtualScheduler, WallClockChangesAndTimeZones) {
    VirtualScheduler scheduler(kStart);
    int fired = 0;
    auto timer = scheduler.scheduleOnce(Seconds(60), [&] { ++fired; });
    // The wall clock jumps a day ahead; timers keep counting elapsed time.
    scheduler.setNow(kStart.addDays(1));
    // The jump covers far more than the 60 s delay, yet nothing may fire until that time is
    // advanced.
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(scheduler.now(), kStart.addDays(1));
    scheduler.advance(Seconds(60));
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(scheduler.now(), kStart.addDays(1).addSecs(60));

    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    scheduler.setTimeZone(berlin);
    EXPECT_EQ(scheduler.timeZone(), berlin);
    // QDateTime equality compares instants, so a change of zone leaves this true. The next check
    // reads the local time: 09:31 UTC is 10:31 in Berlin at UTC+1.
    EXPECT_EQ(scheduler.now(), kStart.addDays(1).addSecs(60)) << "the same moment";
    EXPECT_EQ(scheduler.now().time(), QTime(10, 31)) << "shown in the zone";
}

TEST(VirtualScheduler, OddDelaysHaveDefinedResults) {
    VirtualScheduler scheduler(kStart);
    int negative = 0;
    int zeroInterval = 0;
    auto past = scheduler.scheduleOnce(Seconds(-5), [&] { ++negative; });
    auto busy = scheduler.scheduleRepeating(Seconds(0), [&] { ++zeroInterval; });
    // An advance of no length still runs what is already due.
    scheduler.advance(Seconds(0));
    EXPECT_EQ(negative, 1) << "a delay in the past is due at once";
    scheduler.advance(Seconds(1));
    // The count spans both advances. A run at time zero as well would make it 1001.
    EXPECT_EQ(zeroInterval, 1000) << "a zero interval runs once a millisecond, not without end";
}

// ---- Qt timers: a real event loop, with short real delays ------------------

TEST(QtScheduler, FiresOnceAndRepeats) {
    QtScheduler scheduler;
    int once = 0;
    int repeats = 0;
    auto single = scheduler.scheduleOnce(Seconds(0.001), [&] { ++once; });
    TimerHandle repeating;
    repeating = scheduler.scheduleRepeating(Seconds(0.001), [&] {
        if (++repeats == 3) repeating.cancel();
    });
    // Waiting this way processes events, without which Qt timers cannot fire. It returns as soon
    // as the condition holds, so 5000 ms is only an upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return once == 1 && repeats == 3; }, 5000));
    // A later timer proves that nothing else fired meanwhile.
    bool later = false;
    // Twenty milliseconds leaves room for many more 1 ms runs, so a repeating timer that survived
    // its cancel would push the count past 3.
    auto marker = scheduler.scheduleOnce(Seconds(0.02), [&] { later = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return later; }, 5000));
    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeats, 3);
}

TEST(QtScheduler, CancelledAndDroppedTimersNeverFire) {
    QtScheduler scheduler;
    int fired = 0;
    auto cancelled = scheduler.scheduleOnce(Seconds(0), [&] { ++fired; });
    // No events are processed between arming and cancelling, so even a zero delay cannot fire
    // first.
    cancelled.cancel();
    {
        auto dropped = scheduler.scheduleOnce(Seconds(0), [&] { ++fired; });
    }
    bool later = false;
    auto marker = scheduler.scheduleOnce(Seconds(0.02), [&] { later = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return later; }, 5000));
    EXPECT_EQ(fired, 0);
}

TEST(QtScheduler, HandlesMayOutliveTheScheduler) {
    int fired = 0;
    TimerHandle pending, done;
    {
        QtScheduler scheduler;
        done = scheduler.scheduleOnce(Seconds(0), [&] { ++fired; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return fired == 1; }, 5000));
        // The block ends without returning to the event loop, so this timer is still pending when
        // its scheduler is destroyed. Had it fired later, the count would be 11.
        pending = scheduler.scheduleOnce(Seconds(0.001), [&] { fired += 10; });
    }
    // A second scheduler supplies the marker, since the first one no longer exists to time the
    // wait.
    QtScheduler other;
    bool later = false;
    auto marker = other.scheduleOnce(Seconds(0.02), [&] { later = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return later; }, 5000));
    EXPECT_EQ(fired, 1) << "the timers stop with their scheduler";
    pending.cancel();
    done.cancel();
}

TEST(SystemClock, ShowsTheCurrentTime) {
    SystemClock clock;
    const QDateTime before = QDateTime::currentDateTime();
    // The reading is bracketed by two system readings because time moves between calls and
    // equality could not be expected.
    const QDateTime now = clock.now();
    EXPECT_GE(now, before);
    EXPECT_LE(now, QDateTime::currentDateTime());
    EXPECT_EQ(clock.timeZone(), QTimeZone::systemTimeZone());
}

}  // namespace
