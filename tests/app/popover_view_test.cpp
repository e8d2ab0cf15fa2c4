#include "PopoverView.h"

#include "PopoverAnimationState.h"
#include "Platform/Clipboard.h"
#include "Platform/LoginItems.h"
#include "Platform/PreferencesStore.h"
#include "Platform/Scheduler.h"
#include "PlatformTexts.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "MemoryClipboard.h"
#include "MemoryLoginItems.h"
#include "MemoryPreferencesStore.h"
#include "VirtualScheduler.h"

#include <memory>
#include <ostream>
#include <vector>

inline void PrintTo(const QColor& color, std::ostream* out) {
    *out << "rgba(" << color.redF() << ", " << color.greenF() << ", " << color.blueF() << ", " << color.alphaF() << ")";
}

using namespace orvane;

namespace {

QColor rgb(double r, double g, double b, double a = 1.0) {
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}
QColor at(QColor color, double opacity) {
    color.setAlphaF(float(opacity));
    return color;
}
const QColor white = rgb(1, 1, 1);
const QColor black = rgb(0, 0, 0);

// Every field of the palette, in the table's order, so a case lists the
// expected colours in the same order.
std::vector<QColor> fields(const OrvaneThemePalette& p) {
    return {p.backgroundColors[0], p.backgroundColors[1], p.backgroundColors[2], p.glowPrimary, p.glowSecondary,
            p.primaryText,         p.secondaryText,       p.mutedText,           p.cardFill,    p.cardStroke,
            p.linkRowFill,         p.successAccent,       p.dangerAccent,        p.infoAccent,  p.warningText,
            p.badgeText,           p.switchColors[0],     p.switchColors[1]};
}
const char* const fieldNames[] = {
    "backgroundColors[0]", "backgroundColors[1]", "backgroundColors[2]", "glowPrimary", "glowSecondary",
    "primaryText",         "secondaryText",       "mutedText",           "cardFill",    "cardStroke",
    "linkRowFill",         "successAccent",       "dangerAccent",        "infoAccent",  "warningText",
    "badgeText",           "switchColors[0]",     "switchColors[1]"};

}  // namespace

