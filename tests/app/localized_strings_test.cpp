/*
 * Checks the path from a language setting and a locale to the text shown. A setting converts to a
 * raw value and back by exact match, the system setting resolves through the locale to German or
 * English, and LocalizedStrings then picks one text of each pair. Tests that name English or
 * German outright leave the locale out, while those on the system setting pass a fixed one, so the
 * results don't depend on the machine running them.
 */
#include "LocalizedStrings.h"

#include <gtest/gtest.h>

using namespace orvane;

TEST(AppLanguageTest, RawValuesAreExactAndInListOrder) {
    EXPECT_EQ(allAppLanguages(), (QList<AppLanguage>{AppLanguage::system, AppLanguage::english, AppLanguage::german}));
    for (AppLanguage language : allAppLanguages()) EXPECT_EQ(appLanguageFromRawValue(rawValue(language)), language);
    EXPECT_EQ(rawValue(AppLanguage::german), QStringLiteral("german"));

    // Each near miss differs in one way: case, a locale code, nothing at all, an unknown language,
    // a leading space. All must give nullopt, so parsing may neither trim, fold case nor fall back
    // to a default.
    for (const char* notRaw : {"English", "de", "", "french", " german", "GERMAN"}) {
        EXPECT_EQ(appLanguageFromRawValue(QString::fromUtf8(notRaw)), std::nullopt) << notRaw;
    }
}

TEST(AppLanguageTest, DefaultFollowsOnlyTheLanguageOfTheLocale) {
    struct Case {
        QLocale locale;
        AppLanguage expected;
    };
    // Language and territory are crossed on purpose: German in Switzerland gives German, but
    // English in Germany gives English. A check on the territory would fail here. Languages
    // without a translation fall back to English.
    const Case cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), AppLanguage::german},
        {QLocale(QLocale::German, QLocale::Switzerland), AppLanguage::german},
        {QLocale(QLocale::German, QLocale::Austria), AppLanguage::german},
        {QLocale(QLocale::English, QLocale::Germany), AppLanguage::english},
        {QLocale(QLocale::French, QLocale::France), AppLanguage::english},
        {QLocale(QLocale::Spanish, QLocale::Spain), AppLanguage::english},
        {QLocale::c(), AppLanguage::english},  // no language code
    };
    for (const Case& c : cases) EXPECT_EQ(defaultAppLanguage(c.locale), c.expected) << c.locale.name().toStdString();
}

TEST(LocalizedStringsTest, ChoosesByTheSettingAndResolvesSystemByTheLocale) {
    const QLocale germanSwiss(QLocale::German, QLocale::Switzerland);
    const QLocale englishUs(QLocale::English, QLocale::UnitedStates);
    const QLocale french(QLocale::French, QLocale::France);
    struct Case {
        AppLanguage setting;
        QLocale system;
        const char* expected;
    };
    // The first two rows pair a setting with a locale of the other language, so an explicit choice
    // that still consulted the locale would fail. The remaining rows leave the decision to the
    // locale.
    const Case cases[] = {
        {AppLanguage::english, germanSwiss, "Waiting for link"},
        {AppLanguage::german, englishUs, "Warte auf Link"},
        {AppLanguage::system, germanSwiss, "Warte auf Link"},
        {AppLanguage::system, englishUs, "Waiting for link"},
        {AppLanguage::system, french, "Waiting for link"},
        {AppLanguage::system, QLocale::c(), "Waiting for link"},
    };
    for (const Case& c : cases) {
        const LocalizedStrings strings(c.setting, c.system);
        EXPECT_EQ(strings.choose(QStringLiteral("Waiting for link"), QStringLiteral("Warte auf Link")),
                  QString::fromUtf8(c.expected))
            << rawValue(c.setting).toStdString() << " " << c.system.name().toStdString();
    }
}

TEST(LocalizedStringsTest, RemovedCountHasNoPluralAndNoGrouping) {
    const LocalizedStrings english(AppLanguage::english);
    const LocalizedStrings german(AppLanguage::german);
    EXPECT_EQ(english.removedCount(0), QStringLiteral("0 removed"));
    EXPECT_EQ(english.removedCount(1), QStringLiteral("1 removed"));
    EXPECT_EQ(german.removedCount(0), QStringLiteral("0 entfernt"));
    EXPECT_EQ(german.removedCount(1), QStringLiteral("1 entfernt"));
    // A German locale would group as "1.234.567"; the count is plain digits.
    EXPECT_EQ(LocalizedStrings(AppLanguage::system, QLocale(QLocale::German, QLocale::Germany)).removedCount(1234567),
              QStringLiteral("1234567 entfernt"));
    // A negative count passes through with its sign; it is not clamped to 0.
    EXPECT_EQ(english.removedCount(-3), QStringLiteral("-3 removed"));
}

// An unwrapped link changes the wording, and a zero count is then dropped: 0 gives "Redirect
// unwrapped", not "Unwrapped, 0 removed", while 3 gives "Unwrapped, 3 removed".
TEST(LocalizedStringsTest, ACleaningThatUnwrappedALinkSaysSo) {
    const LocalizedStrings english(AppLanguage::english);
    const LocalizedStrings german(AppLanguage::german);
    EXPECT_EQ(english.cleaningSummary(2, false), QStringLiteral("2 removed"));
    EXPECT_EQ(english.cleaningSummary(0, true), QStringLiteral("Redirect unwrapped"));
    EXPECT_EQ(english.cleaningSummary(3, true), QStringLiteral("Unwrapped, 3 removed"));
    EXPECT_EQ(german.cleaningSummary(0, true), QStringLiteral("Weiterleitung entpackt"));
    EXPECT_EQ(german.cleaningSummary(3, true), QStringLiteral("Entpackt, 3 entfernt"));
}

TEST(LocalizedStringsTest, LanguageNamesFollowTheLanguageInForce) {
    // Gathers the names in list order, so the expected lists below also depend on the order of
    // allAppLanguages().
    const auto names = [](const LocalizedStrings& strings) {
        QStringList list;
        for (AppLanguage language : allAppLanguages()) list << displayName(language, strings);
        return list;
    };
    EXPECT_EQ(names(LocalizedStrings(AppLanguage::english)), (QStringList{"System", "English", "German"}));
    EXPECT_EQ(names(LocalizedStrings(AppLanguage::german)), (QStringList{"System", "Englisch", "Deutsch"}));
    // The system setting must be resolved before names are chosen: an Austrian locale gives the
    // same list as German set outright.
    EXPECT_EQ(names(LocalizedStrings(AppLanguage::system, QLocale(QLocale::German, QLocale::Austria))),
              (QStringList{"System", "Englisch", "Deutsch"}));
}
