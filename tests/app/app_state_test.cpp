/*
 * Checks the application's model from the outside: a test seeds a preferences store, builds an
 * AppState over it, calls setters or record(), and compares the getters with the raw stored
 * values, the login item calls and the queued telemetry events. The AppStateTest cases share one
 * set of in-memory services per test, so building a second model over them acts as a restart. The
 * AppStateFileStoreTest cases use the JSON file store instead, where data reaches another store
 * through flush() or the end of the first one's scope, and a large history arrives later through
 * the event loop.
 */
#include "AppState.h"

#include "EngineText.h"
#include "Platform/Clipboard.h"
#include "Platform/LoginItems.h"
#include "Platform/PreferencesStore.h"
#include "Platform/Scheduler.h"
#include "PlatformTexts.h"
#include "TelemetryService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "MemoryClipboard.h"
#include "MemoryLoginItems.h"
#include "MemoryPreferencesStore.h"
#include "VirtualScheduler.h"

#include <functional>
#include <memory>

using namespace orvane;

namespace {

// Berlin is one hour ahead of UTC in mid-March, so between 23:00 and 24:00 UTC the two zones have
// different dates. The day key tests depend on that hour.
const QTimeZone berlin("Europe/Berlin");
const QLocale englishUs(QLocale::English, QLocale::UnitedStates);
const QLocale germanAustria(QLocale::German, QLocale::Austria);

// The tests below call this one and not the helper of the same name in orvane::tests, because only
// the orvane namespace is opened here. It takes the removed items with their values, where the
// shared helper sets each value to "1".
LinkCleaningResult cleaning(std::string original, std::string cleaned, std::vector<RemovedQueryItem> removed) {
    return LinkCleaningResult{std::move(original), std::move(cleaned), std::move(removed)};
}

// The n-th of a series of distinct cleanings.
LinkCleaningResult numberedCleaning(int n) {
    const std::string link = "https://example.com/item/" + std::to_string(n);
    return cleaning(link + "?utm_source=news", link, {{"utm_source", "news"}});
}

// The model over in-memory seams, in virtual time in Berlin, with a real
// telemetry service (own store, loopback endpoint, never flushed) whose queue
// shows what the model tracked.
class AppStateTest : public ::testing::Test {
protected:
    MemoryPreferencesStore store;
    // The virtual clock starts on 14 March 2026, which is where the day key "2026-03-14" in the
    // tests comes from. A test that seeds another day key gets a reset of the day count at the
    // start.
    VirtualScheduler scheduler{QDateTime(QDate(2026, 3, 14), QTime(9, 30), berlin), berlin};
    MemoryClipboard clipboard;
    MemoryLoginItems loginItems;
    // Kept apart from the model's store, so that comparing store.values() as a whole sees the
    // model's keys and none of the telemetry service's.
    MemoryPreferencesStore telemetryStore;
    // Declared after the store and the scheduler because its initializer uses both, and members
    // are initialized in the order of their declaration.
    TelemetryService telemetry{
        telemetryStore, scheduler, scheduler,
        BundleInfo::fromMap({{TelemetryConfig::endpointKey, QStringLiteral("http://127.0.0.1:9")}})};

    // The model reads the store as it is at the time of the call, so seed the store before
    // calling. A second call over the same store shows what a restart would load.
    std::unique_ptr<AppState> makeState(const QLocale& locale = englishUs) {
        return std::make_unique<AppState>(store, scheduler, clipboard, loginItems, &telemetry, locale);
    }

    // Gives the names in queue order. The queue keeps growing during a test, so a test that wants
    // the events of one step notes the size before it and takes mid() from there.
    QStringList trackedEvents() const {
        QStringList names;
        for (const TelemetryEnvelope& event : telemetry.queuedEvents()) names << event.name;
        return names;
    }

    // Reads past the model. An absent key gives nullopt, which differs from a stored false or an
    // empty text, so tests can tell "not written" from "written with the default".
    std::optional<PreferenceValue> stored(const char* key) const { return store.object(QString::fromUtf8(key)); }
};

}  // namespace

// A one-line preview keeps a text's two ends of 512 characters, cut where
// the whole text would be cut, without converting the middle; a multi-byte
// character at a cut is never split.
TEST(PreviewText, KeepsTheEndsOfALongText) {
    // The slow reference: convert everything, then cut in UTF-16 units. A text of 1024 units stays
    // whole, while one of 1025 loses its middle unit to the ellipsis and keeps 512 on either side.
    const auto cutWhole = [](const std::string& text) {
        const QString whole = fromEngineText(text);
        return whole.size() > 1024 ? whole.left(512) + QChar(0x2026) + whole.right(512) : whole;
    };
    // The euro sign takes three bytes in UTF-8 but one UTF-16 unit, the face four bytes and two
    // units. Counting bytes in place of units would therefore cut both in the wrong place.
    const std::string euro = "\xE2\x82\xAC", face = "\xF0\x9F\x99\x82";
    const auto repeated = [](const std::string& piece, int times) {
        std::string text;
        for (int i = 0; i < times; ++i) text += piece;
        return text;
    };
    // The sizes 1024 and 1025 sit on the two sides of the limit. The leading "x" and "ab" shift
    // the multi-byte characters, so that a cut at a round number of bytes falls inside one. The
    // last text has 2 + 3000 + 1400 = 4402 units: its first 512 are "ab" and 510 two-byte
    // characters, its last 512 are 256 faces.
    const std::string texts[] = {
        "https://example.com/?id=1",
        repeated("a", 1024),
        repeated("a", 1025),
        repeated("b", 4096),
        repeated("c", 5000) + "https://example.com/end",
        "x" + repeated(euro, 3000) + "y",
        repeated(face, 2000),
        "ab" + repeated("\xC3\xA9", 3000) + repeated(face, 700),
    };
    for (const std::string& text : texts) EXPECT_EQ(previewText(text), cutWhole(text)) << text.size() << " bytes";
}

TEST_F(AppStateTest, FreshStoreGivesTheDefaultsAndStoresOnlyTheDayKey) {
    // Nothing is seeded, so each value below is the model's own default, with the language taken
    // from the English locale.
    const auto state = makeState();
    EXPECT_EQ(state->activeAppTab(), AppTab::general);
    EXPECT_TRUE(state->autoCleanEnabled());
    EXPECT_FALSE(state->launchAtLoginEnabled());
    EXPECT_EQ(state->ignoredDomainsText(), QString());
    EXPECT_FALSE(state->askBeforeCleaningEnabled());
    EXPECT_TRUE(state->telemetryEnabled());
    EXPECT_EQ(state->language(), AppLanguage::english);
    EXPECT_EQ(state->appTheme(), OrvaneTheme::graphite);
    EXPECT_EQ(state->totalCleaned(), 0);
    EXPECT_EQ(state->totalTrackersRemoved(), 0);
    EXPECT_EQ(state->cleanedToday(), 0);
    EXPECT_FALSE(state->lastResult());
    EXPECT_FALSE(state->lastCleanedAt());
    EXPECT_FALSE(state->lastError());
    EXPECT_TRUE(state->historyEntries().isEmpty());
    EXPECT_TRUE(state->ignoredHosts().isEmpty());

    // The whole map is compared, so one extra key written at the start would fail the test. The
    // two keys appear because a store without a day counts as a new day. The zero is spelled as a
    // 64-bit integer to match the type that is stored.
    const std::map<QString, PreferenceValue> expected{{"todayKey", QStringLiteral("2026-03-14")},
                                                      {"cleanedToday", std::int64_t{0}}};
    EXPECT_EQ(store.values(), expected);
    EXPECT_TRUE(trackedEvents().isEmpty());
    // The sum is zero only if neither call was made: starting must not touch the system's login
    // items.
    EXPECT_EQ(loginItems.registerCalls + loginItems.unregisterCalls, 0);
}

TEST_F(AppStateTest, FirstStartTakesTheLanguageFromTheLocaleNeverSystem) {
    EXPECT_EQ(makeState(germanAustria)->language(), AppLanguage::german);
    // French has no texts of its own here, so the choice falls to English.
    EXPECT_EQ(makeState(QLocale(QLocale::French, QLocale::France))->language(), AppLanguage::english);
    // The derived language is not saved. That is also why the second model above could come to
    // another language over the same store.
    EXPECT_FALSE(stored("language"));
}

