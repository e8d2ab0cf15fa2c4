// The settings view model: every control writes the model (and so the
// store) at once, the tab follows the model's active tab both ways, "Clear
// History" removes the stored history and keeps the counters, every text
// follows the language, and the update button follows the update controller.
#include "SettingsViewFixture.h"

#include "StatusBarController.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::tests;

namespace {

// Without a window: the view model over the fixture's model.
struct ViewModel : SettingsViewFixture {
    using SettingsViewFixture::SettingsViewFixture;
    // Built after the fixture's base part and destroyed before it, so the model and update
    // controller it is given outlive it. The inherited constructors still run this initializer,
    // which lets a test ask for an updater.
    SettingsViewModel model{appState, updateController};
};

}  // namespace

// Sets everything through the view model, then reads the app state and the store with no scheduler
// step in between, so a write put off to a timer would fail here.
TEST(SettingsViewModel, EachControlWritesTheModelAndTheStoreAtOnce) {
    ViewModel f;
    f.model.setAutoCleanEnabled(false);
    f.model.setAskBeforeCleaningEnabled(true);
    f.model.setLaunchAtLoginEnabled(true);
    f.model.setTelemetryEnabled(false);
    // Positions in the pickers: languages are System, English, German (0 to 2), themes are Aurora,
    // Ocean, Light, Graphite (0 to 3).
    f.model.setLanguageIndex(0);
    f.model.setThemeIndex(1);
    f.model.setIgnoredDomainsText(QStringLiteral("example.org\nnews.example.com"));

    EXPECT_FALSE(f.appState.autoCleanEnabled());
    EXPECT_TRUE(f.appState.askBeforeCleaningEnabled());
    EXPECT_TRUE(f.appState.launchAtLoginEnabled());
    EXPECT_FALSE(f.appState.telemetryEnabled());
    EXPECT_EQ(f.appState.language(), AppLanguage::system);
    EXPECT_EQ(f.appState.appTheme(), OrvaneTheme::ocean);
    EXPECT_EQ(f.appState.ignoredHosts(), (QSet<QString>{"example.org", "news.example.com"}));

    EXPECT_EQ(f.store.valueOf<bool>("autoCleanEnabled"), false);
    EXPECT_EQ(f.store.valueOf<bool>("askBeforeCleaningEnabled"), true);
    EXPECT_EQ(f.store.valueOf<bool>("launchAtLoginEnabled"), true);
    EXPECT_EQ(f.store.valueOf<bool>("telemetryEnabled"), false);
    // Choices are stored by name, not by position, so the order of the segments can change without
    // changing what a saved setting means.
    EXPECT_EQ(f.store.valueOf<QString>("language"), "system");
    EXPECT_EQ(f.store.valueOf<QString>("appTheme"), "ocean");
    // The store keeps the text as typed, while the set of hosts checked above is derived from it.
    EXPECT_EQ(f.store.valueOf<QString>("ignoredDomainsText"), "example.org\nnews.example.com");

    // The pickers ignore indexes outside their segments.
    f.model.setLanguageIndex(3);
    // With three languages, 3 is the first index past the end; -1 is Qt's usual index for no
    // selection. Both must leave the earlier choice standing.
    f.model.setThemeIndex(-1);
    EXPECT_EQ(f.model.languageIndex(), 0);
    EXPECT_EQ(f.model.themeIndex(), 1);

    // A change made elsewhere (the tray menu) reaches the view.
    QSignalSpy autoClean(&f.model, &SettingsViewModel::autoCleanEnabledChanged);
    // Goes past the view model on purpose: the change has to come back as exactly one signal, or
    // the switch in the view would show the old state.
    f.appState.setAutoCleanEnabled(true);
    EXPECT_EQ(autoClean.count(), 1);
    EXPECT_TRUE(f.model.autoCleanEnabled());
}

