/*
 * Turns the language setting into stored text and back, and picks one text of each English and
 * German pair. The composed texts and the display names all go through choose(), which asks
 * resolvedLanguage() on each call, so the parts of one text agree in language. Nothing is cached
 * or changed after construction.
 */
#include "LocalizedStrings.h"

namespace orvane {

QString rawValue(AppLanguage language) {
    switch (language) {
        case AppLanguage::system:
            return QStringLiteral("system");
        case AppLanguage::english:
            return QStringLiteral("english");
        case AppLanguage::german:
            return QStringLiteral("german");
    }
    // Reached only by a value outside the enumerators, such as a bad cast; the result is a null
    // string.
    return {};
}

std::optional<AppLanguage> appLanguageFromRawValue(const QString& raw) {
    // Searching through rawValue() keeps one spelling for both directions; a language absent from
    // allAppLanguages() could be stored but not read back.
    for (AppLanguage language : allAppLanguages()) {
        if (rawValue(language) == raw) return language;
    }
    return std::nullopt;
}

QList<AppLanguage> allAppLanguages() { return {AppLanguage::system, AppLanguage::english, AppLanguage::german}; }

AppLanguage defaultAppLanguage(const QLocale& locale) {
    // Only the language counts, not the region; the C locale has no language.
    return locale.language() == QLocale::German ? AppLanguage::german : AppLanguage::english;
}

LocalizedStrings::LocalizedStrings(AppLanguage selectedLanguage, QLocale systemLocale)
    : selectedLanguage_(selectedLanguage), systemLocale_(std::move(systemLocale)) {}

AppLanguage LocalizedStrings::resolvedLanguage() const {
    if (selectedLanguage_ == AppLanguage::system) return defaultAppLanguage(systemLocale_);
    return selectedLanguage_;
}

QString LocalizedStrings::choose(const QString& english, const QString& german) const {
    // Both texts are already built by the caller, whichever one is returned.
    return resolvedLanguage() == AppLanguage::german ? german : english;
}

QString LocalizedStrings::removedCount(std::int64_t count) const {
    const QString number = QString::number(static_cast<qlonglong>(count));
    return choose(number + QStringLiteral(" removed"), number + QStringLiteral(" entfernt"));
}

QString LocalizedStrings::cleaningSummary(std::int64_t removed, bool unwrapped) const {
    if (!unwrapped) return removedCount(removed);
    if (removed == 0) return choose(QStringLiteral("Redirect unwrapped"), QStringLiteral("Weiterleitung entpackt"));
    // The pattern is chosen before the count is filled in: 3 in German gives "Entpackt, %1", then
    // "Entpackt, 3 entfernt".
    return choose(QStringLiteral("Unwrapped, %1"), QStringLiteral("Entpackt, %1")).arg(removedCount(removed));
}

QString displayName(AppLanguage language, const LocalizedStrings& strings) {
    switch (language) {
        case AppLanguage::system:
            return strings.choose(QStringLiteral("System"), QStringLiteral("System"));
        case AppLanguage::english:
            return strings.choose(QStringLiteral("English"), QStringLiteral("Englisch"));
        case AppLanguage::german:
            return strings.choose(QStringLiteral("German"), QStringLiteral("Deutsch"));
    }
    return {};
}

}  // namespace orvane