TEST_F(AppStateTest, LoadsStoredValues) {
    // Each setting and total is seeded with something other than its default, so a value that was
    // not read cannot pass by chance.
    store.setBool("autoCleanEnabled", false);
    store.setBool("launchAtLoginEnabled", true);
    store.setString("ignoredDomainsText", "Example.com\nnews.example");
    store.setBool("askBeforeCleaningEnabled", true);
    store.setBool("telemetryEnabled", false);
    store.setString("language", "system");
    store.setString("appTheme", "ocean");
    store.setInteger("totalCleaned", 12);
    store.setInteger("totalTrackersRemoved", 30);
    // This has to be the clock's day. With another date the start would reset cleanedToday to 0
    // and change the store, and both checks below would fail.
    store.setString("todayKey", "2026-03-14");
    store.setInteger("cleanedToday", 4);
    const auto before = store.values();

    const auto state = makeState(germanAustria);
    EXPECT_FALSE(state->autoCleanEnabled());
    EXPECT_TRUE(state->launchAtLoginEnabled());
    EXPECT_EQ(state->ignoredDomainsText(), QStringLiteral("Example.com\nnews.example"));
    EXPECT_TRUE(state->askBeforeCleaningEnabled());
    EXPECT_FALSE(state->telemetryEnabled());
    EXPECT_EQ(state->language(), AppLanguage::system);
    // The setting stays "system" while the texts follow the locale the model was given, here
    // German.
    EXPECT_EQ(state->strings().choose("English", "Deutsch"), QStringLiteral("Deutsch"));
    EXPECT_EQ(state->appTheme(), OrvaneTheme::ocean);
    EXPECT_EQ(state->totalCleaned(), 12);
    EXPECT_EQ(state->totalTrackersRemoved(), 30);
    EXPECT_EQ(state->cleanedToday(), 4);
    // Loading neither writes nor applies anything, start at login included.
    EXPECT_EQ(store.values(), before);
    // The stored switch is on, yet no registration is made: registering belongs to a write of the
    // setting, not to loading it.
    EXPECT_EQ(loginItems.registerCalls + loginItems.unregisterCalls, 0);
    EXPECT_FALSE(state->lastError());
}

TEST_F(AppStateTest, WronglyTypedOrUnknownValuesTakeTheirDefaultsWithoutBeingRewritten) {
    // The values look convertible but have the wrong type: the text "false", the integer 1, the
    // text "12". Reading must not convert them, so the default counts even where a conversion
    // would give a plausible result.
    store.setString("autoCleanEnabled", "false");
    store.setInteger("launchAtLoginEnabled", 1);
    store.setBool("ignoredDomainsText", true);
    store.setString("askBeforeCleaningEnabled", "true");
    store.setInteger("userRulesText", 3);
    store.setString("unwrapRedirectsEnabled", "true");
    store.setData("telemetryEnabled", QByteArray("\x00", 1));
    // A text of the right type that names no known language. With the Austrian locale the fallback
    // shows as German, which a fixed default of English would not.
    store.setString("language", "French");
    store.setString("appTheme", "sepia");
    store.setString("totalCleaned", "12");
    store.setBool("totalTrackersRemoved", true);
    // Valid JSON that is no valid entry, so the history as a whole is dropped.
    store.setData("historyEntries", QByteArray("[{\"id\":1}]"));
    // The one valid value. It keeps the start from resetting the day count, which would overwrite
    // the wrongly typed cleanedToday and break the comparison at the end.
    store.setString("todayKey", "2026-03-14");
    store.setString("cleanedToday", "7");
    const auto before = store.values();

    const auto state = makeState(germanAustria);
    EXPECT_TRUE(state->autoCleanEnabled());
    EXPECT_FALSE(state->launchAtLoginEnabled());
    EXPECT_EQ(state->ignoredDomainsText(), QString());
    EXPECT_FALSE(state->askBeforeCleaningEnabled());
    EXPECT_EQ(state->userRulesText(), QString());
    EXPECT_FALSE(state->unwrapRedirectsEnabled());
    EXPECT_TRUE(state->telemetryEnabled());
    EXPECT_EQ(state->language(), AppLanguage::german);
    EXPECT_EQ(state->appTheme(), OrvaneTheme::graphite);
    EXPECT_EQ(state->totalCleaned(), 0);
    EXPECT_EQ(state->totalTrackersRemoved(), 0);
    EXPECT_EQ(state->cleanedToday(), 0);
    EXPECT_TRUE(state->historyEntries().isEmpty());
    // What could not be read stays in the store as it was, until the setting concerned is written.
    EXPECT_EQ(store.values(), before);
}

TEST_F(AppStateTest, LanguageTextsThatAreNotRawValuesFallBackToTheLocale) {
    // The stored form is exact: "english" is accepted, "English" and the code "de" are not. Each
    // text is tried with two locales, to show that the fallback follows the locale and is not one
    // fixed language.
    for (const char* text : {"English", "de", "", "french"}) {
        store.setString("language", QString::fromUtf8(text));
        EXPECT_EQ(makeState(germanAustria)->language(), AppLanguage::german) << text;
        EXPECT_EQ(makeState(englishUs)->language(), AppLanguage::english) << text;
    }
}

TEST_F(AppStateTest, DayKeyIsTheDateInTheClocksTimeZone) {
    // 23:30 UTC on the 14th is already the 15th in Berlin.
    const QDateTime lateUtc(QDate(2026, 3, 14), QTime(23, 30), QTimeZone::utc());
    // 23:30 UTC plus one hour is 00:30 on the 15th.
    EXPECT_EQ(dayKey(lateUtc, berlin), QStringLiteral("2026-03-15"));
    EXPECT_EQ(dayKey(lateUtc, QTimeZone::utc()), QStringLiteral("2026-03-14"));
    // Midnight belongs to the day it begins, and the month and day are padded to two digits.
    EXPECT_EQ(dayKey(QDateTime(QDate(2026, 3, 1), QTime(0, 0), berlin), berlin), QStringLiteral("2026-03-01"));

    // The clock is handed a time in UTC but keeps Berlin as its zone. The model must convert with
    // that zone and not take the date out of the time it is given.
    scheduler.setNow(lateUtc);
    // The returned model is dropped at once: constructing it is what writes the day key.
    makeState();
    EXPECT_EQ(stored("todayKey"), PreferenceValue(QStringLiteral("2026-03-15")));
}

TEST_F(AppStateTest, StartOnALaterDayResetsTheDayCount) {
    // The count of 9 belongs to the day before the clock's date, so the start discards it and
    // stores the new day together with a zero.
    store.setString("todayKey", "2026-03-13");
    store.setInteger("cleanedToday", 9);
    const auto state = makeState();
    EXPECT_EQ(state->cleanedToday(), 0);
    EXPECT_EQ(stored("todayKey"), PreferenceValue(QStringLiteral("2026-03-14")));
    EXPECT_EQ(stored("cleanedToday"), PreferenceValue(std::int64_t{0}));
}

TEST_F(AppStateTest, CleanedTodayRollsOverAtLocalMidnightOnlyWithTheNextCleaning) {
    // 23:59 in Berlin is 22:59 UTC: a day key in UTC would not change at 00:01.
    scheduler.setNow(QDateTime(QDate(2026, 3, 14), QTime(23, 59), berlin));
    const auto state = makeState();
    state->record(numberedCleaning(1));
    state->record(numberedCleaning(2));
    EXPECT_EQ(state->cleanedToday(), 2);

    // Moves the clock from 23:59 to 00:01 on the 15th.
    scheduler.advance(Seconds(120));
    EXPECT_EQ(state->cleanedToday(), 2);  // the model does not watch the clock

    // The day is compared before the cleaning is counted, so the old 2 is dropped and this
    // cleaning makes 1. Counting first and resetting afterwards would lose it. The total is not
    // tied to the day and goes from 2 to 3.
    state->record(numberedCleaning(3));
    EXPECT_EQ(state->cleanedToday(), 1);
    EXPECT_EQ(state->totalCleaned(), 3);
    EXPECT_EQ(stored("todayKey"), PreferenceValue(QStringLiteral("2026-03-15")));
    EXPECT_EQ(stored("cleanedToday"), PreferenceValue(std::int64_t{1}));
}

