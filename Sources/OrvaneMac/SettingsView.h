// What the settings window shows, kept apart from its drawing: every text in
// the language in force, the values derived from the model, and the writes
// of each control. The QML lays these out in the toolkit's standard
// controls and holds no logic of its own.
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "AppState.h"
#include "HistoryView.h"
#include "PlatformTexts.h"
#include "SettingsLook.h"

namespace orvane {

class UpdateController;

// Every fixed text of the settings window in one language, with the words of
// the build's desktop (PlatformTexts). A value, rebuilt when the language
// changes.
class SettingsTexts {
    Q_GADGET
    QML_VALUE_TYPE(settingsTexts)
    // Tab General.
    Q_PROPERTY(QString behaviorSection MEMBER behaviorSection CONSTANT)
    Q_PROPERTY(QString autoClean MEMBER autoClean CONSTANT)
    Q_PROPERTY(QString askBeforeCleaning MEMBER askBeforeCleaning CONSTANT)
    Q_PROPERTY(QString askBeforeCleaningNote MEMBER askBeforeCleaningNote CONSTANT)
    Q_PROPERTY(QString startAtLogin MEMBER startAtLogin CONSTANT)
    Q_PROPERTY(QString startAtLoginNote MEMBER startAtLoginNote CONSTANT)
    Q_PROPERTY(QString showMenuBarIcon MEMBER showMenuBarIcon CONSTANT)
    Q_PROPERTY(QString showMenuBarIconNote MEMBER showMenuBarIconNote CONSTANT)
    Q_PROPERTY(QString languageSection MEMBER languageSection CONSTANT)
    Q_PROPERTY(QString appLanguage MEMBER appLanguage CONSTANT)
    Q_PROPERTY(QString designSection MEMBER designSection CONSTANT)
    Q_PROPERTY(QString theme MEMBER theme CONSTANT)
    Q_PROPERTY(QString privacySection MEMBER privacySection CONSTANT)
    Q_PROPERTY(QString shareUsageData MEMBER shareUsageData CONSTANT)
    Q_PROPERTY(QString shareUsageDataNote MEMBER shareUsageDataNote CONSTANT)
    Q_PROPERTY(QString statsSection MEMBER statsSection CONSTANT)
    Q_PROPERTY(QString linksCleaned MEMBER linksCleaned CONSTANT)
    Q_PROPERTY(QString trackersRemoved MEMBER trackersRemoved CONSTANT)
    Q_PROPERTY(QString cleanedToday MEMBER cleanedToday CONSTANT)
    Q_PROPERTY(QString appInfoSection MEMBER appInfoSection CONSTANT)
    Q_PROPERTY(QString versionLabel MEMBER versionLabel CONSTANT)
    Q_PROPERTY(QString buildLabel MEMBER buildLabel CONSTANT)
    Q_PROPERTY(QString minimumSystemLabel MEMBER minimumSystemLabel CONSTANT)
    Q_PROPERTY(QString updatesSection MEMBER updatesSection CONSTANT)
    Q_PROPERTY(QString checkForUpdates MEMBER checkForUpdates CONSTANT)
    // Tab Cleaning.
    Q_PROPERTY(QString ignoredDomainsSection MEMBER ignoredDomainsSection CONSTANT)
    Q_PROPERTY(QString ignoredDomainsNote MEMBER ignoredDomainsNote CONSTANT)
    Q_PROPERTY(QString ignoreLastDomain MEMBER ignoreLastDomain CONSTANT)
    Q_PROPERTY(QString rulesSection MEMBER rulesSection CONSTANT)
    Q_PROPERTY(QString rulesNote MEMBER rulesNote CONSTANT)
    Q_PROPERTY(QString userRules MEMBER userRules CONSTANT)
    Q_PROPERTY(QString userRulesNote MEMBER userRulesNote CONSTANT)
    Q_PROPERTY(QString unwrapRedirects MEMBER unwrapRedirects CONSTANT)
    Q_PROPERTY(QString unwrapRedirectsNote MEMBER unwrapRedirectsNote CONSTANT)
    // Tab History.
    Q_PROPERTY(QString historyTitle MEMBER historyTitle CONSTANT)
    Q_PROPERTY(QString historySubtitle MEMBER historySubtitle CONSTANT)
    Q_PROPERTY(QString clearHistory MEMBER clearHistory CONSTANT)
    Q_PROPERTY(QString historyEmptyTitle MEMBER historyEmptyTitle CONSTANT)
    Q_PROPERTY(QString historyEmptyNote MEMBER historyEmptyNote CONSTANT)

public:
    explicit SettingsTexts(AppLanguage language = AppLanguage::english);
    explicit SettingsTexts(const LocalizedStrings& strings, Platform platform = buildPlatform);