TEST(SettingsViewModel, TheRulesEditorWritesItsKeyAndListsTheLinesThatAreNotRules) {
    ViewModel f;
    QSignalSpy errors(&f.model, &SettingsViewModel::userRuleErrorsChanged);
    f.model.setUserRulesText(QStringLiteral("sp_csd\nshop.example:\n# note\nhttps://shop.example/x: tag"));
    // Lines that are not rules are stored too, so nothing the user typed is lost while it is being
    // corrected.
    EXPECT_EQ(f.store.valueOf<QString>("userRulesText"), "sp_csd\nshop.example:\n# note\nhttps://shop.example/x: tag");
    // Bad lines do not hold back the good one. The rule names no domain, so its first field is
    // empty.
    EXPECT_EQ(f.appState.cleanerConfiguration().userRules, (UserRuleSet{{"", "sp_csd", false}}));
    EXPECT_EQ(errors.count(), 1);
    EXPECT_EQ(
        f.model.userRuleErrors(),
        (QStringList{"Line 2 (shop.example:): no parameter name after the domain",
                     "Line 4 (https://shop.example/x: tag): the domain alone, without https:// and without a path"}));
    // The reasons follow the language.
    f.appState.setLanguage(AppLanguage::german);
    // The problems are the same, but their wording is not: without a second signal the view would
    // keep the English reasons.
    EXPECT_EQ(errors.count(), 2);
    EXPECT_EQ(f.model.userRuleErrors().first(), "Zeile 2 (shop.example:): kein Parametername nach der Domain");

    f.model.setUnwrapRedirectsEnabled(true);
    EXPECT_EQ(f.store.valueOf<bool>("unwrapRedirectsEnabled"), true);
    EXPECT_TRUE(f.appState.cleanerConfiguration().unwrapsRedirects);
}

TEST(SettingsViewModel, EveryRuleProblemHasItsOwnReasonInBothLanguagesAndALongListIsCut) {
    QSet<QString> seen;
    // Relies on InvalidText being the last problem and on the values running without gaps from 0;
    // a problem added after it would not be tested.
    for (int i = 0; i <= int(UserRuleProblem::InvalidText); ++i) {
        for (const AppLanguage language : {AppLanguage::english, AppLanguage::german}) {
            const QString text = userRuleProblemText(UserRuleProblem(i), LocalizedStrings(language));
            EXPECT_FALSE(text.isEmpty()) << i;
            // The set spans both languages, so a German reason left in English fails just like two
            // problems sharing one reason.
            EXPECT_FALSE(seen.contains(text)) << qPrintable(text);
            seen << text;
        }
    }
    std::vector<UserRuleError> errors;
    for (std::size_t line = 1; line <= 8; ++line)
        errors.push_back({line, std::string(60, 'x') + " y", UserRuleProblem::SpaceInName});
    const QStringList texts = userRuleErrorTexts(errors, LocalizedStrings(AppLanguage::english));
    // By default five errors are listed and a last line sums up the rest: 8 errors give 5 + 1 = 6
    // texts, and 8 - 5 = 3 are "more". The quoted line, 62 characters long, is cut to 31 and an
    // ellipsis.
    ASSERT_EQ(texts.size(), 6);
    EXPECT_EQ(texts.first(),
              "Line 1 (" + QString(31, 'x') + QChar(0x2026) + "): a name holds no spaces (one rule per line)");
    EXPECT_EQ(texts.last(), "and 3 more lines");
    // With a limit of 7 a single line is left over, which checks the singular form.
    EXPECT_EQ(userRuleErrorTexts(errors, LocalizedStrings(AppLanguage::german), 7).last(), "und 1 weitere Zeile");
}