TEST_F(AppStateTest, EveryWriteOfASettingIsStoredEvenWhenUnchanged) {
    const auto state = makeState();
    struct Case {
        const char* key;
        std::function<void()> write;
        PreferenceValue expected;
    };
    // The cases run in order on one model. The first nine write the value that is already in
    // force, the last three a new one. The last text also shows that surrounding blanks and the
    // line end are stored as typed.
    const Case cases[] = {
        {"autoCleanEnabled", [&] { state->setAutoCleanEnabled(true); }, true},
        {"launchAtLoginEnabled", [&] { state->setLaunchAtLoginEnabled(false); }, false},
        {"ignoredDomainsText", [&] { state->setIgnoredDomainsText(QString()); }, QString()},
        {"userRulesText", [&] { state->setUserRulesText(QString()); }, QString()},
        {"unwrapRedirectsEnabled", [&] { state->setUnwrapRedirectsEnabled(false); }, false},
        {"askBeforeCleaningEnabled", [&] { state->setAskBeforeCleaningEnabled(false); }, false},
        {"telemetryEnabled", [&] { state->setTelemetryEnabled(true); }, true},
        {"language", [&] { state->setLanguage(AppLanguage::english); }, QStringLiteral("english")},
        {"appTheme", [&] { state->setAppTheme(OrvaneTheme::graphite); }, QStringLiteral("graphite")},
        {"language", [&] { state->setLanguage(AppLanguage::system); }, QStringLiteral("system")},
        {"appTheme", [&] { state->setAppTheme(OrvaneTheme::light); }, QStringLiteral("light")},
        {"ignoredDomainsText", [&] { state->setIgnoredDomainsText(" A.example \n"); }, QStringLiteral(" A.example \n")},
    };
    for (const Case& c : cases) {
        // Removing the key behind the model's back makes a skipped write visible: a setter that
        // returned early on an equal value would leave the key absent.
        store.removeObject(QString::fromUtf8(c.key));
        c.write();
        EXPECT_EQ(stored(c.key), c.expected) << c.key;
    }
}

TEST_F(AppStateTest, NotificationsFireOnceAfterTheNewValueIsInPlace) {
    const auto state = makeState();
    // Pairs a setter with its signal and with a check that runs while the signal is being
    // delivered.
    struct Case {
        const char* name;
        void (AppState::*signal)();
        std::function<void()> write;
        std::function<bool()> hasNewValue;
    };
    AppState* s = state.get();
    // The cases share one model and each moves its property away from the current value. The
    // lastError case needs no prepared failure: the login items are not installed in this fixture,
    // so writing the switch leaves a message.
    const Case cases[] = {
        {"activeAppTab", &AppState::activeAppTabChanged, [s] { s->setActiveAppTab(AppTab::history); },
         [s] { return s->activeAppTab() == AppTab::history; }},
        {"autoCleanEnabled", &AppState::autoCleanEnabledChanged, [s] { s->setAutoCleanEnabled(false); },
         [s] { return !s->autoCleanEnabled(); }},
        {"launchAtLoginEnabled", &AppState::launchAtLoginEnabledChanged, [s] { s->setLaunchAtLoginEnabled(true); },
         [s] { return s->launchAtLoginEnabled(); }},
        {"ignoredDomainsText", &AppState::ignoredDomainsTextChanged, [s] { s->setIgnoredDomainsText("a.example"); },
         [s] { return s->ignoredHosts() == QSet<QString>{"a.example"}; }},
        {"askBeforeCleaningEnabled", &AppState::askBeforeCleaningEnabledChanged,
         [s] { s->setAskBeforeCleaningEnabled(true); }, [s] { return s->askBeforeCleaningEnabled(); }},
        {"userRulesText", &AppState::userRulesTextChanged, [s] { s->setUserRulesText("sp_csd"); },
         [s] {
             // This reads the parsed rules, not the text. The setter has to parse before it
             // notifies, or a slot that asks for the cleaner's configuration would get the old
             // rules.
             return s->userRules().rules == UserRuleSet{{"", "sp_csd", false}};
         }},
        {"unwrapRedirectsEnabled", &AppState::unwrapRedirectsEnabledChanged,
         [s] { s->setUnwrapRedirectsEnabled(true); }, [s] { return s->cleanerConfiguration().unwrapsRedirects; }},
        {"telemetryEnabled", &AppState::telemetryEnabledChanged, [s] { s->setTelemetryEnabled(false); },
         [s] { return !s->telemetryEnabled(); }},
        {"language", &AppState::languageChanged, [s] { s->setLanguage(AppLanguage::german); },
         [s] { return s->language() == AppLanguage::german; }},
        {"appTheme", &AppState::appThemeChanged, [s] { s->setAppTheme(OrvaneTheme::aurora); },
         [s] { return s->appTheme() == OrvaneTheme::aurora; }},
        {"lastError", &AppState::lastErrorChanged, [s] { s->setLaunchAtLoginEnabled(false); },
         [s] { return s->lastError().has_value(); }},
    };
    for (const Case& c : cases) {
        int calls = 0;
        bool sawNewValue = false;
        // The lambda runs inside the emission, so hasNewValue() sees the model as a real listener
        // would at that moment.
        const auto connection = QObject::connect(s, c.signal, [&] {
            ++calls;
            sawNewValue = c.hasNewValue();
        });
        c.write();
        // The lambda refers to the two locals of this round. Left connected, it would write to
        // them after they are gone when a later case sends the same signal.
        QObject::disconnect(connection);
        EXPECT_EQ(calls, 1) << c.name;
        EXPECT_TRUE(sawNewValue) << c.name;
    }
}

TEST_F(AppStateTest, PropertiesAreReadableThroughTheMetaObject) {
    const auto state = makeState();
    state->setAppTheme(OrvaneTheme::light);
    EXPECT_EQ(state->property("appTheme").value<OrvaneTheme>(), OrvaneTheme::light);
    EXPECT_EQ(state->property("autoCleanEnabled").toBool(), true);
    // setProperty() returns true for a declared, writable property and false when it merely adds a
    // dynamic one. The stored value then shows that the write went through the real setter.
    EXPECT_TRUE(state->setProperty("autoCleanEnabled", false));
    EXPECT_EQ(stored("autoCleanEnabled"), PreferenceValue(false));
    EXPECT_EQ(state->property("totalCleaned").toLongLong(), 0);
}

TEST_F(AppStateTest, IgnoreListSplitsAtEveryLineBreakCharacter) {
    const auto state = makeState();
    // Nine hosts with eight separators between them: line feed, vertical tab, form feed, carriage
    // return, the pair of carriage return and line feed, U+0085, U+2028 and U+2029. The pair must
    // not produce an empty host.
    state->setIgnoredDomainsText(
        QString::fromUtf8("a.example\nb.example\vc.example\fd.example\re.example\r\n"
                          "f.example\u0085g.example\u2028h.example\u2029i.example"));
    EXPECT_EQ(state->ignoredHosts(), (QSet<QString>{"a.example", "b.example", "c.example", "d.example", "e.example",
                                                    "f.example", "g.example", "h.example", "i.example"}));
}

TEST_F(AppStateTest, IgnoreListTrimsLowerCasesAndKeepsFullLinksAsWritten) {
    const auto state = makeState();
    // Blank lines are dropped and the repeated shop.example collapses in the set. A full link is
    // lower-cased like the rest but is not reduced to its host: scheme and path remain in the
    // entry.
    state->setIgnoredDomainsText(
        "  News.EXAMPLE.com \t\n\n   \nshop.example\nhttps://Www.Example.org/path\nshop.example");
    EXPECT_EQ(state->ignoredHosts(),
              (QSet<QString>{"news.example.com", "shop.example", "https://www.example.org/path"}));
    const LinkCleanerConfiguration configuration = state->cleanerConfiguration();
    EXPECT_EQ(configuration.ignoredHosts.count("news.example.com"), 1u);
    // Ignored hosts are added beside the default parameter names and do not replace them.
    EXPECT_EQ(configuration.trackedParameterNames, LinkCleanerConfiguration::defaultTrackedParameterNames());
}

// A user who never touched the rules or the switch cleans as before.
TEST_F(AppStateTest, UntouchedRulesAndSwitchLeaveTheConfigurationAsBefore) {
    store.setString("ignoredDomainsText", "news.example");
    const auto state = makeState();
    EXPECT_EQ(state->userRulesText(), QString());
    EXPECT_FALSE(state->unwrapRedirectsEnabled());
    // Compares the whole configuration with the one built from the defaults and the hosts, so user
    // rules or redirect handling that crept in would show.
    EXPECT_EQ(state->cleanerConfiguration(), LinkCleanerConfiguration::withDefaults({"news.example"}));
    // The defaults are held in memory; starting does not write the two keys.
    EXPECT_FALSE(stored("userRulesText"));
    EXPECT_FALSE(stored("unwrapRedirectsEnabled"));
}