    QString behaviorSection, autoClean, askBeforeCleaning, askBeforeCleaningNote, startAtLogin, startAtLoginNote,
        showMenuBarIcon, showMenuBarIconNote;
    QString languageSection, appLanguage, designSection, theme;
    QString privacySection, shareUsageData, shareUsageDataNote;
    QString statsSection, linksCleaned, trackersRemoved, cleanedToday;
    QString appInfoSection, versionLabel, buildLabel, minimumSystemLabel;
    QString updatesSection, checkForUpdates;
    QString ignoredDomainsSection, ignoredDomainsNote, ignoreLastDomain, rulesSection, rulesNote;
    QString userRules, userRulesNote, unwrapRedirects, unwrapRedirectsNote;
    QString historyTitle, historySubtitle, clearHistory, historyEmptyTitle, historyEmptyNote;

    friend bool operator==(const SettingsTexts&, const SettingsTexts&) = default;
};

// Why a line of the user's rules is not a rule, in the language in force.
QString userRuleProblemText(UserRuleProblem problem, const LocalizedStrings& strings);
// The lines of the user's rules that are not rules, one text each ("Line 3
// (sp csd): ..."), at most `shown` of them and then how many more there are.
QStringList userRuleErrorTexts(const std::vector<UserRuleError>& errors, const LocalizedStrings& strings,
                               std::size_t shown = 5);

// The settings window's values. Each control writes the model at once; the
// model stores it (there is no Apply). Every text follows the model's language.
class SettingsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    Q_PROPERTY(orvane::SettingsTexts texts READ texts NOTIFY languageChanged)
    // The tabs: their labels and symbols in order, and the one shown, as an
    // index into them (the model's activeAppTab, both ways).
    Q_PROPERTY(QStringList tabTitles READ tabTitles NOTIFY languageChanged)
    Q_PROPERTY(QStringList tabSymbols READ tabSymbols CONSTANT)
    Q_PROPERTY(int currentTab READ currentTab WRITE setCurrentTab NOTIFY currentTabChanged)

    Q_PROPERTY(bool autoCleanEnabled READ autoCleanEnabled WRITE setAutoCleanEnabled NOTIFY autoCleanEnabledChanged)
    Q_PROPERTY(bool askBeforeCleaningEnabled READ askBeforeCleaningEnabled WRITE setAskBeforeCleaningEnabled NOTIFY
                   askBeforeCleaningEnabledChanged)
    Q_PROPERTY(bool launchAtLoginEnabled READ launchAtLoginEnabled WRITE setLaunchAtLoginEnabled NOTIFY
                   launchAtLoginEnabledChanged)
    // Whether the note under "Start at Login" shows: on Linux only while it
    // cannot work (not installed), looked at again when the switch is used.
    Q_PROPERTY(bool startAtLoginNoteVisible READ startAtLoginNoteVisible NOTIFY launchAtLoginEnabledChanged)
    Q_PROPERTY(bool telemetryEnabled READ telemetryEnabled WRITE setTelemetryEnabled NOTIFY telemetryEnabledChanged)
    // The segments of the two pickers, in the order of their enumerations,
    // and the chosen one as an index.
    Q_PROPERTY(QStringList languageNames READ languageNames NOTIFY languageChanged)
    Q_PROPERTY(int languageIndex READ languageIndex WRITE setLanguageIndex NOTIFY languageChanged)
    Q_PROPERTY(QStringList themeNames READ themeNames NOTIFY languageChanged)
    Q_PROPERTY(int themeIndex READ themeIndex WRITE setThemeIndex NOTIFY themeChanged)

    // The counters in plain decimal form, no grouping.
    Q_PROPERTY(QString totalCleanedText READ totalCleanedText NOTIFY countersChanged)
    Q_PROPERTY(QString totalTrackersRemovedText READ totalTrackersRemovedText NOTIFY countersChanged)
    Q_PROPERTY(QString cleanedTodayText READ cleanedTodayText NOTIFY countersChanged)
    // The project's version as built, whatever an information file says; the
    // build number is fixed; the third row is the system's (PlatformTexts).
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QString buildText READ buildText CONSTANT)
    Q_PROPERTY(QString minimumSystemText READ minimumSystemText CONSTANT)

    // Linux has no updater: no button, the note says how updates come.
    Q_PROPERTY(bool checkForUpdatesVisible READ checkForUpdatesVisible CONSTANT)
    Q_PROPERTY(bool checkForUpdatesEnabled READ checkForUpdatesEnabled NOTIFY updatesChanged)
    Q_PROPERTY(QString updateNote READ updateNote NOTIFY updatesChanged)

    Q_PROPERTY(
        QString ignoredDomainsText READ ignoredDomainsText WRITE setIgnoredDomainsText NOTIFY ignoredDomainsTextChanged)
    Q_PROPERTY(QFont ignoredDomainsFont READ ignoredDomainsFont CONSTANT)
    // The user's own rules as typed, and the lines of them that are not rules.
    Q_PROPERTY(QString userRulesText READ userRulesText WRITE setUserRulesText NOTIFY userRulesTextChanged)
    Q_PROPERTY(QStringList userRuleErrors READ userRuleErrors NOTIFY userRuleErrorsChanged)
    Q_PROPERTY(bool unwrapRedirectsEnabled READ unwrapRedirectsEnabled WRITE setUnwrapRedirectsEnabled NOTIFY
                   unwrapRedirectsEnabledChanged)

    // The window's colours and fonts in the appearance in force.
    Q_PROPERTY(orvane::SettingsLook look READ look NOTIFY lookChanged)
    Q_PROPERTY(bool historyEmpty READ historyEmpty NOTIFY historyChanged)
    Q_PROPERTY(int historyCount READ historyCount NOTIFY historyChanged)
    // The History tab's list; null when the view model was made without one.
    Q_PROPERTY(orvane::HistoryListModel* history READ history CONSTANT)

