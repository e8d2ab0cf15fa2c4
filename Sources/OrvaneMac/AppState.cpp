/*
 * Keeps the settings, counters and last cleaning in memory and writes settings and counters
 * through to the preferences store. load() fills the fields at construction; after that a setter
 * changes the field, then the store, then emits its signal, so a slot reading back sees the new
 * value, and some setters go on to report a usage event. record() takes in a finished cleaning and
 * updates result, counters and history before it signals any of them. Store failures share
 * lastError_ with other messages, so the code compares texts to know which one is showing.
 */
#include "AppState.h"

#include "EngineText.h"
#include "Platform/Clipboard.h"
#include "Platform/LoginItems.h"
#include "Platform/PreferencesStore.h"
#include "Platform/Scheduler.h"
#include "PlatformTexts.h"
#include "TelemetryService.h"

#include <QDir>
#include <cmath>

namespace orvane {

namespace {

// The names the values are stored under. Renaming one makes the stored value look missing, and
// load() falls back to its default.
const QString autoCleanEnabledKey = QStringLiteral("autoCleanEnabled");
const QString launchAtLoginEnabledKey = QStringLiteral("launchAtLoginEnabled");
const QString ignoredDomainsTextKey = QStringLiteral("ignoredDomainsText");
const QString userRulesTextKey = QStringLiteral("userRulesText");
const QString unwrapRedirectsEnabledKey = QStringLiteral("unwrapRedirectsEnabled");
const QString askBeforeCleaningEnabledKey = QStringLiteral("askBeforeCleaningEnabled");
const QString telemetryEnabledKey = QStringLiteral("telemetryEnabled");
const QString languageKey = QStringLiteral("language");
const QString appThemeKey = QStringLiteral("appTheme");
const QString totalCleanedKey = QStringLiteral("totalCleaned");
const QString totalTrackersRemovedKey = QStringLiteral("totalTrackersRemoved");
const QString cleanedTodayKey = QStringLiteral("cleanedToday");
const QString todayKeyKey = QStringLiteral("todayKey");

// The lines of the ignore list, trimmed, without empty ones. A CR LF pair
// yields an empty piece between its two breaks, which is dropped like any other.
QStringList domainLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    // Runs one step past the last character, so a final line without a break is taken too.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text.at(i))) continue;
        const QString line = text.mid(start, i - start).trimmed();
        if (!line.isEmpty()) lines.append(line);
        start = i + 1;
    }
    return lines;
}

// An integer counter; a stored floating-point number counts by its whole part.
qint64 storedInteger(const PreferencesStore& store, const QString& key) {
    const auto value = store.object(key);
    if (!value) return 0;
    if (const auto* integer = std::get_if<std::int64_t>(&*value)) return *integer;
    if (const auto* number = std::get_if<double>(&*value)) {
        // The bound stays under the 64-bit limit of about 9.22e18, where the cast would be
        // undefined. 12.9 counts as 12; NaN, infinity and larger numbers count as 0.
        if (std::isfinite(*number) && std::abs(*number) < 9.0e18) return static_cast<qint64>(*number);
    }
    return 0;
}

}  // namespace