TEST(SettingsViewModel, TheTabFollowsTheActiveTabBothWays) {
    ViewModel f;
    EXPECT_EQ(f.model.currentTab(), 0);
    QSignalSpy changed(&f.model, &SettingsViewModel::currentTabChanged);
    f.appState.setActiveAppTab(AppTab::history);
    // Tabs are numbered general 0, cleaning 1, history 2.
    EXPECT_EQ(f.model.currentTab(), 2);
    EXPECT_EQ(changed.count(), 1);

    f.model.setCurrentTab(1);
    EXPECT_EQ(f.appState.activeAppTab(), AppTab::cleaning);
    // The tab bar echoing the tab it was given, or an index it does not
    // have, changes nothing.
    const qsizetype before = changed.count();
    // An echo must stay silent: if it raised the signal again, the view and the model could keep
    // answering each other. The count is compared with the one taken just before, since the real
    // change above may have signalled.
    f.model.setCurrentTab(1);
    f.model.setCurrentTab(3);
    f.model.setCurrentTab(-1);
    EXPECT_EQ(changed.count(), before);
    EXPECT_EQ(f.appState.activeAppTab(), AppTab::cleaning);
}

TEST(SettingsViewModel, ClearHistoryRemovesTheStoredKeyAndKeepsTheCounters) {
    ViewModel f;
    for (int i = 0; i < 3; ++i) f.appState.record(threeParametersRemoved());
    // Makes sure the key exists first; otherwise its absence after clearing would prove nothing.
    ASSERT_TRUE(f.store.object("historyEntries").has_value());
    ASSERT_FALSE(f.model.historyEmpty());
    EXPECT_EQ(f.model.historyCount(), 3);
    EXPECT_EQ(f.model.totalCleanedText(), "3");
    EXPECT_EQ(f.model.totalTrackersRemovedText(), "9");

    QSignalSpy history(&f.model, &SettingsViewModel::historyChanged);
    f.model.clearHistory();
    EXPECT_EQ(history.count(), 1);
    EXPECT_TRUE(f.model.historyEmpty());
    EXPECT_TRUE(f.appState.historyEntries().isEmpty());
    // The key itself is gone, rather than holding an empty list.
    EXPECT_FALSE(f.store.object("historyEntries").has_value());
    EXPECT_EQ(f.appState.totalCleaned(), 3);
    EXPECT_EQ(f.appState.totalTrackersRemoved(), 9);
    // Today's count survives as well, so it must not be worked out from the history entries.
    EXPECT_EQ(f.appState.cleanedToday(), 3);
    EXPECT_EQ(f.store.integerValue("totalCleaned"), 3);
}

TEST(SettingsViewModel, CountersShowInPlainDecimalWithoutGrouping) {
    ViewModel f;
    f.store.setInteger("totalCleaned", 1234567);
    // Larger than 32 bits can hold (4294967295 at most unsigned), so a narrower counter anywhere
    // on the way would show a wrong number.
    f.store.setInteger("totalTrackersRemoved", 9876543210);
    // A second model over the same store starts from the numbers just written. Its German locale
    // would show 1.234.567 if the text were grouped by locale.
    AppState reloaded(f.store, f.scheduler, f.clipboard, f.loginItems, nullptr, QLocale(QLocale::German));
    SettingsViewModel model(reloaded, f.updateController);
    EXPECT_EQ(model.totalCleanedText(), "1234567");
    EXPECT_EQ(model.totalTrackersRemovedText(), "9876543210");
    EXPECT_EQ(model.cleanedTodayText(), "0");
    // The same in both languages; the third row is the system's: macOS's
    // minimum, or on Linux the Qt the program runs on.
    EXPECT_EQ(model.versionText(), "0.1.9");
    EXPECT_EQ(model.buildText(), "10");
    if (buildPlatform == Platform::macOS) {
        EXPECT_EQ(model.texts().minimumSystemLabel, "Minimum macOS");
        EXPECT_EQ(model.minimumSystemText(), "14.0");
    } else {
        EXPECT_EQ(model.texts().minimumSystemLabel, "Qt");
        // qVersion() names the Qt loaded at run time, which can be newer than the one the program
        // was built with.
        EXPECT_EQ(model.minimumSystemText(), QString::fromLatin1(qVersion()));
    }
}

