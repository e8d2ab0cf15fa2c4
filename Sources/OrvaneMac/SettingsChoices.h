// The settings' own enumerations beside the language (LocalizedStrings.h):
// the tabs of the settings window and the colour themes, in the order the
// settings view lists them.
#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "LocalizedStrings.h"

namespace orvane {

// The tabs of the settings window, in their order. Not stored.
enum class AppTab { general, cleaning, history };
QList<AppTab> allAppTabs();
QString displayName(AppTab tab, const LocalizedStrings& strings);

// The colour themes, in the order the settings view lists them.
enum class OrvaneTheme { aurora, ocean, light, graphite };
QString rawValue(OrvaneTheme theme);
// Only the four raw values, compared exactly.
std::optional<OrvaneTheme> orvaneThemeFromRawValue(const QString& raw);
QList<OrvaneTheme> allOrvaneThemes();
QString displayName(OrvaneTheme theme, const LocalizedStrings& strings);

}  // namespace orvane