TEST_F(AppStateTest, StoredRulesAreReadAtStartAndTheirValidLinesConfigureTheCleaner) {
    // Seven lines: a rule for all hosts, a comment, a blank line, a rule for one host with a
    // trailing wildcard, and three invalid lines. The sixth ends in a carriage return and a line
    // feed, which count as one line break.
    store.setString("userRulesText", "sp_csd\n# mine\n\nShop.Example: Clever*\nsp csd\n*\r\nhttps://a.example: x");
    store.setBool("unwrapRedirectsEnabled", true);
    const auto state = makeState();

    // The empty host stands for a rule without a host. "Shop.Example: Clever*" is lower-cased, and
    // its star becomes the flag, not part of the name.
    const UserRuleSet rules{{"", "sp_csd", false}, {"shop.example", "clever", true}};
    EXPECT_EQ(state->userRules().rules, rules);
    const std::vector<UserRuleError> errors{{5, "sp csd", UserRuleProblem::SpaceInName},
                                            {6, "*", UserRuleProblem::WildcardAlone},
                                            {7, "https://a.example: x", UserRuleProblem::SchemeOrPath}};
    EXPECT_EQ(state->userRules().errors, errors);

    // The expected configuration holds the two valid rules alone: invalid lines are reported but
    // do not keep the others from taking effect.
    LinkCleanerConfiguration expected = LinkCleanerConfiguration::withDefaults();
    expected.userRules = rules;
    expected.unwrapsRedirects = true;
    EXPECT_EQ(state->cleanerConfiguration(), expected);

    // An edit is read at once; the text stays as typed.
    state->setUserRulesText("amazon.de: tag\n");
    EXPECT_EQ(stored("userRulesText"), PreferenceValue(QStringLiteral("amazon.de: tag\n")));
    // The new text replaces the earlier rules and their errors; nothing is merged.
    EXPECT_EQ(state->cleanerConfiguration().userRules, (UserRuleSet{{"amazon.de", "tag", false}}));
    EXPECT_TRUE(state->userRules().errors.empty());
    state->setUnwrapRedirectsEnabled(false);
    EXPECT_EQ(stored("unwrapRedirectsEnabled"), PreferenceValue(false));
    EXPECT_FALSE(state->cleanerConfiguration().unwrapsRedirects);
}

TEST_F(AppStateTest, SettingWritesTrackTheirEventsOnlyOnRealChanges) {
    const auto state = makeState();
    struct Case {
        const char* what;
        std::function<void()> write;
        QStringList expected;
    };
    // The cases build on each other, so their order matters. The ignore list is judged by its
    // number of non-blank lines: 0 to 1 and 1 to 2 send an added event, an edited line keeps 2 and
    // sends nothing, and a duplicate makes 3 and counts as added. Going from 3 lines to 1 sends a
    // single removed event, although two lines went.
    const Case cases[] = {
        {"auto-clean unchanged", [&] { state->setAutoCleanEnabled(true); }, {}},
        {"auto-clean off", [&] { state->setAutoCleanEnabled(false); }, {"cleaning_disabled"}},
        {"auto-clean on", [&] { state->setAutoCleanEnabled(true); }, {"cleaning_enabled"}},
        {"first domain", [&] { state->setIgnoredDomainsText("a.example"); }, {"ignored_domain_added"}},
        {"second domain after a line separator",
         [&] { state->setIgnoredDomainsText(QString::fromUtf8("a.example\u2028b.example")); },
         {"ignored_domain_added"}},
        {"domain edited in place",
         [&] { state->setIgnoredDomainsText(QString::fromUtf8("a.example\u2028c.example")); },
         {}},
        {"blank line added",
         [&] { state->setIgnoredDomainsText(QString::fromUtf8("a.example\u2028c.example\n  \n")); },
         {}},
        {"duplicate line counts",
         [&] { state->setIgnoredDomainsText("a.example\na.example\nc.example"); },
         {"ignored_domain_added"}},
        {"domain removed", [&] { state->setIgnoredDomainsText("c.example"); }, {"ignored_domain_removed"}},
        {"language changed", [&] { state->setLanguage(AppLanguage::german); }, {"language_changed"}},
        {"language again", [&] { state->setLanguage(AppLanguage::german); }, {}},
        {"theme changed", [&] { state->setAppTheme(OrvaneTheme::ocean); }, {"theme_changed"}},
        {"theme again", [&] { state->setAppTheme(OrvaneTheme::ocean); }, {}},
        {"ask before cleaning", [&] { state->setAskBeforeCleaningEnabled(true); }, {}},
        {"tab", [&] { state->setActiveAppTab(AppTab::cleaning); }, {}},
    };
    for (const Case& c : cases) {
        // Taken before the write, so that mid() below yields the events of this case alone. An
        // empty expectation thus means that the write was not tracked.
        const qsizetype before = telemetry.queuedEvents().size();
        c.write();
        EXPECT_EQ(trackedEvents().mid(before), c.expected) << c.what;
    }
    // The event carries the new value of the setting.
    ASSERT_FALSE(telemetry.queuedEvents().isEmpty());
    // The last event is still the theme change, because the two cases after it that write a
    // setting or a tab send none.
    EXPECT_EQ(telemetry.queuedEvents().last().properties.value("theme"), QStringLiteral("ocean"));
}

TEST_F(AppStateTest, TelemetryOffOrAbsentTracksNothing) {
    auto state = makeState();
    // Switching telemetry off is not tracked either, as the empty queue below shows.
    state->setTelemetryEnabled(false);
    state->setAppTheme(OrvaneTheme::aurora);
    state->record(numberedCleaning(1));
    EXPECT_TRUE(trackedEvents().isEmpty());

    // A null telemetry service is a valid argument, so changing a setting and recording must work
    // without one.
    AppState withoutTelemetry(store, scheduler, clipboard, loginItems, nullptr, englishUs);
    withoutTelemetry.setAppTheme(OrvaneTheme::light);
    withoutTelemetry.record(numberedCleaning(2));
    // The first model stored a total of 1 in the shared store; this one loads it and adds its own
    // cleaning.
    EXPECT_EQ(withoutTelemetry.totalCleaned(), 2);
}

TEST_F(AppStateTest, StartAtLoginOutsideAnInstalledAppKeepsTheToggleAndExplains) {
    struct Case {
        AppLanguage language;
        QLocale system;
        const char* message;
    };
    // macOS speaks of its app bundle; elsewhere the message says what makes it work.
    const bool mac = buildPlatform == Platform::macOS;
    const char* english =
        mac ? "Start at Login works in the bundled app build." : "Start at Login works once Orvane is installed.";
    const char* german = mac ? "Beim Login starten funktioniert im gebündelten App-Build."
                             : "Login-Start geht erst nach der Installation.";
    // The first two cases pair a language with a locale of the other one, so the message has to
    // follow the setting. In the third the setting is "system" and the locale decides.
    const Case cases[] = {
        {AppLanguage::english, germanAustria, english},
        {AppLanguage::german, englishUs, german},
        {AppLanguage::system, germanAustria, german},
    };
    for (const Case& c : cases) {
        // Seeding the store makes the language apply from the start, without a call to the setter.
        store.setString("language", rawValue(c.language));
        const auto state = makeState(c.system);
        state->setLaunchAtLoginEnabled(true);
        // The choice is kept and stored although nothing could be done with it; the message is the
        // sole sign of that.
        EXPECT_TRUE(state->launchAtLoginEnabled());
        EXPECT_EQ(stored("launchAtLoginEnabled"), PreferenceValue(true));
        EXPECT_EQ(state->lastError(), QString::fromUtf8(c.message));
    }
    // Outside an installed application the model does not even try to register.
    EXPECT_EQ(loginItems.registerCalls + loginItems.unregisterCalls, 0);
}

TEST_F(AppStateTest, StartAtLoginRegistersOnEveryWrite) {
    loginItems.installed = true;
    const auto state = makeState();
    state->setLaunchAtLoginEnabled(true);
    // The value is unchanged, but the registration is made again. A setter that skipped equal
    // values would leave a registration lost outside the application without repair.
    state->setLaunchAtLoginEnabled(true);
    EXPECT_EQ(loginItems.registerCalls, 2);
    EXPECT_FALSE(state->lastError());
    state->setLaunchAtLoginEnabled(false);
    EXPECT_EQ(loginItems.unregisterCalls, 1);
    EXPECT_FALSE(state->lastError());
    // Unlike the theme or the language, this switch sends no telemetry event.
    EXPECT_TRUE(trackedEvents().isEmpty());
}

TEST_F(AppStateTest, FailedStartAtLoginKeepsTheChoiceAndShowsTheMessageInTheLanguageInForce) {
    loginItems.installed = true;
    // The application counts as installed, so the call is made and then fails. This is a different
    // path from the one outside an installed application, with a different message.
    loginItems.succeeds = false;
    const auto state = makeState();
    state->setLaunchAtLoginEnabled(true);
    // A failure does not turn the switch back: the model keeps what the user chose, in memory and
    // in the store.
    EXPECT_TRUE(state->launchAtLoginEnabled());
    EXPECT_EQ(stored("launchAtLoginEnabled"), PreferenceValue(true));
    const bool mac = buildPlatform == Platform::macOS;
    EXPECT_EQ(state->lastError(), mac ? QStringLiteral("Start at Login could not be updated in this build.")
                                      : QStringLiteral("Start at Login could not be changed."));

    // Switched between two failures, to show that the second message is made in the language in
    // force at that time.
    state->setLanguage(AppLanguage::german);
    state->setLaunchAtLoginEnabled(false);
    EXPECT_FALSE(state->launchAtLoginEnabled());
    EXPECT_EQ(state->lastError(), mac ? QStringLiteral("Login-Start konnte in diesem Build nicht aktualisiert werden.")
                                      : QStringLiteral("Login-Start ließ sich nicht ändern."));

    loginItems.succeeds = true;
    // The value is already false, yet the write tries again, and this time its success clears the
    // message.
    state->setLaunchAtLoginEnabled(false);
    EXPECT_FALSE(state->lastError());
}