TEST(SettingsViewModel, AGermanSwitchChangesEveryTextTheSegmentsIncluded) {
    ViewModel f;
    // A copy taken before the switch, since the model gives German texts afterwards.
    const SettingsTexts english = f.model.texts();
    const QStringList englishTabs = f.model.tabTitles();
    const QString englishNote = f.model.updateNote();
    EXPECT_EQ(f.model.languageNames(), (QStringList{"System", "English", "German"}));
    EXPECT_EQ(f.model.themeNames(), (QStringList{"Aurora", "Ocean", "Light", "Graphite"}));

    QSignalSpy language(&f.model, &SettingsViewModel::languageChanged);
    QSignalSpy updates(&f.model, &SettingsViewModel::updatesChanged);
    f.model.setLanguageIndex(2);
    EXPECT_EQ(language.count(), 1);
    // The update note is a translated text with a signal of its own, so a language switch has to
    // raise that one too.
    EXPECT_EQ(updates.count(), 1);
    const SettingsTexts german = f.model.texts();

    // Every text changes but those written the same in both languages.
    const QSet<QString> same = {"designSection", "theme",      "updatesSection",
                                "versionLabel",  "buildLabel", "minimumSystemLabel"};
    const QMetaObject& meta = SettingsTexts::staticMetaObject;
    // Walks the properties by reflection, so a text added to SettingsTexts is tested without a
    // change here. If it reads the same in both languages, its name has to go into the set above.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        const QString en = property.readOnGadget(&english).toString();
        const QString de = property.readOnGadget(&german).toString();
        EXPECT_FALSE(en.isEmpty()) << property.name();
        // Works both ways: a listed text that starts to differ fails as well, which keeps the list
        // exact.
        if (same.contains(QString::fromLatin1(property.name())))
            EXPECT_EQ(en, de) << property.name();
        else
            EXPECT_NE(en, de) << property.name();
    }
    EXPECT_EQ(german.behaviorSection, "Verhalten");
    EXPECT_EQ(german.checkForUpdates, "Nach Updates suchen...");
    EXPECT_EQ(german.rulesNote, "Entfernt utm_*, fbclid, gclid, msclkid, twclid, mc_cid und gängige Share-Tokens.");
    EXPECT_EQ(german.historyEmptyTitle, "Noch keine Links");
    EXPECT_EQ(f.model.tabTitles(), (QStringList{"Allgemein", "Bereinigung", "Verlauf"}));
    EXPECT_NE(f.model.tabTitles(), englishTabs);
    EXPECT_EQ(f.model.languageNames(), (QStringList{"System", "Englisch", "Deutsch"}));
    EXPECT_EQ(f.model.themeNames(), (QStringList{"Aurora", "Ocean", "Hell", "Graphit"}));
    EXPECT_EQ(f.model.updateNote(), buildPlatform == Platform::macOS
                                        ? "Automatische Updates werden aktiviert, sobald Signier-Key und Appcast "
                                          "eingerichtet sind."
                                        : "Updates kommen als neueres orvane-Paket über die Paketverwaltung; Orvane "
                                          "aktualisiert sich nicht selbst.");
    EXPECT_NE(f.model.updateNote(), englishNote);
}