public:
    static inline const QString version = QStringLiteral(ORVANE_VERSION);
    static inline const QString build = QStringLiteral("10");

    SettingsViewModel(AppState& appState, UpdateController& updateController, HistoryListModel* history = nullptr,
                      QObject* parent = nullptr);

    SettingsTexts texts() const { return SettingsTexts(appState_.strings()); }
    QStringList tabTitles() const;
    QStringList tabSymbols() const;
    int currentTab() const;
    // Out-of-range indexes are ignored.
    void setCurrentTab(int index);

    bool autoCleanEnabled() const { return appState_.autoCleanEnabled(); }
    void setAutoCleanEnabled(bool enabled);
    bool askBeforeCleaningEnabled() const { return appState_.askBeforeCleaningEnabled(); }
    void setAskBeforeCleaningEnabled(bool enabled);
    bool launchAtLoginEnabled() const { return appState_.launchAtLoginEnabled(); }
    void setLaunchAtLoginEnabled(bool enabled);
    bool startAtLoginNoteVisible() const;
    bool telemetryEnabled() const { return appState_.telemetryEnabled(); }
    void setTelemetryEnabled(bool enabled);

    QStringList languageNames() const;
    int languageIndex() const;
    void setLanguageIndex(int index);
    QStringList themeNames() const;
    int themeIndex() const;
    void setThemeIndex(int index);

    QString totalCleanedText() const { return QString::number(appState_.totalCleaned()); }
    QString totalTrackersRemovedText() const { return QString::number(appState_.totalTrackersRemoved()); }
    QString cleanedTodayText() const { return QString::number(appState_.cleanedToday()); }
    QString versionText() const { return version; }
    QString buildText() const { return build; }
    QString minimumSystemText() const { return PlatformTexts(appState_.strings()).systemValue(); }

    bool checkForUpdatesVisible() const;
    // Disabled without an updater, and while the updater cannot check.
    bool checkForUpdatesEnabled() const;
    QString updateNote() const;

    QString ignoredDomainsText() const { return appState_.ignoredDomainsText(); }
    void setIgnoredDomainsText(const QString& text);
    QFont ignoredDomainsFont() const;
    QString userRulesText() const { return appState_.userRulesText(); }
    void setUserRulesText(const QString& text);
    QStringList userRuleErrors() const { return userRuleErrorTexts(appState_.userRules().errors, appState_.strings()); }
    bool unwrapRedirectsEnabled() const { return appState_.unwrapRedirectsEnabled(); }
    void setUnwrapRedirectsEnabled(bool enabled) { appState_.setUnwrapRedirectsEnabled(enabled); }

    SettingsLook look() const { return SettingsLook(dark_); }
    bool dark() const { return dark_; }
    // Light until told otherwise (the window follows the desktop's preference).
    void setDark(bool dark);
    bool historyEmpty() const { return appState_.historyEntries().isEmpty(); }
    int historyCount() const { return int(appState_.historyEntries().size()); }

    AppState& appState() const { return appState_; }
    HistoryListModel* history() const { return history_; }

    // "Show Menu Bar Icon": asks for the tray item to be shown again.
    Q_INVOKABLE void showMenuBarIcon();
    // "Check for Updates...": nothing without an updater.
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void ignoreLastDomain();
    // "Clear History", without asking: the list and its stored key go, the counters stay.
    Q_INVOKABLE void clearHistory();

signals:
    void languageChanged();
    void currentTabChanged();
    void autoCleanEnabledChanged();
    void askBeforeCleaningEnabledChanged();
    void launchAtLoginEnabledChanged();
    void telemetryEnabledChanged();
    void themeChanged();
    void countersChanged();
    void updatesChanged();
    void ignoredDomainsTextChanged();
    void userRulesTextChanged();
    void userRuleErrorsChanged();
    void unwrapRedirectsEnabledChanged();
    void historyChanged();
    void lookChanged();

private:
    AppState& appState_;
    UpdateController& updateController_;
    HistoryListModel* history_;
    bool dark_ = false;
};

}  // namespace orvane