TEST_F(AppStateTest, RecordCountsStoresKeepsHistoryAndTracks) {
    const auto state = makeState();
    state->setLaunchAtLoginEnabled(true);  // leaves a message that the cleaning clears
    ASSERT_TRUE(state->lastError());
    // Moves the clock away from the time of construction, so a time stamp taken too early would
    // not equal scheduler.now() below.
    scheduler.advance(Seconds(1.25));
    // Three parameters are removed and "id" stays, which gives the 3 in the total, in the history
    // entry and in the stored value.
    const LinkCleaningResult result =
        cleaning("https://shop.example/p?utm_source=a&utm_medium=b&fbclid=c&id=7", "https://shop.example/p?id=7",
                 {{"utm_source", "a"}, {"utm_medium", "b"}, {"fbclid", "c"}});

    bool consistent = false;
    // The total's signal must come after the other parts are updated. A view that refreshes on
    // this one signal would otherwise show the new total beside an old history or day count.
    QObject::connect(state.get(), &AppState::totalCleanedChanged, [&] {
        consistent = state->historyEntries().size() == 1 && state->cleanedToday() == 1 && state->lastResult();
    });
    state->record(result);

    EXPECT_TRUE(consistent);
    ASSERT_TRUE(state->lastResult());
    EXPECT_EQ(*state->lastResult(), result);
    EXPECT_EQ(state->lastCleanedAt(), scheduler.now());
    EXPECT_FALSE(state->lastError());
    EXPECT_EQ(state->totalCleaned(), 1);
    EXPECT_EQ(state->totalTrackersRemoved(), 3);
    EXPECT_EQ(state->cleanedToday(), 1);
    EXPECT_EQ(fromEngineText(state->lastResult()->originalText), QString::fromStdString(result.originalText));
    EXPECT_EQ(fromEngineText(state->lastResult()->cleanedText), QString::fromStdString(result.cleanedText));

    ASSERT_EQ(state->historyEntries().size(), 1);
    // A reference into the model's list, valid as long as the history does not change; no cleaning
    // follows in this test.
    const CleanHistoryEntry& entry = state->historyEntries().first();
    EXPECT_EQ(entry.removedCount, 3);
    EXPECT_EQ(entry.removedParameterNames, (QStringList{"utm_source", "utm_medium", "fbclid"}));
    EXPECT_EQ(entry.cleanedAt, scheduler.now());

    EXPECT_EQ(stored("totalCleaned"), PreferenceValue(std::int64_t{1}));
    EXPECT_EQ(stored("totalTrackersRemoved"), PreferenceValue(std::int64_t{3}));
    EXPECT_EQ(stored("cleanedToday"), PreferenceValue(std::int64_t{1}));
    EXPECT_EQ(stored("todayKey"), PreferenceValue(QStringLiteral("2026-03-14")));
    // Decodes the stored bytes and compares them with the entries in memory, so a field lost in
    // the encoding would show.
    EXPECT_EQ(decodeHistory(store.dataValue("historyEntries").value_or(QByteArray())), state->historyEntries());

    // One event in all: the write of the login switch at the top added none.
    ASSERT_EQ(trackedEvents(), QStringList{"link_cleaned"});
    const TelemetryEnvelope& event = telemetry.queuedEvents().first();
    // Counts are sent as ranges, not as numbers: 3 removed parameters fall into "3-5".
    EXPECT_EQ(event.properties.value("removed_parameter_count_bucket"), QStringLiteral("3-5"));
    EXPECT_EQ(event.properties.value("cleaned_count_bucket"), QStringLiteral("1-5"));  // counted before tracking
}

TEST_F(AppStateTest, HistoryKeepsTheThirtyNewestNewestFirst) {
    const auto state = makeState();
    // One more than the limit of 30. The newest, 31, comes first, the oldest, 1, is dropped, and 2
    // becomes the last.
    for (int n = 1; n <= 31; ++n) state->record(numberedCleaning(n));
    EXPECT_EQ(state->totalCleaned(), 31);
    ASSERT_EQ(state->historyEntries().size(), 30);
    EXPECT_EQ(fromEngineText(state->historyEntries().first().cleanedText()),
              QStringLiteral("https://example.com/item/31"));
    EXPECT_EQ(fromEngineText(state->historyEntries().last().cleanedText()),
              QStringLiteral("https://example.com/item/2"));
    // The stored list is cut as well, not just the one in memory.
    EXPECT_EQ(decodeHistory(*store.dataValue("historyEntries"))->size(), 30);
}

TEST_F(AppStateTest, LongerStoredHistoryIsReadWholeAndCutByTheNextCleaning) {
    QList<CleanHistoryEntry> forty;
    // Index 0 takes the place of the newest entry, since the model keeps its history newest first.
    for (int n = 0; n < 40; ++n) forty.append(CleanHistoryEntry::fromResult(numberedCleaning(n), scheduler.now()));
    store.setData("historyEntries", encodeHistory(forty));

    const auto state = makeState();
    // Loading takes all 40 entries; the limit is applied when a cleaning is recorded.
    EXPECT_EQ(state->historyEntries(), forty);
    state->record(numberedCleaning(99));
    ASSERT_EQ(state->historyEntries().size(), 30);
    // The new entry and the first 29 of the stored ones make 30, so the 11 at the end are gone.
    EXPECT_EQ(state->historyEntries().mid(1), forty.mid(0, 29));
}

TEST_F(AppStateTest, UndecodableHistoryStartsEmptyAndStaysStoredUntilTheNextSave) {
    // The array parses as JSON, but its entry lacks fields, and the decoder does not fill them in.
    const QByteArray broken = R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","originalText":"a"}])";
    store.setData("historyEntries", broken);
    const auto state = makeState();
    EXPECT_TRUE(state->historyEntries().isEmpty());
    EXPECT_EQ(store.dataValue("historyEntries"), broken);
    state->record(numberedCleaning(1));
    // The save replaces the unreadable bytes, so one entry is stored and the broken one is gone.
    EXPECT_EQ(decodeHistory(*store.dataValue("historyEntries"))->size(), 1);
}

TEST_F(AppStateTest, ClearingTheHistoryRemovesTheKey) {
    {
        // The block ends the first model before the second one is made below, as quitting the
        // application would.
        const auto state = makeState();
        state->record(numberedCleaning(1));
        int notified = 0;
        QObject::connect(state.get(), &AppState::historyEntriesChanged, [&] { ++notified; });
        state->clearHistory();
        EXPECT_TRUE(state->historyEntries().isEmpty());
        EXPECT_EQ(notified, 1);
        // The key is removed, not set to an empty list.
        EXPECT_FALSE(stored("historyEntries"));
        // The totals are separate from the history and survive its clearing.
        EXPECT_EQ(state->totalCleaned(), 1);
    }
    EXPECT_TRUE(makeState()->historyEntries().isEmpty());
}

TEST_F(AppStateTest, HistoryActionsPutTheEntrysTextBackAsTheApplicationsOwnWrite) {
    const auto state = makeState();
    state->record(numberedCleaning(1));
    state->record(numberedCleaning(2));
    // A copy, not a reference, so it stays valid whatever the model does with its list. The last
    // entry is the older one, item 1.
    const CleanHistoryEntry older = state->historyEntries().last();
    const qsizetype eventsBefore = telemetry.queuedEvents().size();

    // The login items are not installed here, so this write leaves a message, which copying the
    // link then has to clear.
    state->setLaunchAtLoginEnabled(true);
    ASSERT_TRUE(state->lastError());
    state->copyCleanedLink(older);
    EXPECT_EQ(clipboard.plainText(), QStringLiteral("https://example.com/item/1"));
    // Equal counts mean that the latest change of the clipboard was made by the application. That
    // mark tells its own writes apart from a copy by the user.
    EXPECT_EQ(clipboard.lastOwnChangeCount(), clipboard.changeCount());
    EXPECT_FALSE(state->lastError());

    state->setLaunchAtLoginEnabled(true);
    state->restoreOriginalLink(older);
    EXPECT_EQ(clipboard.plainText(), QStringLiteral("https://example.com/item/1?utm_source=news"));
    EXPECT_EQ(clipboard.lastOwnChangeCount(), clipboard.changeCount());
    EXPECT_FALSE(state->lastError());

    // Putting a text back is no cleaning: it adds nothing to the totals, the history or the
    // telemetry queue.
    EXPECT_EQ(state->totalCleaned(), 2);
    EXPECT_EQ(state->historyEntries().size(), 2);
    EXPECT_EQ(telemetry.queuedEvents().size(), eventsBefore);
}