TEST(SettingsViewModel, TheUpdateButtonFollowsTheUpdater) {
    {
        // Without an updater (every Linux build): macOS shows the button
        // disabled; Linux shows none and says the package manager updates.
        ViewModel f;
        EXPECT_FALSE(f.model.checkForUpdatesEnabled());
        if (buildPlatform == Platform::macOS) {
            EXPECT_TRUE(f.model.checkForUpdatesVisible());
            EXPECT_EQ(f.model.updateNote(),
                      "Automatic updates will be enabled after signing keys and the appcast are configured.");
        } else {
            EXPECT_FALSE(f.model.checkForUpdatesVisible());
            EXPECT_EQ(f.model.updateNote(),
                      "Updates come as a newer orvane package through the package manager; "
                      "Orvane does not update itself.");
        }
        // Must be harmless without an updater, since there is nothing to pass the call on to.
        f.model.checkForUpdates();  // nothing to do
    }
    ViewModel f(SettingsViewFixture::Updates::withUpdater);
    // ASSERT, because the updater is dereferenced below.
    ASSERT_NE(f.updater, nullptr);
    EXPECT_TRUE(f.model.checkForUpdatesVisible());
    EXPECT_TRUE(f.model.checkForUpdatesEnabled());
    EXPECT_EQ(f.model.updateNote(), "Automatic updates are ready for signed release builds.");
    f.model.checkForUpdates();
    EXPECT_EQ(f.updater->checks, 1);

    QSignalSpy updates(&f.model, &SettingsViewModel::updatesChanged);
    f.updater->setCanCheck(false);  // a check under way
    EXPECT_EQ(updates.count(), 1);
    EXPECT_FALSE(f.model.checkForUpdatesEnabled());
    // The button is already disabled, but the call itself must refuse too: the count stays at 1.
    f.model.checkForUpdates();
    EXPECT_EQ(f.updater->checks, 1);
}

TEST(SettingsViewModel, ShowMenuBarIconAndIgnoreLastDomain) {
    ViewModel f;
    // The notification centre is shared by the whole process, not part of the fixture, so the spy
    // listens there.
    QSignalSpy restore(&OrvaneNotifications::center(), &OrvaneNotifications::restoreMenuBarIcon);
    f.model.showMenuBarIcon();
    EXPECT_EQ(restore.count(), 1);

    f.model.setIgnoredDomainsText(QStringLiteral("example.org"));
    f.model.ignoreLastDomain();  // no cleaning yet: nothing to add
    EXPECT_EQ(f.model.ignoredDomainsText(), "example.org");
    // Made only now, so that the text set above is not counted.
    QSignalSpy text(&f.model, &SettingsViewModel::ignoredDomainsTextChanged);
    f.appState.record(threeParametersRemoved());
    f.model.ignoreLastDomain();
    EXPECT_EQ(text.count(), 1);
    EXPECT_EQ(f.model.ignoredDomainsText(), "example.org\nwww.example-shop.com");
}

// macOS always shows its note under "Start at Login"; Linux shows one only
// while the switch cannot work (not installed) and says what makes it work.
TEST(SettingsViewModel, TheStartAtLoginNoteShowsOnlyWhereItCannotWork) {
    for (const bool installed : {false, true}) {
        SCOPED_TRACE(installed ? "installed" : "from the build tree");
        ViewModel f;
        // Set after the view model was made and still expected in the first answer, so the note
        // must not be settled at construction.
        f.loginItems.installed = installed;
        const bool mac = buildPlatform == Platform::macOS;
        EXPECT_EQ(f.model.startAtLoginNoteVisible(), mac || !installed);
        EXPECT_EQ(f.model.texts().startAtLoginNote,
                  mac ? "Available in the bundled signed app."
                      : "Works once Orvane is installed: from its package or with cmake --install.");

        // Installed while running: the next use of the switch looks again.
        f.loginItems.installed = !installed;
        QSignalSpy changes(&f.model, &SettingsViewModel::launchAtLoginEnabledChanged);
        f.model.setLaunchAtLoginEnabled(true);
        // Only at least one signal is required: the switch and its note share it, and the view has
        // to read both again.
        EXPECT_GE(changes.count(), 1);
        // The expectation is turned round because the state was flipped: on Linux, a start from
        // the build tree (installed false) shows the note first and hides it after the switch is
        // used.
        EXPECT_EQ(f.model.startAtLoginNoteVisible(), mac || installed);
    }
}
