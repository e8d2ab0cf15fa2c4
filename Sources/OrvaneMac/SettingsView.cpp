/*
 * Builds the settings window's texts in English or German and passes values between its controls
 * and the app's model. The view model keeps next to no state of its own: getters read AppState or
 * the update controller at the time of the call, and setters hand the value on. The constructor
 * ties the model's change signals to the view model's signals, and these make bound controls read
 * again. A setter therefore emits nothing itself, except setDark, whose flag lives here. Tabs and
 * pickers are exchanged as indexes into the model's lists of choices, so the order of those lists
 * counts in both directions.
 */
#include "SettingsView.h"

#include <optional>

#include <QFontDatabase>

#include "EngineText.h"
#include "StatusBarController.h"
#include "UpdateController.h"

namespace orvane {

namespace {

// The names of the choices of a picker (tabs, languages, themes), in their order.
template <typename Choice>
QStringList displayNames(const QList<Choice>& choices, const LocalizedStrings& strings) {
    // The position of a name is the index the picker later reports, and choiceAt looks that index
    // up in the same list. Nothing may be skipped or sorted here.
    QStringList names;
    for (const Choice choice : choices) names << displayName(choice, strings);
    return names;
}

// The choice a picker reports by its index; none for an index out of range.
template <typename Choice>
std::optional<Choice> choiceAt(const QList<Choice>& choices, int index) {
    // QList's operator[] needs a valid index, so -1 (no selection) and anything past the end stop
    // here. With three choices, 0 to 2 pass and 3 gives nullopt.
    if (index < 0 || index >= choices.size()) return std::nullopt;
    return choices[index];
}

}  // namespace

QString userRuleProblemText(UserRuleProblem problem, const LocalizedStrings& strings) {
    // The literals are UTF-16, so the umlauts do not depend on the encoding of narrow strings.
    // Both texts are converted before one is chosen.
    const auto pick = [&strings](const char16_t* english, const char16_t* german) {
        return strings.choose(QString::fromUtf16(english), QString::fromUtf16(german));
    };
    // Without a default case, a compiler that warns about unhandled enumerators can point out a
    // problem that was added without a text.
    switch (problem) {
        case UserRuleProblem::NoName:
            return pick(u"no parameter name after the domain", u"kein Parametername nach der Domain");
        case UserRuleProblem::NoHost:
            return pick(u"no domain before the colon", u"keine Domain vor dem Doppelpunkt");
        case UserRuleProblem::WildcardAlone:
            return pick(u"a * alone would remove every parameter", u"ein * allein würde jeden Parameter entfernen");
        case UserRuleProblem::WildcardInside:
            return pick(u"a * can only end a name", u"ein * kann nur am Ende eines Namens stehen");
        case UserRuleProblem::SpaceInName:
            return pick(u"a name holds no spaces (one rule per line)",
                        u"ein Name enthält keine Leerzeichen (eine Regel pro Zeile)");
        case UserRuleProblem::CharacterInName:
            return pick(u"a name holds none of & = ? # % / :", u"ein Name enthält keines der Zeichen & = ? # % / :");
        case UserRuleProblem::SchemeOrPath:
            return pick(u"the domain alone, without https:// and without a path",
                        u"die Domain allein, ohne https:// und ohne Pfad");
        case UserRuleProblem::PortInHost:
            return pick(u"the domain without a port", u"die Domain ohne Port");
        case UserRuleProblem::InvalidHost:
            return pick(u"not a valid domain", u"keine gültige Domain");
        case UserRuleProblem::InvalidText:
            return pick(u"holds control characters or invalid characters",
                        u"enthält Steuerzeichen oder ungültige Zeichen");
    }
    // Reached only by a value that matches no case above; userRuleErrorTexts would then show the
    // line with an empty reason.
    return {};
}

QStringList userRuleErrorTexts(const std::vector<UserRuleError>& errors, const LocalizedStrings& strings,
                               std::size_t shown) {
    // A long line is cut, so that the reason stays in sight.
    constexpr qsizetype longest = 32;
    QStringList texts;
    // Stops at whichever comes first, the end of the errors or the limit. With 7 errors and a
    // limit of 5, five texts are made here and the closing text counts the other 2.
    for (std::size_t i = 0; i < errors.size() && i < shown; ++i) {
        const UserRuleError& error = errors[i];
        // Trimmed before it is measured, so that spaces at the ends do not use up the allowed
        // length.
        QString line = oneLine(fromEngineText(error.text)).trimmed();
        // The ellipsis counts towards the limit: 40 characters become 31 and the ellipsis, 32 in
        // all, while a line of exactly 32 stays whole.
        if (line.size() > longest) line = line.left(longest - 1) + QChar(0x2026);
        // The user's text and the reason go in by one call with two arguments, which fills both
        // places in a single pass. With one call for each, a rule that itself contains %3 would
        // have the reason put into it as well.
        texts << strings.choose(QStringLiteral("Line %1 (%2): %3"), QStringLiteral("Zeile %1 (%2): %3"))
                     .arg(qulonglong(error.line))
                     .arg(line, userRuleProblemText(error.problem, strings));
    }
    // The sizes are unsigned, so the subtraction is valid only after this comparison.
    if (errors.size() > shown) {
        const auto more = qulonglong(errors.size() - shown);
        // The singular has no place for a number, so arg belongs to the plural branch alone. With
        // a limit of 5, six errors end in "and 1 more line" and eight in "and 3 more lines".
        texts << (more == 1
                      ? strings.choose(QStringLiteral("and 1 more line"), QStringLiteral("und 1 weitere Zeile"))
                      : strings.choose(QStringLiteral("and %1 more lines"), QStringLiteral("und %1 weitere Zeilen"))
                            .arg(more));
    }
    return texts;
}

// The temporary LocalizedStrings lives until the other constructor has finished, so that one may
// use it by reference. The platform is the build's own, by default argument.
SettingsTexts::SettingsTexts(AppLanguage language) : SettingsTexts(LocalizedStrings(language)) {}

// Gives each text member its value once; a new member without an assignment here would show as an
// empty label. Wording that depends on the desktop comes from PlatformTexts for the platform
// passed in, which need not be the build's.
SettingsTexts::SettingsTexts(const LocalizedStrings& strings, Platform platform) {
    const PlatformTexts desktop(strings, platform);
    const auto pick = [&strings](const char16_t* english, const char16_t* german) {
        return strings.choose(QString::fromUtf16(english), QString::fromUtf16(german));
    };
    behaviorSection = pick(u"Behavior", u"Verhalten");
    autoClean = pick(u"Auto-clean copied links", u"Kopierte Links automatisch bereinigen");
    askBeforeCleaning = pick(u"Ask before cleaning", u"Vor dem Bereinigen fragen");
    askBeforeCleaningNote = pick(u"Show a warning first and clean only when you confirm.",
                                 u"Erst warnen und nur nach Bestätigung bereinigen.");
    startAtLogin = pick(u"Start at Login", u"Beim Login starten");
    startAtLoginNote = desktop.startAtLoginNote();
    showMenuBarIcon = desktop.showStatusIcon();
    showMenuBarIconNote = desktop.showStatusIconNote();
    languageSection = pick(u"Language", u"Sprache");
    appLanguage = pick(u"App language", u"App-Sprache");
    designSection = pick(u"Design", u"Design");
    theme = pick(u"Theme", u"Theme");
    privacySection = pick(u"Privacy", u"Datenschutz");
    shareUsageData = pick(u"Share anonymous usage data", u"Anonyme Nutzungsdaten teilen");
    // This is a promise to the user, so any change to what telemetry sends has to be checked
    // against both wordings.
    shareUsageDataNote =
        pick(u"Sends sparse app events only. Links, domains and clipboard contents are never sent.",
             u"Sendet nur sparsame App-Ereignisse. Links, Domains und Clipboard-Inhalte werden nie gesendet.");
    statsSection = pick(u"Stats", u"Statistiken");
    linksCleaned = pick(u"Links cleaned", u"Links bereinigt");
    trackersRemoved = pick(u"Trackers removed", u"Tracker entfernt");
    cleanedToday = pick(u"Cleaned today", u"Heute bereinigt");
    appInfoSection = pick(u"App Info", u"App-Info");
    // The same in both languages.
    versionLabel = QStringLiteral("Version");
    buildLabel = QStringLiteral("Build");
    minimumSystemLabel = desktop.systemLabel();
    updatesSection = pick(u"Updates", u"Updates");
    checkForUpdates = pick(u"Check for Updates...", u"Nach Updates suchen...");

    ignoredDomainsSection = pick(u"Ignored Domains", u"Ignorierte Domains");
    ignoredDomainsNote = pick(u"One domain per line. Orvane leaves these links untouched.",
                              u"Eine Domain pro Zeile. Orvane lässt diese Links unverändert.");
    ignoreLastDomain = pick(u"Ignore last domain", u"Letzte Domain ignorieren");
    rulesSection = pick(u"Rules", u"Regeln");
    // A fixed summary, not made from the rule tables.
    rulesNote = pick(u"Removes utm_*, fbclid, gclid, msclkid, twclid, mc_cid and common share tokens.",
                     u"Entfernt utm_*, fbclid, gclid, msclkid, twclid, mc_cid und gängige Share-Tokens.");
    userRules = pick(u"Your own rules", u"Eigene Regeln");
    // Both languages use the same example rules, so a change to the rule syntax has to reach both.
    // The words "listed below" rely on the error lines standing under the editor.
    userRulesNote = pick(
        u"One rule per line: sp_csd removes that parameter from every link, clever* every parameter "
        u"whose name starts with clever, and amazon.de: sp_csd only on amazon.de and its subdomains. "
        u"# starts a comment; lines that are not rules are listed below and ignored.",
        u"Eine Regel pro Zeile: sp_csd entfernt diesen Parameter aus jedem Link, clever* jeden "
        u"Parameter, dessen Name mit clever beginnt, und amazon.de: sp_csd nur auf amazon.de und "
        u"seinen Subdomains. # beginnt einen Kommentar; Zeilen, die keine Regel sind, stehen darunter "
        u"und werden übergangen.");
    unwrapRedirects = pick(u"Unwrap redirect links", u"Weiterleitungslinks entpacken");
    unwrapRedirectsNote = pick(
        u"A link that a mail or social site wrapped in its redirect (Outlook Safe Links, "
        u"Google, Facebook) becomes the link it leads to. Nothing is loaded.",
        u"Ein Link, den ein Mail- oder Social-Dienst in seine Weiterleitung gepackt hat "
        u"(Outlook Safe Links, Google, Facebook), wird zu seinem Ziel. Es wird nichts geladen.");

    historyTitle = pick(u"Link History", u"Link-Verlauf");
    historySubtitle = desktop.localOnThisComputerSentence();
    clearHistory = pick(u"Clear History", u"Verlauf leeren");
    historyEmptyTitle = pick(u"No cleaned links yet", u"Noch keine Links");
    historyEmptyNote = pick(u"Cleaned links appear here.", u"Bereinigte Links erscheinen hier.");
}

// Holds the model and the update controller by reference and the history list by plain pointer. It
// owns none of them, so they have to outlive this object. The connections have this object as
// receiver, and Qt drops them when it is destroyed.
SettingsViewModel::SettingsViewModel(AppState& appState, UpdateController& updateController, HistoryListModel* history,
                                     QObject* parent)
    : QObject(parent), appState_(appState), updateController_(updateController), history_(history) {
    // The language changes every text and the segment labels; a change of the
    // updater's state changes nothing else, but the note goes with the language.
    connect(&appState, &AppState::languageChanged, this, [this] {
        emit languageChanged();
        emit updatesChanged();
    });
    connect(&appState, &AppState::activeAppTabChanged, this, &SettingsViewModel::currentTabChanged);
    connect(&appState, &AppState::autoCleanEnabledChanged, this, &SettingsViewModel::autoCleanEnabledChanged);
    connect(&appState, &AppState::askBeforeCleaningEnabledChanged, this,
            &SettingsViewModel::askBeforeCleaningEnabledChanged);
    connect(&appState, &AppState::launchAtLoginEnabledChanged, this, &SettingsViewModel::launchAtLoginEnabledChanged);
    connect(&appState, &AppState::telemetryEnabledChanged, this, &SettingsViewModel::telemetryEnabledChanged);
    connect(&appState, &AppState::appThemeChanged, this, &SettingsViewModel::themeChanged);
    // The three counter texts share one notifier, so a change of any one counter makes QML read
    // all three again.
    connect(&appState, &AppState::totalCleanedChanged, this, &SettingsViewModel::countersChanged);
    connect(&appState, &AppState::totalTrackersRemovedChanged, this, &SettingsViewModel::countersChanged);
    connect(&appState, &AppState::cleanedTodayChanged, this, &SettingsViewModel::countersChanged);
    connect(&appState, &AppState::ignoredDomainsTextChanged, this, &SettingsViewModel::ignoredDomainsTextChanged);
    // The error lines depend on the rules text. Without the second signal, the errors of the old
    // text would stay on screen after the user has corrected it.
    connect(&appState, &AppState::userRulesTextChanged, this, [this] {
        emit userRulesTextChanged();
        emit userRuleErrorsChanged();
    });
    // The error texts are translated when they are read, and QML reads them again only on this
    // signal, so a new language has to raise it too.
    connect(&appState, &AppState::languageChanged, this, &SettingsViewModel::userRuleErrorsChanged);
    connect(&appState, &AppState::unwrapRedirectsEnabledChanged, this,
            &SettingsViewModel::unwrapRedirectsEnabledChanged);
    connect(&appState, &AppState::historyEntriesChanged, this, &SettingsViewModel::historyChanged);
    // Covers both the button's enabled state and the note beside it, which share this notifier.
    connect(&updateController, &UpdateController::canCheckForUpdatesChanged, this, &SettingsViewModel::updatesChanged);
}

QStringList SettingsViewModel::tabTitles() const { return displayNames(allAppTabs(), appState_.strings()); }

QStringList SettingsViewModel::tabSymbols() const {
    // Matched to the tabs by position alone: the order has to be that of allAppTabs(), which
    // tabTitles and currentTab follow. A tab that is added or moved needs the same change here.
    return {QStringLiteral("switch.2"), QStringLiteral("wand.and.sparkles"), QStringLiteral("clock.arrow.circlepath")};
}

// indexOf gives -1 for a value missing from the list, which setCurrentTab would ignore if it came
// back. The cast narrows QList's wider size type to the property's int.
int SettingsViewModel::currentTab() const { return int(allAppTabs().indexOf(appState_.activeAppTab())); }

void SettingsViewModel::setCurrentTab(int index) {
    // The tab bar writes back what it was given: only a real change reaches the model.
    if (const auto tab = choiceAt(allAppTabs(), index); tab && *tab != appState_.activeAppTab())
        appState_.setActiveAppTab(*tab);
}

// As with the other switches, no signal is sent from here. The control hears of the new value when
// AppState reports the change and the constructor's connection passes it on.
void SettingsViewModel::setAutoCleanEnabled(bool enabled) { appState_.setAutoCleanEnabled(enabled); }

void SettingsViewModel::setAskBeforeCleaningEnabled(bool enabled) { appState_.setAskBeforeCleaningEnabled(enabled); }

void SettingsViewModel::setLaunchAtLoginEnabled(bool enabled) { appState_.setLaunchAtLoginEnabled(enabled); }

bool SettingsViewModel::startAtLoginNoteVisible() const {
    // Worked out at each read and never stored. QML reads it again on launchAtLoginEnabledChanged,
    // so the answer is as fresh as the last such signal.
    return PlatformTexts(appState_.strings()).showsStartAtLoginNote(appState_.canStartAtLogin());
}

void SettingsViewModel::setTelemetryEnabled(bool enabled) { appState_.setTelemetryEnabled(enabled); }

QStringList SettingsViewModel::languageNames() const { return displayNames(allAppLanguages(), appState_.strings()); }

int SettingsViewModel::languageIndex() const { return int(allAppLanguages().indexOf(appState_.language())); }

void SettingsViewModel::setLanguageIndex(int index) {
    // A valid index is passed on even when it is the current one; -1 or an index past the end
    // changes nothing. The resulting languageChanged refreshes the texts, the names in both
    // pickers and the index itself.
    if (const auto language = choiceAt(allAppLanguages(), index)) appState_.setLanguage(*language);
}

QStringList SettingsViewModel::themeNames() const { return displayNames(allOrvaneThemes(), appState_.strings()); }

int SettingsViewModel::themeIndex() const { return int(allOrvaneThemes().indexOf(appState_.appTheme())); }

void SettingsViewModel::setThemeIndex(int index) {
    // Follows the same path as the language, but only the index is refreshed: the names of the
    // themes depend on the language, not on the theme chosen.
    if (const auto theme = choiceAt(allOrvaneThemes(), index)) appState_.setAppTheme(*theme);
}

bool SettingsViewModel::checkForUpdatesVisible() const {
    // The property is declared CONSTANT, so QML does not look again. Whether there is an updater
    // has to be settled before the window is built.
    return PlatformTexts(appState_.strings()).showsUpdateButton(updateController_.hasUpdater());
}

bool SettingsViewModel::checkForUpdatesEnabled() const {
    // checkForUpdates applies this same test, so the button and its action cannot disagree.
    return updateController_.hasUpdater() && updateController_.canCheckForUpdates();
}

// Depends on the updater's state and on the language, which is why updatesChanged is raised for
// both.
QString SettingsViewModel::updateNote() const { return updateController_.statusText(appState_.strings()); }

void SettingsViewModel::setIgnoredDomainsText(const QString& text) {
    // The editor echoes the text it was given when it is set from the model.
    if (text != appState_.ignoredDomainsText()) appState_.setIgnoredDomainsText(text);
}

void SettingsViewModel::setUserRulesText(const QString& text) {
    // The same echo as the ignore list's.
    if (text != appState_.userRulesText()) appState_.setUserRulesText(text);
}

QFont SettingsViewModel::ignoredDomainsFont() const { return QFontDatabase::systemFont(QFontDatabase::FixedFont); }

void SettingsViewModel::setDark(bool dark) {
    // Each read of look builds a new SettingsLook, so an unchanged value must not make the
    // bindings run again. The flag is set before the signal, because listeners call look() while
    // it is being delivered.
    if (dark == dark_) return;
    dark_ = dark;
    emit lookChanged();
}

// Goes through the shared notification object, so the view model needs no pointer to
// StatusBarController, which listens there and shows its item again.
void SettingsViewModel::showMenuBarIcon() { OrvaneNotifications::postRestoreMenuBarIcon(); }

void SettingsViewModel::checkForUpdates() {
    // Tested again here although the button is disabled in that case: QML can call this method
    // directly, and the updater's state may have changed since the button was last drawn.
    if (checkForUpdatesEnabled()) updateController_.checkForUpdates();
}

// If the model's list changes, the editor learns of it through ignoredDomainsTextChanged, not from
// this call.
void SettingsViewModel::ignoreLastDomain() { appState_.addIgnoredHostFromLastResult(); }

void SettingsViewModel::clearHistory() { appState_.clearHistory(); }

}  // namespace orvane