TEST_F(AppStateTest, AStoreThatCannotWriteIsShownUntilItWritesAgainWhateverElseHappens) {
    const auto state = makeState();
    // The folder lies in the home folder, which the message shortens to "~".
    const QString folder = QDir::homePath() + "/.config/Orvane/Orvane";
    const QString english = "Orvane cannot save its settings in ~/.config/Orvane/Orvane.";
    const QString german = "Orvane kann seine Einstellungen nicht in ~/.config/Orvane/Orvane speichern.";

    state->setStoreWriteFailure(folder);
    EXPECT_EQ(state->lastError(), english);
    // A cleaning, a history action and a start-at-login success clear other messages, not this one.
    state->record(numberedCleaning(1));
    EXPECT_EQ(state->lastError(), english);
    state->copyCleanedLink(state->historyEntries().first());
    EXPECT_EQ(state->lastError(), english);
    loginItems.installed = true;
    state->setLaunchAtLoginEnabled(true);
    EXPECT_EQ(state->lastError(), english);
    // The message of the store follows a change of language at once, without a new report of the
    // failure.
    state->setLanguage(AppLanguage::german);
    EXPECT_EQ(state->lastError(), german);

    // A message of its own takes the footer; the store's comes back after it.
    loginItems.succeeds = false;
    // The failed login change sets a second message beside the store's. Both exist from here on,
    // and the login one is shown.
    state->setLaunchAtLoginEnabled(false);
    ASSERT_NE(state->lastError(), german);
    state->setStoreWriteFailure(std::nullopt);
    EXPECT_TRUE(state->lastError()) << "written again, the other message stays";
    // The store fails again while the login message is showing. The success of the next login
    // write removes that message, and the store's appears.
    state->setStoreWriteFailure(folder);
    loginItems.succeeds = true;
    state->setLaunchAtLoginEnabled(false);
    EXPECT_EQ(state->lastError(), german);

    state->setStoreWriteFailure(std::nullopt);
    EXPECT_FALSE(state->lastError());
    // Once the store has recovered, a later cleaning must not bring the old message back.
    state->record(numberedCleaning(2));
    EXPECT_FALSE(state->lastError());
}

TEST_F(AppStateTest, AddIgnoredHostDoesNothingBeforeTheFirstCleaning) {
    const auto state = makeState();
    // There is no last result to take a host from, so neither the text nor the stored key may
    // change.
    state->addIgnoredHostFromLastResult();
    EXPECT_EQ(state->ignoredDomainsText(), QString());
    EXPECT_FALSE(stored("ignoredDomainsText"));
}

TEST_F(AppStateTest, AddIgnoredHostAppendsTheFirstHostInLowerCaseOnce) {
    const auto state = makeState();
    state->setIgnoredDomainsText("example.com");
    // Two links, of which the first counts. Its host is taken without the port 8443 and in lower
    // case, giving "shop.example.com".
    state->record(cleaning("see https://Shop.Example.com:8443/p?utm_source=x and https://other.example/",
                           "see https://Shop.Example.com:8443/p and https://other.example/", {{"utm_source", "x"}}));
    const qsizetype eventsBefore = telemetry.queuedEvents().size();

    state->addIgnoredHostFromLastResult();
    // An ignore line for the parent domain does not stop the subdomain.
    EXPECT_EQ(state->ignoredDomainsText(), QStringLiteral("example.com\nshop.example.com"));
    EXPECT_EQ(stored("ignoredDomainsText"), PreferenceValue(QStringLiteral("example.com\nshop.example.com")));
    EXPECT_EQ(trackedEvents().mid(eventsBefore), QStringList{"ignored_domain_added"});

    // The host is in the list by now, so the second call changes no text and sends no further
    // event.
    state->addIgnoredHostFromLastResult();
    EXPECT_EQ(state->ignoredDomainsText(), QStringLiteral("example.com\nshop.example.com"));
    EXPECT_EQ(telemetry.queuedEvents().size(), eventsBefore + 1);
}

TEST_F(AppStateTest, AddIgnoredHostSeparatorDependsOnTheTrimmedText) {
    struct Case {
        QString before;
        QString after;
    };
    // The text is trimmed to decide whether a line break is needed, but it is extended untrimmed.
    // Blanks alone count as empty and get no break. "a.example" followed by a line end gets
    // another one, and the blank line this leaves is skipped when the list is read.
    const Case cases[] = {
        {"", "www.example.org"},
        {"  \n ", "  \n www.example.org"},
        {"a.example\n", "a.example\n\nwww.example.org"},
        {"a.example", "a.example\nwww.example.org"},
    };
    for (const Case& c : cases) {
        const auto state = makeState();
        state->setIgnoredDomainsText(c.before);
        state->record(cleaning("mail me@mail.example or visit www.Example.org/?utm_campaign=z",
                               "mail me@mail.example or visit www.Example.org/", {{"utm_campaign", "z"}}));
        state->addIgnoredHostFromLastResult();
        EXPECT_EQ(state->ignoredDomainsText(), c.after) << c.before.toStdString();
        EXPECT_TRUE(state->ignoredHosts().contains("www.example.org"));
    }
}

TEST_F(AppStateTest, AddIgnoredHostWithoutAWebLinkDoesNothing) {
    const auto state = makeState();
    // The sole candidate is a mail address, whose domain is not taken for a host. The removed item
    // has a name without a value, which nullopt expresses.
    state->record(cleaning("write to someone@example.com", "write to someone@example.com ", {{"x", std::nullopt}}));
    state->addIgnoredHostFromLastResult();
    EXPECT_EQ(state->ignoredDomainsText(), QString());
}

// The same model over the real file store, across a restart.
TEST(AppStateFileStoreTest, ANewModelOverTheSameFileSeesEverything) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("preferences.json");
    // The milliseconds are there to show that the time of an entry survives the file in full. The
    // later step of 0.007 seconds moves 321 to 328.
    VirtualScheduler scheduler(QDateTime(QDate(2026, 3, 14), QTime(22, 15, 7, 321), berlin), berlin);
    MemoryClipboard clipboard;
    MemoryLoginItems loginItems;

    QList<CleanHistoryEntry> history;
    {
        // The store is declared before the model and so is destroyed after it, which the model
        // needs while it is still using the store.
        JsonFilePreferencesStore store(path);
        AppState state(store, scheduler, clipboard, loginItems, nullptr, englishUs);
        state.setAutoCleanEnabled(false);
        state.setLaunchAtLoginEnabled(true);
        state.setIgnoredDomainsText("a.example\r\nB.example");
        state.setAskBeforeCleaningEnabled(true);
        state.setTelemetryEnabled(false);
        state.setLanguage(AppLanguage::system);
        state.setAppTheme(OrvaneTheme::aurora);
        state.record(cleaning("https://a.example/x?utm_source=1&gclid=2", "https://a.example/x",
                              {{"utm_source", "1"}, {"gclid", "2"}}));
        scheduler.advance(Seconds(0.007));
        // Quotation marks and a non-ASCII letter have to come back unchanged from the JSON text.
        // With two parameters removed before and one here, the total is 3.
        state.record(
            cleaning("Zitat: \"https://b.example/ü?fbclid=3\"", "Zitat: \"https://b.example/ü\"", {{"fbclid", "3"}}));
        history = state.historyEntries();
        EXPECT_TRUE(store.flush());
    }
    ASSERT_TRUE(QFile::exists(path));

    JsonFilePreferencesStore store(path);
    // Opened with another locale on purpose: the stored "system" must stay, and not be replaced by
    // German.
    AppState state(store, scheduler, clipboard, loginItems, nullptr, germanAustria);
    EXPECT_FALSE(state.autoCleanEnabled());
    EXPECT_TRUE(state.launchAtLoginEnabled());
    EXPECT_EQ(state.ignoredDomainsText(), QStringLiteral("a.example\r\nB.example"));
    EXPECT_EQ(state.ignoredHosts(), (QSet<QString>{"a.example", "b.example"}));
    EXPECT_TRUE(state.askBeforeCleaningEnabled());
    EXPECT_FALSE(state.telemetryEnabled());
    EXPECT_EQ(state.language(), AppLanguage::system);
    EXPECT_EQ(state.appTheme(), OrvaneTheme::aurora);
    EXPECT_EQ(state.totalCleaned(), 2);
    EXPECT_EQ(state.totalTrackersRemoved(), 3);
    EXPECT_EQ(state.cleanedToday(), 2);
    EXPECT_EQ(state.historyEntries(), history);  // every field, the time to the millisecond
    // The newest entry was made after the last step of the clock, which has not moved since.
    EXPECT_EQ(state.historyEntries().first().cleanedAt, scheduler.now());
    // The switch is loaded as on, but a start does not register again.
    EXPECT_EQ(loginItems.registerCalls, 0);

    // A start after midnight in Berlin begins a new day, on disk as well.
    state.clearHistory();
    // The next store reads the same file while this one is still open, so the clearing has to be
    // on the disk first.
    ASSERT_TRUE(store.flush());
    // From 22:15 two hours lead to 00:15 on the 15th, a new day in Berlin.
    scheduler.advance(Seconds(2 * 3600));
    JsonFilePreferencesStore nextDay(path);
    AppState later(nextDay, scheduler, clipboard, loginItems, nullptr, englishUs);
    EXPECT_EQ(later.cleanedToday(), 0);
    EXPECT_TRUE(later.historyEntries().isEmpty());
    ASSERT_TRUE(nextDay.flush());
    // A third store reads the file afresh, which proves that the new day key was written and is
    // not just held by nextDay.
    EXPECT_EQ(JsonFilePreferencesStore(path).stringValue("todayKey"), QStringLiteral("2026-03-15"));
    EXPECT_EQ(later.totalCleaned(), 2);
}

