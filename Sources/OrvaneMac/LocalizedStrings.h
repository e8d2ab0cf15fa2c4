// The interface language and the chooser between the English and the German
// text of a pair. Every text is written at its place of use as such a pair.
#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <cstdint>
#include <optional>

namespace orvane {

// In the order the settings view lists them.
enum class AppLanguage { system, english, german };

// The stored form ("system", "english", "german").
QString rawValue(AppLanguage language);
// Only the three raw values, compared exactly; anything else gives nothing.
std::optional<AppLanguage> appLanguageFromRawValue(const QString& raw);
QList<AppLanguage> allAppLanguages();
// `german` when the locale's language is German (any region), else `english`;
// never `system`.
AppLanguage defaultAppLanguage(const QLocale& locale);

class LocalizedStrings {
public:
    // `systemLocale` decides when the setting is `system`. It is taken when the
    // chooser is made, and choosers are made at each redraw, so a change of the
    // system language shows at the next one.
    explicit LocalizedStrings(AppLanguage selectedLanguage, QLocale systemLocale = QLocale::system());

    AppLanguage selectedLanguage() const { return selectedLanguage_; }
    // The language in force: `english` or `german`.
    AppLanguage resolvedLanguage() const;

    QString choose(const QString& english, const QString& german) const;
    // "3 removed" / "3 entfernt"; no plural forms, no digit grouping.
    QString removedCount(std::int64_t count) const;
    // What a cleaning did, in the notice, the popover and the history: the
    // removed count, or for a cleaning that unwrapped a redirect link
    // "Redirect unwrapped" / "Weiterleitung entpackt" when nothing else went,
    // else "Unwrapped, 3 removed" / "Entpackt, 3 entfernt".
    QString cleaningSummary(std::int64_t removed, bool unwrapped) const;

private:
    AppLanguage selectedLanguage_;
    QLocale systemLocale_;
};

// "System", "English" / "Englisch", "German" / "Deutsch", in the language in force.
QString displayName(AppLanguage language, const LocalizedStrings& strings);

}  // namespace orvane
