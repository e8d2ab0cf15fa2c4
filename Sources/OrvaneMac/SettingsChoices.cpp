/*
 * Lists the tabs and themes, and maps them to display names and, for themes, to raw strings and
 * back. Raw strings don't depend on the language, while display names pass through the given
 * strings' choose, English first and German second.
 */
#include "SettingsChoices.h"

namespace orvane {

QList<AppTab> allAppTabs() { return {AppTab::general, AppTab::cleaning, AppTab::history}; }

QString displayName(AppTab tab, const LocalizedStrings& strings) {
    switch (tab) {
        case AppTab::general:
            return strings.choose(QStringLiteral("General"), QStringLiteral("Allgemein"));
        case AppTab::cleaning:
            return strings.choose(QStringLiteral("Cleaning"), QStringLiteral("Bereinigung"));
        case AppTab::history:
            return strings.choose(QStringLiteral("History"), QStringLiteral("Verlauf"));
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn about an unhandled tab.
    return {};
}

QString rawValue(OrvaneTheme theme) {
    switch (theme) {
        case OrvaneTheme::aurora:
            return QStringLiteral("aurora");
        case OrvaneTheme::ocean:
            return QStringLiteral("ocean");
        case OrvaneTheme::light:
            return QStringLiteral("light");
        case OrvaneTheme::graphite:
            return QStringLiteral("graphite");
    }
    return {};
}

// Searches through rawValue, so both directions share one table. A theme left out of
// allOrvaneThemes would never be found; "Ocean" or an empty string gives nullopt.
std::optional<OrvaneTheme> orvaneThemeFromRawValue(const QString& raw) {
    for (OrvaneTheme theme : allOrvaneThemes()) {
        if (rawValue(theme) == raw) return theme;
    }
    return std::nullopt;
}

QList<OrvaneTheme> allOrvaneThemes() {
    return {OrvaneTheme::aurora, OrvaneTheme::ocean, OrvaneTheme::light, OrvaneTheme::graphite};
}

QString displayName(OrvaneTheme theme, const LocalizedStrings& strings) {
    switch (theme) {
        case OrvaneTheme::aurora:
            return strings.choose(QStringLiteral("Aurora"), QStringLiteral("Aurora"));
        case OrvaneTheme::ocean:
            return strings.choose(QStringLiteral("Ocean"), QStringLiteral("Ocean"));
        case OrvaneTheme::light:
            return strings.choose(QStringLiteral("Light"), QStringLiteral("Hell"));
        case OrvaneTheme::graphite:
            return strings.choose(QStringLiteral("Graphite"), QStringLiteral("Graphit"));
    }
    return {};
}

}  // namespace orvane