// Through the real store: what it reports reaches the footer.
TEST(AppStateFileStoreTest, AFolderThatCannotBeWrittenIsShownAndClearedWhenWritingWorksAgain) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString folder = home.filePath("config/Orvane");
    // A plain file takes the place of the parent folder, so the store's folder cannot be created.
    // This fails for every user, where a folder without write permission would still let an
    // administrator write.
    tests::writeFile(home.filePath("config"), "a file where the folder belongs");
    VirtualScheduler scheduler(QDateTime(QDate(2026, 3, 14), QTime(9, 0), berlin), berlin);
    MemoryClipboard clipboard;
    MemoryLoginItems loginItems;
    JsonFilePreferencesStore store(folder + "/preferences.json");
    AppState state(store, scheduler, clipboard, loginItems, nullptr, englishUs);

    state.record(numberedCleaning(1));
    EXPECT_FALSE(store.flush());
    // The store's report reaches the model through the event loop, so without this call the
    // message would not be there yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(state.lastError(), "Orvane cannot save its settings in " + folder + ".");
    EXPECT_EQ(state.totalCleaned(), 1) << "counted in memory all the same";

    ASSERT_TRUE(QFile::remove(home.filePath("config")));
    // The cleaning gives the store something new to write; the folder can now be created.
    state.record(numberedCleaning(2));
    EXPECT_TRUE(store.flush());
    QCoreApplication::processEvents();
    EXPECT_FALSE(state.lastError());
    // The file holds 2, so the first cleaning, whose own write had failed, was kept in memory and
    // saved with the second.
    EXPECT_EQ(JsonFilePreferencesStore(folder + "/preferences.json").integerValue("totalCleaned"), 2);
}

// One malformed value in a hand-edited file costs that value only.
TEST(AppStateFileStoreTest, AMalformedValueCostsOnlyThatSetting) {
    QTemporaryDir folder;
    const QString path = folder.filePath("preferences.json");
    VirtualScheduler scheduler(QDateTime(QDate(2026, 3, 14), QTime(9, 0), berlin), berlin);
    MemoryClipboard clipboard;
    MemoryLoginItems loginItems;
    QList<CleanHistoryEntry> history;
    {
        // The block has no flush(): the file read after it depends on the store writing what is
        // pending when it is destroyed.
        JsonFilePreferencesStore store(path);
        AppState state(store, scheduler, clipboard, loginItems, nullptr, englishUs);
        state.setAppTheme(OrvaneTheme::ocean);
        state.setAskBeforeCleaningEnabled(true);
        state.record(numberedCleaning(1));
        history = state.historyEntries();
    }
    QJsonObject document = QJsonDocument::fromJson(tests::readFile(path)).object();
    // Two kinds of damage: a text where a switch belongs, and a value whose outer form is right
    // but whose content is not a truth value. The unknown key must not disturb the others.
    document.insert("launchAtLoginEnabled", "yes please");
    document.insert("autoCleanEnabled", QJsonObject{{"bool", "no"}});
    document.insert("unknownKey", QJsonObject{{"weird", QJsonArray{1, 2}}});
    tests::writeFile(path, QJsonDocument(document).toJson());

    JsonFilePreferencesStore store(path);
    AppState state(store, scheduler, clipboard, loginItems, nullptr, englishUs);
    // The two damaged switches take their defaults, off and on. For both that is the opposite of a
    // single fallback value, so each default is checked by itself.
    EXPECT_FALSE(state.launchAtLoginEnabled());
    EXPECT_TRUE(state.autoCleanEnabled());
    EXPECT_EQ(state.appTheme(), OrvaneTheme::ocean);
    EXPECT_TRUE(state.askBeforeCleaningEnabled());
    EXPECT_EQ(state.totalCleaned(), 1);
    EXPECT_EQ(state.historyEntries(), history);
}

// Entries of a large history are written once: a later cleaning writes its
// own entry and a small document, not the history again.
TEST(AppStateFileStoreTest, ACleaningWritesItsEntryNotTheWholeHistory) {
    QTemporaryDir folder;
    const QString path = folder.filePath("preferences.json");
    VirtualScheduler scheduler(QDateTime(QDate(2026, 3, 14), QTime(9, 0), berlin), berlin);
    MemoryClipboard clipboard;
    MemoryLoginItems loginItems;
    // 100 KiB of text per link, enough for the store to put an entry in a piece file of its own,
    // unlike the short entry recorded later.
    const std::string prose(100 * 1024, 'p');
    const auto largeCleaning = [&](int n) {
        const std::string text = prose + " https://example.com/" + std::to_string(n) + "?utm_source=x";
        return cleaning(text, prose + " https://example.com/" + std::to_string(n), {{"utm_source", "x"}});
    };

    JsonFilePreferencesStore store(path);
    {
        AppState state(store, scheduler, clipboard, loginItems, nullptr, englishUs);
        // Fills the history up to its limit, so a cleaning after this also drops an old entry.
        for (int n = 0; n < AppState::historyLimit; ++n) state.record(largeCleaning(n));
        ASSERT_TRUE(store.flush());
        // However the entries are spread over files, reading the key gives the same bytes as
        // encoding the list in one go.
        EXPECT_EQ(store.dataValue("historyEntries"), encodeHistory(state.historyEntries()));

        // A copy of the counters, taken after the flush. The checks below measure the difference
        // to it.
        const auto before = store.writeCounts();
        state.record(numberedCleaning(1));
        ASSERT_TRUE(store.flush());
        // The short entry stays inside the document, so no piece file is added.
        EXPECT_EQ(store.writeCounts().pieceFiles, before.pieceFiles);
        EXPECT_LT(store.writeCounts().bytes - before.bytes, 16u * 1024) << "a small document";

        state.record(largeCleaning(99));
        ASSERT_TRUE(store.flush());
        EXPECT_EQ(store.writeCounts().pieceFiles, before.pieceFiles + 1);
        // Still measured from the first copy of the counters, so the small write above is
        // included. Three times 100 KiB leaves room for the original and the cleaned text of the
        // new entry, but not for a second entry of that size.
        EXPECT_LT(store.writeCounts().bytes - before.bytes, 3u * 100 * 1024) << "the new entry and two documents";
    }

    // A new start takes the stored pieces as the entries' encoded forms.
    JsonFilePreferencesStore reopened(path);
    AppState state(reopened, scheduler, clipboard, loginItems, nullptr, englishUs);
    // The spy is attached before the event loop runs, so the signal that ends the background
    // reading cannot be missed.
    QSignalSpy loaded(&state, &AppState::historyEntriesChanged);
    ASSERT_TRUE(state.isReadingStoredHistory());
    ASSERT_TRUE(loaded.wait(10000));
    ASSERT_EQ(state.historyEntries().size(), AppState::historyLimit);
    const auto before = reopened.writeCounts();
    // Saving now must reuse the pieces that were read. If the model encoded the old entries anew
    // as unknown data, the count of piece files would grow.
    state.record(numberedCleaning(2));
    ASSERT_TRUE(reopened.flush());
    EXPECT_EQ(reopened.writeCounts().pieceFiles, before.pieceFiles);
    EXPECT_EQ(reopened.dataValue("historyEntries"), encodeHistory(state.historyEntries()));
}