// The zone decides the day: 23:30 UTC already belongs to the next day one hour further east. The
// text is compared for equality with the stored key, so its format must not change between runs.
QString dayKey(const QDateTime& moment, const QTimeZone& zone) {
    const QDate date = moment.toTimeZone(zone).date();
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

AppState::AppState(PreferencesStore& store, Clock& clock, Clipboard& clipboard, LoginItems& loginItems,
                   TelemetryService* telemetry, QObject* parent)
    : AppState(store, clock, clipboard, loginItems, telemetry, std::optional<QLocale>(), parent) {}

AppState::AppState(PreferencesStore& store, Clock& clock, Clipboard& clipboard, LoginItems& loginItems,
                   TelemetryService* telemetry, const QLocale& systemLocale, QObject* parent)
    : AppState(store, clock, clipboard, loginItems, telemetry, std::optional<QLocale>(systemLocale), parent) {}

// Both public constructors end here. An empty systemLocale means that the system's locale is asked
// for at each use, while a given one stays fixed.
AppState::AppState(PreferencesStore& store, Clock& clock, Clipboard& clipboard, LoginItems& loginItems,
                   TelemetryService* telemetry, std::optional<QLocale> systemLocale, QObject* parent)
    : QObject(parent),
      defaults_(store),
      clock_(clock),
      clipboard_(clipboard),
      loginItems_(loginItems),
      telemetry_(telemetry),
      systemLocale_(std::move(systemLocale)),
      history_(store) {
    // Needs the store, clock and locale members set above. It fills fields directly, so loading
    // emits none of the change signals and tracks no event.
    load();
    connect(&history_, &HistoryStore::storedHistoryRead, this, &AppState::historyEntriesChanged);
    // The footer says so while the store cannot write.
    defaults_.setWriteFailureHandler([this](bool failing) {
        setStoreWriteFailure(failing ? std::optional<QString>(defaults_.folder()) : std::nullopt);
    });
}

// The store is only referenced and may outlive this object; the handler captures `this` and must
// not be called after it is gone.
AppState::~AppState() { defaults_.setWriteFailureHandler({}); }

void AppState::load() {
    autoCleanEnabled_ = defaults_.valueOf<bool>(autoCleanEnabledKey).value_or(true);
    launchAtLoginEnabled_ = defaults_.valueOf<bool>(launchAtLoginEnabledKey).value_or(false);
    ignoredDomainsText_ = defaults_.stringValue(ignoredDomainsTextKey).value_or(QString());
    userRulesText_ = defaults_.stringValue(userRulesTextKey).value_or(QString());
    // Parsed once and kept, so cleanerConfiguration() need not parse again. Text and parsed rules
    // must change together, as in setUserRulesText().
    userRules_ = parseUserRules(toEngineText(userRulesText_));
    unwrapRedirectsEnabled_ = defaults_.valueOf<bool>(unwrapRedirectsEnabledKey).value_or(false);
    askBeforeCleaningEnabled_ = defaults_.valueOf<bool>(askBeforeCleaningEnabledKey).value_or(false);
    telemetryEnabled_ = defaults_.valueOf<bool>(telemetryEnabledKey).value_or(true);

    const std::optional<QString> theme = defaults_.stringValue(appThemeKey);
    // A stored name that no theme has is treated like a missing one.
    appTheme_ = (theme ? orvaneThemeFromRawValue(*theme) : std::nullopt).value_or(OrvaneTheme::graphite);

    const std::optional<QString> language = defaults_.stringValue(languageKey);
    const std::optional<AppLanguage> storedLanguage = language ? appLanguageFromRawValue(*language) : std::nullopt;
    // The default is not written back, so until a language is chosen each start derives it from
    // the locale again.
    language_ = storedLanguage ? *storedLanguage : defaultAppLanguage(systemLocale_.value_or(QLocale::system()));

    totalCleaned_ = storedInteger(defaults_, totalCleanedKey);
    totalTrackersRemoved_ = storedInteger(defaults_, totalTrackersRemovedKey);
    cleanedToday_ = rolledOverDayCount(clock_.now());
}

// Gives the count stored for today, and on a new day first resets it in the store. With 7 left
// from yesterday it returns 0, and record() makes that 1; the next cleaning that day reads 1 and
// stores 2.
qint64 AppState::rolledOverDayCount(const QDateTime& now) {
    const QString today = dayKey(now, clock_.timeZone());
    // A missing key compares unequal, so a first run is handled as a new day.
    if (defaults_.stringValue(todayKeyKey) == today) return storedInteger(defaults_, cleanedTodayKey);
    // The batch keeps the pair together: the new day stored beside the old count would carry
    // yesterday's cleanings over.
    PreferencesStore::Batch batch(defaults_);
    defaults_.setString(todayKeyKey, today);
    defaults_.setInteger(cleanedTodayKey, 0);
    return 0;
}

LocalizedStrings AppState::strings() const {
    return LocalizedStrings(language_, systemLocale_.value_or(QLocale::system()));
}

// Lower-cased and gathered in a set, so lines that differ only in case count once.
QSet<QString> AppState::ignoredHosts() const {
    QSet<QString> hosts;
    for (const QString& line : domainLines(ignoredDomainsText_)) hosts.insert(line.toLower());
    return hosts;
}

// A snapshot by value: a setting changed later needs a new call to take effect. Only valid rules
// go in; lines with errors stay behind in userRules_.
LinkCleanerConfiguration AppState::cleanerConfiguration() const {
    StringSet hosts;
    for (const QString& host : ignoredHosts()) hosts.insert(toEngineText(host));
    LinkCleanerConfiguration configuration = LinkCleanerConfiguration::withDefaults(hosts);
    configuration.userRules = userRules_.rules;
    configuration.unwrapsRedirects = unwrapRedirectsEnabled_;
    return configuration;
}

TelemetryContext AppState::telemetryContext() const {
    return {telemetryEnabled_, autoCleanEnabled_, askBeforeCleaningEnabled_, language_, appTheme_, totalCleaned_};
}

void AppState::track(TelemetryEventName event) {
    // Works without a telemetry service. The user's opt-out is not tested here but travels in the
    // context as telemetryEnabled_.
    if (telemetry_) telemetry_->track(event, telemetryContext());
}

void AppState::setLastError(std::optional<QString> message) {
    lastError_ = std::move(message);
    emit lastErrorChanged();
}

// Built anew on each call from the current folder and language. Callers that compare it with
// lastError_ must do so before changing either.
std::optional<QString> AppState::storeFailureMessage() const {
    if (!storeFailureFolder_) return std::nullopt;
    QString folder = *storeFailureFolder_;
    // The slash belongs to the comparison: with home "/home/a" the folder "/home/ab" must not be
    // shortened. "/home/a/x" becomes "~/x".
    const QString home = QDir::homePath() + QLatin1Char('/');
    if (folder.startsWith(home)) folder = QStringLiteral("~/") + folder.mid(home.size());
    return strings()
        .choose(QStringLiteral("Orvane cannot save its settings in %1."),
                QStringLiteral("Orvane kann seine Einstellungen nicht in %1 speichern."))
        .arg(folder);
}

// Clearing brings a lasting store failure back into view; the message is empty only while the
// store can write.
void AppState::clearLastError() { setLastError(storeFailureMessage()); }

void AppState::setStoreWriteFailure(std::optional<QString> folder) {
    // Has to be worked out before the folder is replaced, since the message is made from it.
    const bool shown = storeFailureFolder_ && lastError_ == storeFailureMessage();
    storeFailureFolder_ = std::move(folder);
    if (storeFailureFolder_)
        setLastError(storeFailureMessage());
    else if (shown)
        setLastError(std::nullopt);  // another message stays
}

// Held in memory only; nothing is stored.
void AppState::setActiveAppTab(AppTab tab) {
    activeAppTab_ = tab;
    emit activeAppTabChanged();
}

void AppState::setAutoCleanEnabled(bool enabled) {
    PreferencesStore::Batch batch(defaults_);  // the setting and its usage event in one write
    const bool old = autoCleanEnabled_;
    autoCleanEnabled_ = enabled;
    defaults_.setBool(autoCleanEnabledKey, enabled);
    emit autoCleanEnabledChanged();
    // Setting the same value again still stores and signals, but counts as no event. The field is
    // already changed, so the event's context carries the new state.
    if (enabled != old) track(enabled ? TelemetryEventName::cleaningEnabled : TelemetryEventName::cleaningDisabled);
}

void AppState::setLaunchAtLoginEnabled(bool enabled) {
    launchAtLoginEnabled_ = enabled;
    defaults_.setBool(launchAtLoginEnabledKey, enabled);
    emit launchAtLoginEnabledChanged();
    applyLaunchAtLogin();
}

bool AppState::canStartAtLogin() const { return loginItems_.isInstalledApplication(); }

void AppState::applyLaunchAtLogin() {
    const LocalizedStrings text = strings();
    // Where starting at login is not possible, neither registering nor unregistering is tried,
    // though the setting has been stored.
    if (!canStartAtLogin()) {
        setLastError(PlatformTexts(text).startAtLoginUnavailable());
        return;
    }
    const bool succeeded = launchAtLoginEnabled_ ? loginItems_.registerApp() : loginItems_.unregisterApp();
    if (succeeded) {
        clearLastError();
    } else {
        // The toggle keeps the user's choice; only the message tells of the failure.
        setLastError(PlatformTexts(text).startAtLoginFailed());
    }
}

void AppState::setIgnoredDomainsText(const QString& text) {
    PreferencesStore::Batch batch(defaults_);  // the setting and its usage event in one write
    // Counted before the field is overwritten, as the old text is gone afterwards.
    const qsizetype oldCount = domainLines(ignoredDomainsText_).size();
    ignoredDomainsText_ = text;
    defaults_.setString(ignoredDomainsTextKey, text);
    emit ignoredDomainsTextChanged();
    const qsizetype newCount = domainLines(text).size();
    // Only the number of lines is compared: swapping one domain for another sends no event, and
    // pasting three at once sends one.
    if (newCount > oldCount) track(TelemetryEventName::ignoredDomainAdded);
    if (newCount < oldCount) track(TelemetryEventName::ignoredDomainRemoved);
}

void AppState::setUserRulesText(const QString& text) {
    userRulesText_ = text;
    // Parsed before the signal, so that a slot never sees the new text with the old rules.
    userRules_ = parseUserRules(toEngineText(text));
    defaults_.setString(userRulesTextKey, text);
    emit userRulesTextChanged();
}

void AppState::setUnwrapRedirectsEnabled(bool enabled) {
    unwrapRedirectsEnabled_ = enabled;
    defaults_.setBool(unwrapRedirectsEnabledKey, enabled);
    emit unwrapRedirectsEnabledChanged();
}

void AppState::setAskBeforeCleaningEnabled(bool enabled) {
    askBeforeCleaningEnabled_ = enabled;
    defaults_.setBool(askBeforeCleaningEnabledKey, enabled);
    emit askBeforeCleaningEnabledChanged();
}

void AppState::setTelemetryEnabled(bool enabled) {
    telemetryEnabled_ = enabled;
    defaults_.setBool(telemetryEnabledKey, enabled);
    emit telemetryEnabledChanged();
}

void AppState::setLanguage(AppLanguage language) {
    PreferencesStore::Batch batch(defaults_);  // the setting and its usage event in one write
    const AppLanguage old = language_;
    // Tested while the old language is still set; afterwards the message would be built in the new
    // one and no longer match the text on show.
    const bool storeFailureShown = storeFailureFolder_ && lastError_ == storeFailureMessage();
    language_ = language;
    defaults_.setString(languageKey, rawValue(language));
    emit languageChanged();
    if (storeFailureShown) setLastError(storeFailureMessage());  // in the new language
    if (language != old) track(TelemetryEventName::languageChanged);
}

void AppState::setAppTheme(OrvaneTheme theme) {
    PreferencesStore::Batch batch(defaults_);  // the setting and its usage event in one write
    const OrvaneTheme old = appTheme_;
    appTheme_ = theme;
    defaults_.setString(appThemeKey, rawValue(theme));
    emit appThemeChanged();
    if (theme != old) track(TelemetryEventName::themeChanged);
}

// Copies the result once into shared ownership and leaves the work to the overload below.
void AppState::record(const LinkCleaningResult& result) { record(std::make_shared<const LinkCleaningResult>(result)); }

void AppState::record(std::shared_ptr<const LinkCleaningResult> result) {
    PreferencesStore::Batch batch(defaults_);  // counters and history reach the disk as one write
    const QDateTime now = clock_.now();
    // Read now, because `result` is moved into the history entry further down. lastResult_ keeps
    // its own share and is not affected by that move.
    const auto removed = static_cast<qint64>(result->removedItems.size());

    lastResult_ = result;
    lastCleanedAt_ = now;
    // Assigned directly and not through setLastError(), which would signal before the counters and
    // history are in place.
    lastError_ = storeFailureMessage();  // a store that cannot write is still worth telling
    totalCleaned_ += 1;
    totalTrackersRemoved_ += removed;
    // The stored count is the base, so the first cleaning of a new day counts 1.
    cleanedToday_ = rolledOverDayCount(now) + 1;
    defaults_.setInteger(totalCleanedKey, totalCleaned_);
    defaults_.setInteger(totalTrackersRemovedKey, totalTrackersRemoved_);
    defaults_.setString(todayKeyKey, dayKey(now, clock_.timeZone()));
    defaults_.setInteger(cleanedTodayKey, cleanedToday_);

    history_.prepend(CleanHistoryEntry::fromResult(std::move(result), now));

    // Observers see the whole cleaning in place, whichever signal they follow.
    emit lastResultChanged();
    emit lastCleanedAtChanged();
    emit lastErrorChanged();
    emit totalCleanedChanged();
    emit totalTrackersRemovedChanged();
    emit cleanedTodayChanged();
    emit historyEntriesChanged();

    // Comes last so that the context holds the new total. It bypasses track(), which takes no
    // extra properties, and the number removed is sent as a bucket.
    if (telemetry_) {
        telemetry_->track(TelemetryEventName::linkCleaned, telemetryContext(),
                          {{QStringLiteral("removed_parameter_count_bucket"),
                            TelemetryService::removedParameterCountBucket(removed)}});
    }
}

void AppState::copyCleanedLink(const CleanHistoryEntry& entry) {
    clipboard_.writeOwnText(entry.sharedCleanedText());
    clearLastError();
}

void AppState::restoreOriginalLink(const CleanHistoryEntry& entry) {
    clipboard_.writeOwnText(entry.sharedOriginalText());
    clearLastError();
}

// Adds the host of the first link in the last cleaned text that has one. Without a result, without
// such a host, or with the host already listed, nothing changes.
void AppState::addIgnoredHostFromLastResult() {
    if (!lastResult_) return;

    std::optional<QString> host;
    for (const LinkMatch& match : LinkDetector().matches(lastResult_->cleanedText)) {
        const std::optional<LinkParts> parts = splitLink(match.url);
        if (!parts || parts->host.empty()) continue;  // a mail link has no host
        host = fromEngineText(parts->host).toLower();
        break;
    }
    if (!host || host->isEmpty()) return;
    // Both sides are lower-case here, so a host typed with capitals is still recognised.
    if (ignoredHosts().contains(*host)) return;

    // The separator depends on the trimmed text; the host goes after the text as it stands.
    const QString separator = ignoredDomainsText_.trimmed().isEmpty() ? QString() : QStringLiteral("\n");
    // Going through the setter stores the text, signals the change and counts the added domain.
    setIgnoredDomainsText(ignoredDomainsText_ + separator + *host);
}

void AppState::clearHistory() {
    // Only the history goes; the counters and the last result stay.
    history_.clear();
    emit historyEntriesChanged();
}

}  // namespace orvane