TEST(OrvaneThemePaletteTest, EveryThemeHasTheValuesOfItsTable) {
    const QColor pink(255, 55, 95), blue(10, 132, 255), cyan(90, 200, 245), mint(102, 212, 207), yellow(255, 214, 10);
    struct Case {
        OrvaneTheme theme;
        std::vector<QColor> expected;
    };
    const Case cases[] = {
        {OrvaneTheme::aurora,
         {rgb(0.05, 0.02, 0.18), rgb(0.2, 0.04, 0.42), rgb(0.5, 0.08, 0.68), at(pink, 0.34), at(blue, 0.24), white,
          at(white, 0.72), at(white, 0.52), at(white, 0.1), at(white, 0.14), at(black, 0.16), mint, pink, cyan,
          at(yellow, 0.92), at(black, 0.72), rgb(0.98, 0.34, 0.84), rgb(0.16, 0.9, 0.92)}},
        {OrvaneTheme::ocean,
         {rgb(0.02, 0.12, 0.2), rgb(0.02, 0.34, 0.48), rgb(0.05, 0.76, 0.82), at(cyan, 0.32), at(blue, 0.26), white,
          at(white, 0.74), at(white, 0.54), at(white, 0.11), at(white, 0.15), at(black, 0.15), rgb(0.42, 1.0, 0.82),
          rgb(1.0, 0.48, 0.64), rgb(0.42, 0.92, 1.0), rgb(1.0, 0.86, 0.34), at(black, 0.76), rgb(0.14, 0.78, 0.96),
          rgb(0.46, 1.0, 0.74)}},
        {OrvaneTheme::light,
         {rgb(0.98, 0.99, 1.0), rgb(0.9, 0.97, 1.0), rgb(0.82, 0.94, 0.98), rgb(0.16, 0.78, 0.92, 0.2),
          rgb(0.82, 0.32, 1.0, 0.16), rgb(0.06, 0.07, 0.09), rgb(0.18, 0.2, 0.24, 0.76), rgb(0.2, 0.22, 0.27, 0.55),
          at(white, 0.58), at(black, 0.08), at(black, 0.055), rgb(0.04, 0.78, 0.66), rgb(0.92, 0.24, 0.5),
          rgb(0.04, 0.64, 0.9), rgb(0.88, 0.56, 0.0), at(black, 0.78), rgb(0.02, 0.66, 0.92), rgb(0.1, 0.86, 0.72)}},
        {OrvaneTheme::graphite,
         {rgb(0.06, 0.06, 0.06), rgb(0.12, 0.12, 0.12), rgb(0.18, 0.16, 0.14), rgb(0.9, 0.58, 0.38, 0.18),
          rgb(0.56, 0.56, 0.62, 0.15), white, at(white, 0.72), at(white, 0.5), at(black, 0.24), at(white, 0.11),
          at(black, 0.24), rgb(0.42, 0.94, 0.74), rgb(1.0, 0.42, 0.54), rgb(0.54, 0.82, 1.0), rgb(1.0, 0.84, 0.28),
          at(black, 0.76), rgb(0.34, 0.34, 0.36), rgb(0.78, 0.68, 0.58)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.theme).toStdString());
        const std::vector<QColor> actual = fields(OrvaneThemePalette(c.theme));
        ASSERT_EQ(actual.size(), c.expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_EQ(actual[i], c.expected[i]) << fieldNames[i];
    }
}

TEST(OrvaneThemePaletteTest, EveryFieldIsReadableThroughTheMetaObject) {
    const OrvaneThemePalette palette(OrvaneTheme::ocean);
    const QMetaObject& meta = OrvaneThemePalette::staticMetaObject;
    EXPECT_EQ(meta.propertyCount(), 16);  // the fifteen roles and the off switch's outline
    for (int i = 0; i < meta.propertyCount(); ++i) {
        EXPECT_TRUE(meta.property(i).readOnGadget(&palette).isValid()) << meta.property(i).name();
    }
    const QVariantList background =
        meta.property(meta.indexOfProperty("backgroundColors")).readOnGadget(&palette).toList();
    ASSERT_EQ(background.size(), 3);
    EXPECT_EQ(background[2].value<QColor>(), rgb(0.05, 0.76, 0.82));
    const QVariantList switchColors =
        meta.property(meta.indexOfProperty("switchColors")).readOnGadget(&palette).toList();
    ASSERT_EQ(switchColors.size(), 2);
    EXPECT_EQ(switchColors[1].value<QColor>(), rgb(0.46, 1.0, 0.74));
}

namespace {

LinkCleaningResult threeRemoved() {
    return {"https://shop.example/item?utm_source=a&utm_medium=b&fbclid=c&size=9",
            "https://shop.example/item?size=9",
            {{"utm_source", "a"}, {"utm_medium", "b"}, {"fbclid", "c"}}};
}
LinkCleaningResult unchanged() { return {"https://example.com/a", "https://example.com/a", {}}; }

class PopoverViewModelTest : public ::testing::Test {
protected:
    // Order matters: members are built from top to bottom and destroyed in reverse. The state is
    // built from the four services and the model from the state, so each must be declared after
    // what it uses. The fixed US English locale lets tests expect English texts without setting a
    // language first.
    MemoryPreferencesStore store;
    VirtualScheduler scheduler;
    MemoryClipboard clipboard;
    MemoryLoginItems loginItems;
    AppState state{store, scheduler, clipboard, loginItems, nullptr, QLocale(QLocale::English, QLocale::UnitedStates)};
    PopoverAnimationState animation;
    PopoverViewModel model{state, animation, scheduler};
};

}  // namespace

TEST_F(PopoverViewModelTest, DerivedValuesFollowCleaningResultAndLanguage) {
    enum class Last { none, threeRemoved, unchanged };
    enum class Tint { muted, success, info };
    struct Case {
        bool enabled;
        Last last;
        AppLanguage language;
        const char* symbol;
        const char* micro;
        QString title;
        QString subtitle;
        Tint tint;
        QString status;
        QString badge;
    };
    // Where everything is kept: the Mac, or on Linux the computer.
    const bool mac = buildPlatform == Platform::macOS;
    const QString local = mac ? QStringLiteral("Local on this Mac") : QStringLiteral("Local on this computer");
    const QString localGerman =
        mac ? QStringLiteral("Lokal auf diesem Mac") : QStringLiteral("Lokal auf diesem Rechner");
    const Case cases[] = {
        {true, Last::none, AppLanguage::english, "checkmark.shield.fill", "lock.fill", "Protected", local, Tint::info,
         "Active", ""},
        {true, Last::none, AppLanguage::german, "checkmark.shield.fill", "lock.fill", "Geschützt", localGerman,
         Tint::info, "Aktiv", ""},
        {false, Last::none, AppLanguage::english, "pause.circle.fill", "pause.fill", "Paused", "Cleaning is paused",
         Tint::muted, "Paused", ""},
        {false, Last::none, AppLanguage::german, "pause.circle.fill", "pause.fill", "Pausiert", "Bereinigung pausiert",
         Tint::muted, "Pausiert", ""},
        {true, Last::threeRemoved, AppLanguage::english, "checkmark.circle.fill", "sparkles", "Cleaned", "3 removed",
         Tint::success, "Active", "3 removed"},
        {true, Last::threeRemoved, AppLanguage::german, "checkmark.circle.fill", "sparkles", "Bereinigt", "3 entfernt",
         Tint::success, "Aktiv", "3 entfernt"},
        // Paused wins over a result.
        {false, Last::threeRemoved, AppLanguage::english, "pause.circle.fill", "pause.fill", "Paused",
         "Cleaning is paused", Tint::muted, "Paused", "3 removed"},
        // A result that changed nothing is at rest, but not compact.
        {true, Last::unchanged, AppLanguage::english, "checkmark.shield.fill", "lock.fill", "Protected", local,
         Tint::info, "Active", "0 removed"},
    };
    for (const OrvaneTheme theme : {OrvaneTheme::aurora, OrvaneTheme::light}) {
        const OrvaneThemePalette palette(theme);
        for (const Case& c : cases) {
            MemoryPreferencesStore caseStore;
            AppState caseState{caseStore,  scheduler, clipboard,
                               loginItems, nullptr,   QLocale(QLocale::English, QLocale::UnitedStates)};
            caseState.setAppTheme(theme);
            caseState.setLanguage(c.language);
            caseState.setAutoCleanEnabled(c.enabled);
            if (c.last == Last::threeRemoved) caseState.record(threeRemoved());
            if (c.last == Last::unchanged) caseState.record(unchanged());
            const PopoverViewModel m{caseState, animation, scheduler};
            SCOPED_TRACE(testing::Message() << rawValue(theme).toStdString() << " " << m.heroTitle().toStdString()
                                            << " last=" << int(c.last));

            EXPECT_EQ(m.heroSymbolName(), QString::fromUtf8(c.symbol));
            EXPECT_EQ(m.heroMicroSymbolName(), QString::fromUtf8(c.micro));
            EXPECT_EQ(m.heroTitle(), c.title);
            EXPECT_EQ(m.heroSubtitle(), c.subtitle);
            const QColor tint = c.tint == Tint::muted     ? palette.mutedText
                                : c.tint == Tint::success ? palette.successAccent
                                                          : palette.infoAccent;
            EXPECT_EQ(m.heroMicroTint(), tint);
            EXPECT_EQ(m.statusText(), c.status);
            EXPECT_EQ(m.removedBadgeText(), c.badge);
            EXPECT_EQ(m.compact(), c.last == Last::none);
            EXPECT_EQ(m.heroHeight(), c.last == Last::none ? 130 : 196);
            EXPECT_EQ(m.viewHeight(), c.last == Last::none ? 386 : 536);
            EXPECT_EQ(m.viewWidth(), 306);
        }
    }
}

TEST_F(PopoverViewModelTest, FixedTextsInBothLanguages) {
    EXPECT_EQ(QStringList({model.linksLabel(), model.removedLabel(), model.todayLabel(), model.lastLabel(),
                           model.historyButtonTitle(), model.waitingText(), model.beforeTitle(), model.afterTitle()}),
              QStringList({"Links", "Removed", "Today", "Last", "History", "Waiting for link", "Before", "After"}));
    // The same model is read again after the switch, so its texts have to follow the language
    // without being rebuilt, and one change must give one signal.
    QSignalSpy language(&model, &PopoverViewModel::languageChanged);
    state.setLanguage(AppLanguage::german);
    EXPECT_EQ(language.count(), 1);
    EXPECT_EQ(QStringList({model.linksLabel(), model.removedLabel(), model.todayLabel(), model.lastLabel(),
                           model.historyButtonTitle(), model.waitingText(), model.beforeTitle(), model.afterTitle()}),
              QStringList({"Links", "Entfernt", "Heute", "Zuletzt", "Verlauf", "Warte auf Link", "Vorher", "Nachher"}));
}

TEST_F(PopoverViewModelTest, ACleaningUpdatesResultCountersAndHeroWithNotifications) {
    QSignalSpy hero(&model, &PopoverViewModel::heroChanged);
    QSignalSpy result(&model, &PopoverViewModel::lastResultChanged);
    QSignalSpy total(&model, &PopoverViewModel::totalCleanedChanged);
    QSignalSpy removed(&model, &PopoverViewModel::totalTrackersRemovedChanged);
    QSignalSpy today(&model, &PopoverViewModel::cleanedTodayChanged);
    state.record(threeRemoved());
    EXPECT_GE(hero.count(), 1);
    EXPECT_GE(result.count(), 1);
    EXPECT_EQ(total.count(), 1);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(today.count(), 1);
    EXPECT_EQ(model.totalCleaned(), 1);
    EXPECT_EQ(model.totalTrackersRemoved(), 3);
    EXPECT_EQ(model.cleanedToday(), 1);
    EXPECT_EQ(model.heroTitle(), "Cleaned");
    EXPECT_EQ(model.lastOriginalText(), "https://shop.example/item?utm_source=a&utm_medium=b&fbclid=c&size=9");
    EXPECT_EQ(model.lastCleanedText(), "https://shop.example/item?size=9");

    // A copied document is cut to its two ends before the view measures it.
    const std::string tail(5000, 'x');
    state.record(
        {"https://example.com/?utm_source=a&q=" + tail, "https://example.com/?q=" + tail, {{"utm_source", "a"}}});
    EXPECT_EQ(model.lastOriginalText().size(), 2 * 512 + 1);
    EXPECT_TRUE(model.lastOriginalText().startsWith("https://example.com/?utm_source=a"));
    EXPECT_TRUE(model.lastCleanedText().endsWith("xxx"));
}

TEST_F(PopoverViewModelTest, HeaderSwitchWritesTheModelAndAThemeChangeRecolours) {
    QSignalSpy enabled(&model, &PopoverViewModel::autoCleanEnabledChanged);
    QSignalSpy palette(&model, &PopoverViewModel::paletteChanged);
    // Writes by property name through the meta-object, as a QML binding would. setProperty returns
    // false for a name the class does not declare, so a renamed property stops the test here.
    ASSERT_TRUE(model.setProperty("autoCleanEnabled", false));
    EXPECT_FALSE(state.autoCleanEnabled());
    EXPECT_EQ(store.valueOf<bool>(QStringLiteral("autoCleanEnabled")), false);
    EXPECT_EQ(enabled.count(), 1);
    EXPECT_EQ(model.heroTitle(), "Paused");

    state.setAppTheme(OrvaneTheme::light);
    EXPECT_EQ(palette.count(), 1);
    EXPECT_EQ(model.palette(), OrvaneThemePalette(OrvaneTheme::light));
    // Cleaning is still paused from the first half of the test, so the expected tint is the new
    // theme's muted text colour and not its info accent.
    EXPECT_EQ(model.heroMicroTint(), OrvaneThemePalette(OrvaneTheme::light).mutedText);
    // QML reads the palette as a gadget value.
    const auto viaProperty = model.property("palette").value<OrvaneThemePalette>();
    EXPECT_EQ(viaProperty.primaryText, rgb(0.06, 0.07, 0.09));
}

TEST_F(PopoverViewModelTest, TheFooterShowsTheLastError) {
    QSignalSpy error(&model, &PopoverViewModel::lastErrorChanged);
    EXPECT_FALSE(model.hasError());
    state.setStoreWriteFailure(QStringLiteral("/tmp/read-only"));
    EXPECT_EQ(error.count(), 1);
    EXPECT_TRUE(model.hasError());
    // Dereferencing lastError is valid only because the write failure above has set it.
    EXPECT_EQ(model.errorText(), *state.lastError());
}

TEST_F(PopoverViewModelTest, GlowLastsItsPulseAfterEachCleaning) {
    QSignalSpy glow(&model, &PopoverViewModel::glowChanged);
    EXPECT_FALSE(model.glow());
    state.record(threeRemoved());
    EXPECT_TRUE(model.glow());
    scheduler.advance(Seconds(1.0));
    EXPECT_TRUE(model.glow());
    // A second cleaning during the pulse gets its own full 1.15 s.
    state.record(unchanged());
    // The clock now stands at 2.1 s. The first pulse would have ended at 1.15 s, but the second
    // cleaning at 1.0 s moves the end to 2.15 s, so the glow is still on here and off at 2.2 s. It
    // stays on throughout, so the second cleaning adds no signal. That cleaning removed nothing,
    // so a pulse does not depend on a removal.
    scheduler.advance(Seconds(1.1));
    EXPECT_TRUE(model.glow());
    scheduler.advance(Seconds(0.1));
    EXPECT_FALSE(model.glow());
    EXPECT_EQ(glow.count(), 2);  // on once, off once
}

TEST_F(PopoverViewModelTest, HeroPointerIsCentredOnTheCard) {
    model.trackHeroPointer(75, 150, 300, 200);
    // The position is divided by the card's size and shifted by a half: 75 / 300 - 0.5 = -0.25 and
    // 150 / 200 - 0.5 = 0.25. The centre is therefore 0, 0 and the edges lie at -0.5 and 0.5.
    EXPECT_EQ(model.heroPointer(), QPointF(-0.25, 0.25));
    // A card not laid out yet counts as 1 by 1.
    model.trackHeroPointer(0.25, 1, 0, 0.5);
    // Width 0 and height 0.5 are both raised to 1, which avoids a division by zero: 0.25 / 1 - 0.5
    // = -0.25 and 1 / 1 - 0.5 = 0.5.
    EXPECT_EQ(model.heroPointer(), QPointF(-0.25, 0.5));
    QSignalSpy pointer(&model, &PopoverViewModel::heroPointerChanged);
    model.resetHeroPointer();
    EXPECT_EQ(model.heroPointer(), QPointF(0, 0));
    EXPECT_EQ(pointer.count(), 1);
}

TEST_F(PopoverViewModelTest, HistoryButtonAsksTheHost) {
    QSignalSpy history(&model, &PopoverViewModel::historyRequested);
    // Called by name, so openHistory has to remain visible to the meta-object. Within one thread
    // the call runs before invokeMethod returns, so the count can be read at once.
    QMetaObject::invokeMethod(&model, "openHistory");
    EXPECT_EQ(history.count(), 1);
}

namespace {

// The flags in the order shell, header, hero, stats, last, footer.
using Flags = std::array<bool, 6>;
Flags flags(const PopoverSequence& s) {
    return {s.shellVisible(), s.headerVisible(), s.heroVisible(), s.statsVisible(), s.lastVisible(), s.footerVisible()};
}
constexpr Flags none{};
constexpr Flags all{true, true, true, true, true, true};

class PopoverSequenceTest : public ::testing::Test {
protected:
    VirtualScheduler scheduler;
    PopoverAnimationState animation;
    PopoverSequence sequence{scheduler, animation};
    double now = 0;  // seconds since the test began

    // Takes a time since the start of the test and advances by the difference, so going from 0.129
    // to 0.131 moves the clock 0.002 s. Times must not go backwards. Passing the current time
    // moves nothing but still runs what is already due.
    void advanceTo(double t) {
        scheduler.advance(Seconds(t - now));
        now = t;
    }
    struct Expected {
        double at;
        Flags flags;
    };
    // Steps have to be in ascending order, because each one continues from the clock the previous
    // one left.
    void expectSteps(std::initializer_list<Expected> steps) {
        for (const Expected& step : steps) {
            advanceTo(step.at);
            EXPECT_EQ(flags(sequence), step.flags) << "at " << step.at << " s";
        }
    }
    // Half a second is enough for the whole opening, whose last step comes at 0.355 s. A failed
    // ASSERT here leaves only this helper, not the test that called it.
    void open() {
        sequence.viewShown();
        advanceTo(now + 0.5);
        ASSERT_EQ(flags(sequence), all);
    }
};

}  // namespace

TEST_F(PopoverSequenceTest, OpeningRevealsShellThenSectionsAtTheirDelays) {
    sequence.viewShown();
    // Showing the view first puts everything away without animation. The shell follows only once
    // the scheduler runs.
    EXPECT_EQ(flags(sequence), none);
    EXPECT_FALSE(sequence.animated());
    // The shell expands on the next turn of the loop, with its own spring.
    advanceTo(0);
    EXPECT_EQ(flags(sequence), (Flags{true, false, false, false, false, false}));
    EXPECT_TRUE(sequence.animated());
    EXPECT_DOUBLE_EQ(sequence.springResponse(), 0.28);
    EXPECT_DOUBLE_EQ(sequence.springDampingFraction(), 0.84);
    // Each step is sampled 1 ms before and 1 ms after it is due, so rounding in the clock cannot
    // decide the result. The header comes at 0.13 s, the hero at 0.19, the stats at 0.245, the
    // last result at 0.3 and the footer at 0.355.
    expectSteps({
        {0.129, {true, false, false, false, false, false}},
        {0.131, {true, true, false, false, false, false}},
        {0.189, {true, true, false, false, false, false}},
        {0.191, {true, true, true, false, false, false}},
        {0.244, {true, true, true, false, false, false}},
        {0.246, {true, true, true, true, false, false}},
        {0.299, {true, true, true, true, false, false}},
        {0.301, {true, true, true, true, true, false}},
        {0.354, {true, true, true, true, true, false}},
        {0.356, all},
    });
    // The sequence exposes one spring at a time. The sections have replaced the shell's 0.28 and
    // 0.84 with their own values.
    EXPECT_DOUBLE_EQ(sequence.springResponse(), 0.24);
    EXPECT_DOUBLE_EQ(sequence.springDampingFraction(), 0.88);
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

TEST_F(PopoverSequenceTest, ClosingFoldsAwayInReverseAndTheShellLastWithinTheCloseDelay) {
    open();
    // Kept as a copy, because now moves with each step while the times below count from the close
    // request.
    const double t = now;
    // The footer is gone by the first sample, with no time passed. The others follow every 15 ms:
    // last result at 0.015 s, stats at 0.03, hero at 0.045, header at 0.06 and shell at 0.075.
    animation.requestClose();
    expectSteps({
        {t, {true, true, true, true, true, false}},
        {t + 0.014, {true, true, true, true, true, false}},
        {t + 0.016, {true, true, true, true, false, false}},
        {t + 0.031, {true, true, true, false, false, false}},
        {t + 0.046, {true, true, false, false, false, false}},
        {t + 0.061, {true, false, false, false, false, false}},
        {t + 0.074, {true, false, false, false, false, false}},
    });
    EXPECT_DOUBLE_EQ(sequence.springResponse(), 0.24);
    EXPECT_DOUBLE_EQ(sequence.springDampingFraction(), 0.88);
    advanceTo(t + 0.076);
    EXPECT_EQ(flags(sequence), none);
    EXPECT_TRUE(sequence.animated());
    EXPECT_DOUBLE_EQ(sequence.springResponse(), 0.24);
    // Only the damping tells the shell's closing spring from that of the sections, which use 0.88
    // with the same response.
    EXPECT_DOUBLE_EQ(sequence.springDampingFraction(), 0.86);
    // Well inside the 0.25 s after which the panel goes away.
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

TEST_F(PopoverSequenceTest, ACloseDuringTheOpeningStopsItWhereItIs) {
    sequence.viewShown();
    advanceTo(0.2);  // shell, header and hero are out
    ASSERT_EQ(flags(sequence), (Flags{true, true, true, false, false, false}));
    const int opening = sequence.animationGeneration();
    animation.requestClose();
    // The closing counts from 0.2 s, so the hero folds at 0.245, the header at 0.26 and the shell
    // at 0.275. The earlier closing steps change nothing, as those sections were never out.
    EXPECT_EQ(sequence.animationGeneration(), opening + 1);
    // The opening's remaining steps (stats at 0.245, last at 0.3, footer at
    // 0.355) would fall due inside and after the closing; none may show.
    expectSteps({
        {0.25, {true, true, false, false, false, false}},
        {0.261, {true, false, false, false, false, false}},
        {0.276, none},
        {0.3, none},
        {0.4, none},
    });
}

TEST_F(PopoverSequenceTest, AReopeningDuringTheClosingWinsAndHidingDropsEverything) {
    open();
    const double t = now;
    animation.requestClose();
    advanceTo(t + 0.035);  // footer, last and stats folded
    sequence.viewShown();
    // Reopening puts away even the parts that were still out, then starts over from t + 0.035. The
    // header is therefore due at t + 0.165, which is why only the shell is out at t + 0.1, and the
    // footer at t + 0.39.
    EXPECT_EQ(flags(sequence), none);
    // The closing's shell step at 0.075 must not fold the new opening.
    expectSteps({{t + 0.035, {true, false, false, false, false, false}},
                 {t + 0.1, {true, false, false, false, false, false}},
                 {t + 0.5, all}});

    sequence.viewShown();
    advanceTo(now + 0.2);
    sequence.viewHidden();
    EXPECT_EQ(flags(sequence), none);
    EXPECT_FALSE(sequence.animated());
    // One second covers the steps still outstanding when the view was hidden at 0.2 s (stats, last
    // result and footer), so any that had survived would show here.
    advanceTo(now + 1);
    EXPECT_EQ(flags(sequence), none);
}