// With a stored history of a huge copy, the model offers its state at once,
// before that entry's piece has been read from the disk; the entry follows.
// A piece found damaged then leaves the history empty and the rest as stored.
TEST(AppStateFileStoreTest, AStartWithAHugeStoredHistoryDoesNotWaitForIt) {
    VirtualScheduler scheduler(QDateTime(QDate(2026, 3, 14), QTime(9, 0), berlin), berlin);
    MemoryClipboard clipboard;
    MemoryLoginItems loginItems;
    std::string huge;
    // Repeats a text with quotation marks, a backslash, a tab, a line feed, a control character
    // and characters of two, three and four bytes, so the escaping is tested at full size. It
    // grows until it reaches the size of a huge piece.
    while (huge.size() < std::size_t(JsonFilePreferencesStore::hugePieceSize))
        huge += "path/to/file \"q\" \\ \t\n \xC3\xA4 \xE2\x82\xAC \xF0\x9F\x98\x80 \x01 ";
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "whole");
        QTemporaryDir folder;
        const QString path = folder.filePath("preferences.json");
        QList<CleanHistoryEntry> stored;
        {
            JsonFilePreferencesStore store(path);
            AppState state(store, scheduler, clipboard, loginItems, nullptr, englishUs);
            state.setAppTheme(OrvaneTheme::ocean);
            state.record(cleaning("https://x.example/?utm_source=x " + huge, "https://x.example/ " + huge,
                                  {{"utm_source", "x"}}));
            // Kept for the comparison below; the end of the block then closes the model and the
            // store.
            stored = state.historyEntries();
        }
        if (damaged) {
            const QStringList files = QDir(path + ".data").entryList(QDir::Files);
            // The large entry is expected in one piece file, which makes it clear which file is to
            // be damaged.
            ASSERT_EQ(files.size(), 1);
            QFile file(path + ".data/" + files.first());
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            // Overwrites a byte in the middle, so the length stays the same and the damage cannot
            // be noticed from the file's size.
            file.seek(file.size() / 2);
            file.write("x");
        }

        JsonFilePreferencesStore store(path);
        AppState state(store, scheduler, clipboard, loginItems, nullptr, englishUs);
        // No event loop has run since the construction, so the result of the reading cannot have
        // arrived: the theme and the total are there, the history is still empty.
        EXPECT_TRUE(state.isReadingStoredHistory());
        EXPECT_EQ(state.appTheme(), OrvaneTheme::ocean);
        EXPECT_EQ(state.totalCleaned(), 1);
        EXPECT_TRUE(state.historyEntries().isEmpty());
        QSignalSpy loaded(&state, &AppState::historyEntriesChanged);
        // The signal also comes when the piece is damaged, as the end of the reading, so both
        // rounds can wait for it.
        ASSERT_TRUE(loaded.wait(10000));
        EXPECT_EQ(state.historyEntries(), damaged ? QList<CleanHistoryEntry>() : stored);
        EXPECT_EQ(state.totalCleaned(), 1);
        if (!damaged) EXPECT_EQ(state.historyEntries().first().originalText(), stored.first().originalText());
    }
}

// However the stored bytes are cut into pieces, the history reads as the whole
// text would: all or nothing.
TEST(AppStateFileStoreTest, StoredPiecesReadAsTheirJoinedText) {
    QTemporaryDir folder;
    VirtualScheduler scheduler;
    MemoryClipboard clipboard;
    MemoryLoginItems loginItems;
    const CleanHistoryEntry a = CleanHistoryEntry::fromResult(numberedCleaning(1), scheduler.now());
    const CleanHistoryEntry b = CleanHistoryEntry::fromResult(numberedCleaning(2), scheduler.now());
    // The exact bytes of each entry, so that the cases can join and cut them at chosen places.
    const QByteArray ea = encodeHistoryEntry(a), eb = encodeHistoryEntry(b);
    const auto piece = [](const QByteArray& bytes) { return std::make_shared<const DataPiece>(bytes); };
    struct Case {
        const char* name;
        DataPieces pieces;
        QList<CleanHistoryEntry> expected;
    };
    // The first three cases join to the same valid list, although the third has pieces that are no
    // JSON by themselves. In the fourth a single bad entry empties the whole result. In the last a
    // comma lies between the two halves of an entry, so the joined text is invalid and must not be
    // mended by putting the halves together.
    const Case cases[] = {
        {"one piece per entry", {piece("["), piece(ea), piece(","), piece(eb), piece("]")}, {a, b}},
        {"two entries in one piece", {piece("["), piece(ea + "," + eb), piece("]")}, {a, b}},
        {"cut anywhere", {piece("[" + ea.left(5)), piece(ea.mid(5) + ","), piece(eb + "]")}, {a, b}},
        {"one bad entry", {piece("["), piece(ea), piece(","), piece(R"({"id":1})"), piece("]")}, {}},
        {"an entry cut in two", {piece("["), piece(ea.left(5)), piece(","), piece(ea.mid(5)), piece("]")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a file of its own, so no pieces are left over from the one before.
        JsonFilePreferencesStore store(folder.filePath(QString::fromUtf8(c.name)));
        store.setDataPieces("historyEntries", c.pieces);
        AppState state(store, scheduler, clipboard, loginItems, nullptr, englishUs);
        // Read without waiting: a history this small is there as soon as the model is constructed.
        EXPECT_EQ(state.historyEntries(), c.expected);
    }
}

// A large stored history is read in the background; the application works meanwhile.
TEST(AppStateFileStoreTest, ALargeHistoryIsReadWhileTheModelWorks) {
    QTemporaryDir folder;
    const QString path = folder.filePath("preferences.json");
    VirtualScheduler scheduler(QDateTime(QDate(2026, 3, 14), QTime(9, 0), berlin), berlin);
    MemoryClipboard clipboard;
    MemoryLoginItems loginItems;
    // The text alone has the size from which the history is read in the background, so the stored
    // list, which holds it more than once, is above that limit.
    const std::string large(AppState::historyReadInBackgroundFrom, 'l');
    QList<CleanHistoryEntry> stored;
    {
        JsonFilePreferencesStore store(path);
        AppState state(store, scheduler, clipboard, loginItems, nullptr, englishUs);
        state.record(cleaning(large + "?utm_source=x", large, {{"utm_source", "x"}}));
        state.record(numberedCleaning(1));
        stored = state.historyEntries();
    }

    {
        // A cleaning before the history is in comes first, and both are saved.
        JsonFilePreferencesStore store(path);
        AppState state(store, scheduler, clipboard, loginItems, nullptr, englishUs);
        EXPECT_TRUE(state.isReadingStoredHistory());
        EXPECT_TRUE(state.historyEntries().isEmpty());
        // The spy also sees the signal of the cleaning that follows, but wait() asks for a further
        // emission after it is called, so it does wait for the stored history.
        QSignalSpy loaded(&state, &AppState::historyEntriesChanged);
        state.record(numberedCleaning(2));
        EXPECT_EQ(state.historyEntries().size(), 1);
        ASSERT_TRUE(loaded.wait(10000));
        EXPECT_FALSE(state.isReadingStoredHistory());
        // The early cleaning and the two stored entries. The stored ones are appended behind it
        // and do not replace it.
        ASSERT_EQ(state.historyEntries().size(), 3);
        EXPECT_EQ(state.historyEntries().mid(1), stored);
        // Index 2 is the oldest entry, the large one, so its text has been read in full.
        state.restoreOriginalLink(state.historyEntries()[2]);
        EXPECT_EQ(clipboard.plainText(), QString::fromStdString(large + "?utm_source=x"));
        // Now three entries. The next start must find the merged list and not the one from before.
        stored = state.historyEntries();
    }
    {
        JsonFilePreferencesStore store(path);
        AppState state(store, scheduler, clipboard, loginItems, nullptr, englishUs);
        QSignalSpy loaded(&state, &AppState::historyEntriesChanged);
        ASSERT_TRUE(loaded.wait(10000));
        EXPECT_EQ(state.historyEntries(), stored);

        // Cleared before it is in: it stays cleared.
        JsonFilePreferencesStore again(folder.filePath("other.json"));
        // Written as one block of bytes, not in pieces; at this size it is read in the background
        // all the same.
        again.setData("historyEntries", encodeHistory(stored));
        AppState cleared(again, scheduler, clipboard, loginItems, nullptr, englishUs);
        ASSERT_TRUE(cleared.isReadingStoredHistory());
        cleared.clearHistory();
        // Attached after the clearing, so the signal of clearHistory() itself is not counted.
        QSignalSpy changed(&cleared, &AppState::historyEntriesChanged);
        QThreadPool::globalInstance()->waitForDone();  // the reading is over
        // Delivers what the finished reading may have posted. Without this the checks would run
        // before a late result could arrive and would prove nothing.
        QCoreApplication::processEvents();
        EXPECT_EQ(changed.count(), 0);
        EXPECT_TRUE(cleared.historyEntries().isEmpty());
        // The late result must not write the history back either, or it would return at the next
        // start.
        EXPECT_FALSE(again.object("historyEntries"));
    }
}
