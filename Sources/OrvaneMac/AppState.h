// The application model: every setting the user can change, the counters and
// the history of cleanings (kept and stored by its HistoryStore), the last
// result and the last error message. Each published property is a Q_PROPERTY
// whose NOTIFY signal fires after the new value is in place. Every write of a
// setting is stored at once.
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimeZone>
#include <memory>
#include <optional>

#include "OrvaneCore/LinkCleaner.h"
#include "OrvaneCore/UserRules.h"
#include "HistoryStore.h"
#include "LocalizedStrings.h"
#include "SettingsChoices.h"
#include "Platform/PreferencesStore.h"

namespace orvane {

class Clock;
class Clipboard;
class LoginItems;
class TelemetryService;
struct TelemetryContext;
enum class TelemetryEventName;

// The calendar date of `moment` in `zone`, as "yyyy-MM-dd".
QString dayKey(const QDateTime& moment, const QTimeZone& zone);

class AppState : public QObject {
    Q_OBJECT
    Q_PROPERTY(orvane::AppTab activeAppTab READ activeAppTab WRITE setActiveAppTab NOTIFY activeAppTabChanged)
    Q_PROPERTY(bool autoCleanEnabled READ autoCleanEnabled WRITE setAutoCleanEnabled NOTIFY autoCleanEnabledChanged)
    Q_PROPERTY(bool launchAtLoginEnabled READ launchAtLoginEnabled WRITE setLaunchAtLoginEnabled NOTIFY
                   launchAtLoginEnabledChanged)
    Q_PROPERTY(
        QString ignoredDomainsText READ ignoredDomainsText WRITE setIgnoredDomainsText NOTIFY ignoredDomainsTextChanged)
    Q_PROPERTY(QString userRulesText READ userRulesText WRITE setUserRulesText NOTIFY userRulesTextChanged)
    Q_PROPERTY(bool unwrapRedirectsEnabled READ unwrapRedirectsEnabled WRITE setUnwrapRedirectsEnabled NOTIFY
                   unwrapRedirectsEnabledChanged)
    Q_PROPERTY(bool askBeforeCleaningEnabled READ askBeforeCleaningEnabled WRITE setAskBeforeCleaningEnabled NOTIFY
                   askBeforeCleaningEnabledChanged)
    Q_PROPERTY(bool telemetryEnabled READ telemetryEnabled WRITE setTelemetryEnabled NOTIFY telemetryEnabledChanged)
    Q_PROPERTY(orvane::AppLanguage language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(orvane::OrvaneTheme appTheme READ appTheme WRITE setAppTheme NOTIFY appThemeChanged)
    Q_PROPERTY(qint64 totalCleaned READ totalCleaned NOTIFY totalCleanedChanged)
    Q_PROPERTY(qint64 totalTrackersRemoved READ totalTrackersRemoved NOTIFY totalTrackersRemovedChanged)
    Q_PROPERTY(qint64 cleanedToday READ cleanedToday NOTIFY cleanedTodayChanged)
    Q_PROPERTY(std::shared_ptr<const orvane::LinkCleaningResult> lastResult READ lastResult NOTIFY lastResultChanged)
    Q_PROPERTY(std::optional<QDateTime> lastCleanedAt READ lastCleanedAt NOTIFY lastCleanedAtChanged)
    Q_PROPERTY(std::optional<QString> lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(QList<orvane::CleanHistoryEntry> historyEntries READ historyEntries NOTIFY historyEntriesChanged)

public:
    static constexpr int historyLimit = HistoryStore::limit;
    // A stored history from this size on is read on another thread: until it
    // is in, historyEntries holds only the cleanings recorded since the start,
    // and historyEntriesChanged announces the whole list.
    static constexpr qsizetype historyReadInBackgroundFrom = HistoryStore::readInBackgroundFrom;

    // Loads every stored value; loading stores nothing and runs no write
    // effects. `telemetry` may be null: then no event is tracked. The clock
    // gives the current time and the time zone of the day key.
    AppState(PreferencesStore& store, Clock& clock, Clipboard& clipboard, LoginItems& loginItems,
             TelemetryService* telemetry, QObject* parent = nullptr);
    // The same with a fixed system locale, which then decides the language of
    // a first start and of the `system` setting.
    AppState(PreferencesStore& store, Clock& clock, Clipboard& clipboard, LoginItems& loginItems,
             TelemetryService* telemetry, const QLocale& systemLocale, QObject* parent = nullptr);
    ~AppState() override;

    AppTab activeAppTab() const { return activeAppTab_; }
    bool autoCleanEnabled() const { return autoCleanEnabled_; }
    bool launchAtLoginEnabled() const { return launchAtLoginEnabled_; }
    QString ignoredDomainsText() const { return ignoredDomainsText_; }
    // The user's own parameter rules as typed, one a line (OrvaneCore/UserRules.h).
    QString userRulesText() const { return userRulesText_; }
    bool unwrapRedirectsEnabled() const { return unwrapRedirectsEnabled_; }
    bool askBeforeCleaningEnabled() const { return askBeforeCleaningEnabled_; }
    bool telemetryEnabled() const { return telemetryEnabled_; }
    AppLanguage language() const { return language_; }
    OrvaneTheme appTheme() const { return appTheme_; }
    qint64 totalCleaned() const { return totalCleaned_; }
    qint64 totalTrackersRemoved() const { return totalTrackersRemoved_; }
    qint64 cleanedToday() const { return cleanedToday_; }
    // Shared with the newest history entry, the notice and the clipboard's write.
    const std::shared_ptr<const LinkCleaningResult>& lastResult() const { return lastResult_; }
    std::optional<QDateTime> lastCleanedAt() const { return lastCleanedAt_; }
    std::optional<QString> lastError() const { return lastError_; }
    // Whether "Start at Login" can work here (an installed application).
    bool canStartAtLogin() const;
    const QList<CleanHistoryEntry>& historyEntries() const { return history_.entries(); }
    // Whether a large stored history is still being read (see historyReadInBackgroundFrom).
    bool isReadingStoredHistory() const { return history_.isReading(); }

    void setActiveAppTab(AppTab tab);
    // Each write of a setting stores it, even when unchanged, then runs its effect.
    void setAutoCleanEnabled(bool enabled);
    void setLaunchAtLoginEnabled(bool enabled);
    void setIgnoredDomainsText(const QString& text);
    void setUserRulesText(const QString& text);
    void setUnwrapRedirectsEnabled(bool enabled);
    void setAskBeforeCleaningEnabled(bool enabled);
    void setTelemetryEnabled(bool enabled);
    void setLanguage(AppLanguage language);
    void setAppTheme(OrvaneTheme theme);

    // The ignore list as the cleaner uses it: one host per line, trimmed, lower-cased.
    QSet<QString> ignoredHosts() const;
    // The rules text read: the valid rules, and the lines that are not rules.
    const ParsedUserRules& userRules() const { return userRules_; }
    // The cleaner's configuration: the ignored hosts, the default tables, the
    // user's valid rules and whether redirect links are unwrapped.
    LinkCleanerConfiguration cleanerConfiguration() const;
    // The chooser for the language in force.
    LocalizedStrings strings() const;
    // Where the model takes the time from; the views that show times use it too.
    Clock& clock() const { return clock_; }
    // What a usage event tells of the model as it stands now.
    TelemetryContext telemetryContext() const;

    // Records one cleaning that has been written to the clipboard; the model
    // keeps the result itself, not a copy.
    void record(std::shared_ptr<const LinkCleaningResult> result);
    void record(const LinkCleaningResult& result);
    // Put one text of a history entry back on the clipboard (as the application's own write).
    void copyCleanedLink(const CleanHistoryEntry& entry);
    void restoreOriginalLink(const CleanHistoryEntry& entry);
    // Appends the host of the first link of the last cleaned text to the ignore list.
    void addIgnoredHostFromLastResult();
    // Empties the history and removes it from the store.
    void clearHistory();

    // The preferences store cannot write into `folder` (nothing: it writes
    // again); the model hears it from its store. While it cannot, lastError
    // says so, and a cleaning or another action that clears the message
    // leaves this one.
    void setStoreWriteFailure(std::optional<QString> folder);

signals:
    void activeAppTabChanged();
    void autoCleanEnabledChanged();
    void launchAtLoginEnabledChanged();
    void ignoredDomainsTextChanged();
    void userRulesTextChanged();
    void unwrapRedirectsEnabledChanged();
    void askBeforeCleaningEnabledChanged();
    void telemetryEnabledChanged();
    void languageChanged();
    void appThemeChanged();
    void totalCleanedChanged();
    void totalTrackersRemovedChanged();
    void cleanedTodayChanged();
    void lastResultChanged();
    void lastCleanedAtChanged();
    void lastErrorChanged();
    void historyEntriesChanged();

private:
    AppState(PreferencesStore& store, Clock& clock, Clipboard& clipboard, LoginItems& loginItems,
             TelemetryService* telemetry, std::optional<QLocale> systemLocale, QObject* parent);
    void load();
    // The count of the day of `now`: the stored one when "todayKey" is that day, else 0 after
    // storing the day's key and 0.
    qint64 rolledOverDayCount(const QDateTime& now);
    void applyLaunchAtLogin();
    void setLastError(std::optional<QString> message);
    // None, or the store's failure while it goes on.
    void clearLastError();
    std::optional<QString> storeFailureMessage() const;
    void track(TelemetryEventName event);

    PreferencesStore& defaults_;
    Clock& clock_;
    Clipboard& clipboard_;
    LoginItems& loginItems_;
    TelemetryService* telemetry_;
    std::optional<QLocale> systemLocale_;

    AppTab activeAppTab_ = AppTab::general;
    bool autoCleanEnabled_ = true;
    bool launchAtLoginEnabled_ = false;
    QString ignoredDomainsText_;
    QString userRulesText_;
    ParsedUserRules userRules_;  // userRulesText_ read
    bool unwrapRedirectsEnabled_ = false;
    bool askBeforeCleaningEnabled_ = false;
    bool telemetryEnabled_ = true;
    AppLanguage language_ = AppLanguage::english;
    OrvaneTheme appTheme_ = OrvaneTheme::graphite;
    qint64 totalCleaned_ = 0;
    qint64 totalTrackersRemoved_ = 0;
    qint64 cleanedToday_ = 0;
    std::shared_ptr<const LinkCleaningResult> lastResult_;
    std::optional<QDateTime> lastCleanedAt_;
    std::optional<QString> lastError_;
    HistoryStore history_;
    std::optional<QString> storeFailureFolder_;
};

}  // namespace orvane
