/*
 * Builds anonymous usage events, keeps them in a queue mirrored in the preferences store, and
 * posts them as JSON in batches. An event enters through track, which stamps, queues, saves and
 * starts a delay timer; the timer calls flush, and the reply handler either schedules a retry or
 * removes what was sent. The envelope functions turn events into JSON and back, both for the store
 * and for the upload. The queue changes only by appending, trimming and removal after a successful
 * upload, and each of these paths ends in a save. One flag keeps uploads from overlapping, and one
 * timer holds the next attempt, whichever path asked for it.
 */
#include "TelemetryService.h"

#include "LocalizedStrings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QOperatingSystemVersion>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>
#include <QUuid>

namespace orvane {

// The switch has no default branch, so a compiler that checks enum switches can report an event
// added without a wire name.
QString rawValue(TelemetryEventName event) {
    switch (event) {
        case TelemetryEventName::appFirstLaunch:
            return QStringLiteral("app_first_launch");
        case TelemetryEventName::appOpened:
            return QStringLiteral("app_opened");
        case TelemetryEventName::appQuit:
            return QStringLiteral("app_quit");
        case TelemetryEventName::menuPopoverOpened:
            return QStringLiteral("menu_popover_opened");
        case TelemetryEventName::settingsOpened:
            return QStringLiteral("settings_opened");
        case TelemetryEventName::cleaningEnabled:
            return QStringLiteral("cleaning_enabled");
        case TelemetryEventName::cleaningDisabled:
            return QStringLiteral("cleaning_disabled");
        case TelemetryEventName::linkCleaned:
            return QStringLiteral("link_cleaned");
        case TelemetryEventName::ignoredDomainAdded:
            return QStringLiteral("ignored_domain_added");
        case TelemetryEventName::ignoredDomainRemoved:
            return QStringLiteral("ignored_domain_removed");
        case TelemetryEventName::themeChanged:
            return QStringLiteral("theme_changed");
        case TelemetryEventName::languageChanged:
            return QStringLiteral("language_changed");
    }
    // Reached only by a value outside the enumerators; the result is then a null string.
    return {};
}

namespace {

QString newLowercaseUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }

// Whole seconds in UTC, written with "Z" (Qt::ISODate would write "+00:00"
// for a time in the UTC zone object). A format string uses the C locale.
QString timestampText(const QDateTime& moment) {
    // The quoted Z is plain text in the format, so the conversion to UTC must come first;
    // otherwise local digits would be labelled as UTC.
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<QDateTime> parseTimestamp(const QString& text) {
    const QDateTime moment = QDateTime::fromString(text, Qt::ISODate);
    // A time without a zone would be read as local time; the wire form always has one.
    if (!moment.isValid() || moment.timeSpec() == Qt::LocalTime) return std::nullopt;
    // A numeric offset is accepted too: "2024-05-01T12:00:00+02:00" becomes 10:00 UTC.
    return moment.toUTC();
}

// A missing key yields an undefined value, which is not a string, so absent, null and numeric
// members all give nothing. An empty string counts as present.
std::optional<QString> stringMember(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

// Running on Linux, the envelope's "macos_major_version" carries the
// distribution's major version (the leading number of QSysInfo::productVersion(),
// e.g. "12" on Debian 12, "0" when it has none); on macOS the system's own.
QString operatingSystemMajorVersion() {
    const QOperatingSystemVersion current = QOperatingSystemVersion::current();
    if (current.type() != QOperatingSystemVersion::Unknown && current.majorVersion() >= 0)
        return QString::number(current.majorVersion());
    static const QRegularExpression leadingNumber(QStringLiteral("^\\d+"));
    const QRegularExpressionMatch match = leadingNumber.match(QSysInfo::productVersion());
    if (!match.hasMatch()) return QStringLiteral("0");
    // Going through a number drops leading zeros and everything after the first digits: "22.04"
    // gives "22".
    return QString::number(match.captured().toULongLong());
}

// "architecture" is the build's real one (the Mac build is Apple silicon only,
// the Linux build may be either): Qt's names mapped to the wire's.
QString buildArchitecture() {
    // An architecture outside the two pairs below goes out under Qt's own name.
    const QString qtName = QSysInfo::buildCpuArchitecture();
    if (qtName == QLatin1String("arm64") || qtName == QLatin1String("aarch64")) return QStringLiteral("arm64");
    if (qtName == QLatin1String("x86_64") || qtName == QLatin1String("amd64")) return QStringLiteral("x86_64");
    return qtName;
}

}  // namespace

// Envelope and batch

QJsonObject TelemetryEnvelope::toJson() const {
    QJsonObject props;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) props.insert(it.key(), it.value());
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("install_id"), installID},
        {QStringLiteral("created_at"), timestampText(createdAt)},
        {QStringLiteral("properties"), props},
    };
}

// The counterpart of toJson. The name is not compared with the known events, so a stored event
// with an unfamiliar name is kept and sent on as it is.
std::optional<TelemetryEnvelope> TelemetryEnvelope::fromJson(const QJsonObject& object) {
    const auto id = stringMember(object, QStringLiteral("id"));
    const auto name = stringMember(object, QStringLiteral("name"));
    const auto installID = stringMember(object, QStringLiteral("install_id"));
    const auto createdAtText = stringMember(object, QStringLiteral("created_at"));
    const QJsonValue propertiesValue = object.value(QStringLiteral("properties"));
    if (!id || !name || !installID || !createdAtText || !propertiesValue.isObject()) return std::nullopt;
    const auto createdAt = parseTimestamp(*createdAtText);
    if (!createdAt) return std::nullopt;

    TelemetryEnvelope envelope{*id, *name, *installID, *createdAt, {}};
    const QJsonObject props = propertiesValue.toObject();
    for (auto it = props.constBegin(); it != props.constEnd(); ++it) {
        // One property that is not a string rejects the whole envelope, not just that property. An
        // empty properties object is fine.
        if (!it.value().isString()) return std::nullopt;
        envelope.properties.insert(it.key(), it.value().toString());
    }
    return envelope;
}

QByteArray TelemetryEnvelope::encodeList(const QList<TelemetryEnvelope>& envelopes) {
    QJsonArray array;
    for (const auto& envelope : envelopes) array.append(envelope.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// All or nothing: a single bad element discards the whole list, so a caller gets either every
// stored event in order or nothing. Empty data is a parse error, whereas "[]" decodes to an empty
// list.
std::optional<QList<TelemetryEnvelope>> TelemetryEnvelope::decodeList(const QByteArray& data) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    QList<TelemetryEnvelope> envelopes;
    for (const QJsonValue& element : document.array()) {
        if (!element.isObject()) return std::nullopt;
        auto envelope = fromJson(element.toObject());
        if (!envelope) return std::nullopt;
        envelopes.append(std::move(*envelope));
    }
    return envelopes;
}

QByteArray TelemetryBatch::toJson() const {
    QJsonArray array;
    for (const auto& envelope : events) array.append(envelope.toJson());
    return QJsonDocument(QJsonObject{{QStringLiteral("events"), array}}).toJson(QJsonDocument::Compact);
}

// Endpoint

std::optional<QUrl> TelemetryConfig::endpointURL(const BundleInfo& bundleInfo) {
    return endpointURL(bundleInfo, QStringLiteral(ORVANE_TELEMETRY_ENDPOINT));
}

// The bundle's entry is tried first; a missing or unusable one falls through to the built-in base.
// Both must carry a scheme and a host, so a bare "host" is refused.
std::optional<QUrl> TelemetryConfig::endpointURL(const BundleInfo& bundleInfo, const QString& builtInBase) {
    const auto isUsable = [](const QUrl& url) {
        return url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty();
    };
    if (const auto configured = bundleInfo.string(endpointKey)) {
        const QUrl url(*configured, QUrl::StrictMode);
        // A configured address is taken as complete: endpointPath is added only to the built-in
        // base.
        if (isUsable(url)) return url;
    }
    QString base = builtInBase.trimmed();
    if (base.isEmpty()) return std::nullopt;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    const QUrl url(base + endpointPath, QUrl::StrictMode);
    if (!isUsable(url)) return std::nullopt;
    return url;
}

// Service

TelemetryService::TelemetryService(PreferencesStore& store, Scheduler& scheduler, Clock& clock, BundleInfo bundleInfo,
                                   QObject* parent)
    : TelemetryService(store, scheduler, clock, std::move(bundleInfo), QStringLiteral(ORVANE_TELEMETRY_ENDPOINT),
                       parent) {}

// The store, scheduler and clock are held by reference and must outlive the service. The queue
// starts with whatever an earlier run left in the store, but no timer starts here: those events
// wait for the next track, scheduleFlush or flush.
TelemetryService::TelemetryService(PreferencesStore& store, Scheduler& scheduler, Clock& clock, BundleInfo bundleInfo,
                                   QString builtInEndpointBase, QObject* parent)
    : QObject(parent),
      store_(store),
      scheduler_(scheduler),
      clock_(clock),
      bundleInfo_(std::move(bundleInfo)),
      builtInEndpointBase_(std::move(builtInEndpointBase)),
      network_(new QNetworkAccessManager(this)),
      queue_(readQueue(store)) {
    // An identifier exists from the first start on, whatever the setting.
    installID();
}

// Worked out anew at each call; track and flush both ask, so neither relies on an earlier answer.
std::optional<QUrl> TelemetryService::endpointURL() const {
    return TelemetryConfig::endpointURL(bundleInfo_, builtInEndpointBase_);
}

TelemetryService::~TelemetryService() = default;

// Although const, this may write to the store: the first call on a store without an identifier
// creates one, and later calls read the same text back.
QString TelemetryService::installID() const {
    if (const auto stored = store_.stringValue(installIDKey)) return *stored;
    const QString made = newLowercaseUuid();
    store_.setString(installIDKey, made);
    return made;
}

// Upper bounds are inclusive: 2 gives "1-2", 3 gives "3-5", 10 gives "6-10", and "10+" starts at
// 11. Negative counts fall into "0".
QString TelemetryService::removedParameterCountBucket(qint64 count) {
    if (count <= 0) return QStringLiteral("0");
    if (count <= 2) return QStringLiteral("1-2");
    if (count <= 5) return QStringLiteral("3-5");
    if (count <= 10) return QStringLiteral("6-10");
    return QStringLiteral("10+");
}

// Same scheme with wider steps: 25 gives "6-25", 26 gives "26-100", and "100+" starts at 101.
QString TelemetryService::cleanedCountBucket(qint64 count) {
    if (count <= 0) return QStringLiteral("0");
    if (count <= 5) return QStringLiteral("1-5");
    if (count <= 25) return QStringLiteral("6-25");
    if (count <= 100) return QStringLiteral("26-100");
    return QStringLiteral("100+");
}

QMap<QString, QString> TelemetryService::baseProperties(const TelemetryContext& context) const {
    // Automatic cleaning being off outweighs the ask setting: with it off and ask on, the mode is
    // "manual". "ask" needs both to be on.
    QString cleaningMode = QStringLiteral("auto");
    if (!context.autoCleanEnabled)
        cleaningMode = QStringLiteral("manual");
    else if (context.askBeforeCleaningEnabled)
        cleaningMode = QStringLiteral("ask");
    return {
        {QStringLiteral("app_version"),
         bundleInfo_.string(QStringLiteral("CFBundleShortVersionString")).value_or(QStringLiteral(ORVANE_VERSION))},
        {QStringLiteral("build_number"),
         bundleInfo_.string(QStringLiteral("CFBundleVersion")).value_or(QStringLiteral("10"))},
        {QStringLiteral("macos_major_version"), operatingSystemMajorVersion()},
        {QStringLiteral("architecture"), buildArchitecture()},
        {QStringLiteral("app_language"), rawValue(context.language)},
        {QStringLiteral("cleaning_mode"), cleaningMode},
        {QStringLiteral("theme"), rawValue(context.theme)},
        {QStringLiteral("cleaned_count_bucket"), cleanedCountBucket(context.totalCleaned)},
    };
}

void TelemetryService::track(TelemetryEventName event, const TelemetryContext& context,
                             const QMap<QString, QString>& extraProperties) {
    // Both checks come before the queue is touched, so an event that fails either is dropped, not
    // kept for later.
    if (!context.telemetryEnabled) return;
    if (!endpointURL()) return;

    QMap<QString, QString> properties = baseProperties(context);
    // Inserting replaces an existing key, so an extra property wins over the base property of the
    // same name.
    for (auto it = extraProperties.cbegin(); it != extraProperties.cend(); ++it)
        properties.insert(it.key(), it.value());

    const QDateTime now = clock_.now();
    queue_.append(TelemetryEnvelope{
        newLowercaseUuid(),
        rawValue(event),
        installID(),
        // Kept at the precision of the wire form, so the stored queue reads back equal.
        QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch(), QTimeZone::utc()),
        properties,
    });
    // Trimming before saving keeps the stored list within the same limit as the one in memory.
    trimQueue();
    saveQueue();
    // Each event restarts the wait: events at 0, 2 and 4 seconds lead to one flush at 7. This also
    // replaces a longer retry wait that is still running.
    scheduleFlush(debounceDelay);
}

void TelemetryService::trackFirstLaunchIfNeeded(const TelemetryContext& context) {
    if (store_.boolValue(firstLaunchTrackedKey)) return;
    track(TelemetryEventName::appFirstLaunch, context);
    // Stored whatever `track` did: a first start with telemetry off is never reported later.
    store_.setBool(firstLaunchTrackedKey, true);
}

// There is a single timer, and the latest request wins, even when its delay is longer than what
// was left of the old one.
void TelemetryService::scheduleFlush(Seconds delay) {
    flushTimer_.cancel();
    flushPending_ = true;
    // The callback may still run after the service is destroyed; the guarded pointer is then null
    // and it returns.
    QPointer<TelemetryService> self(this);
    flushTimer_ = scheduler_.scheduleOnce(delay, [self] {
        if (!self) return;
        self->flushPending_ = false;
        self->flush();
    });
}

void TelemetryService::flush() {
    // Nothing is lost by returning here: when the running request ends, the reply handler
    // schedules another flush if it failed or if events remain.
    if (isFlushing_) return;
    if (queue_.isEmpty()) return;
    const auto endpoint = endpointURL();
    if (!endpoint) return;

    isFlushing_ = true;
    // A copy of the oldest events; they stay in the queue and the store until the upload succeeds.
    // After a failure they are therefore sent again with the same ids.
    const QList<TelemetryEnvelope> batch = queue_.mid(0, maximumBatchSize);

    QNetworkRequest request(*endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Qt has no transfer timeout unless one is set.
    request.setTransferTimeout(requestTimeoutMilliseconds);

    QNetworkReply* reply = network_->post(request, TelemetryBatch{batch}.toJson());
    // With this as the context object, the connection ends with the service, so the handler does
    // not run on a destroyed one.
    connect(reply, &QNetworkReply::finished, this, [this, batch, reply] { handleFlushResponse(batch, reply); });
}

void TelemetryService::handleFlushResponse(const QList<TelemetryEnvelope>& batch, QNetworkReply* reply) {
    // The reply is still emitting its finished signal here, so its deletion has to wait for the
    // event loop.
    reply->deleteLater();
    isFlushing_ = false;

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without an HTTP answer, as after a timeout or a failed connection, there is no status; 0
    // lies outside the success range and leads to a retry.
    const int statusCode = status.isValid() ? status.toInt() : 0;
    if (reply->error() != QNetworkReply::NoError || statusCode < 200 || statusCode > 299) {
        scheduleFlush(retryDelay);
        return;
    }

    // Matching by id matters because trimming may shift the front of the queue during the request.
    // With 100 queued, 20 in flight and 5 new events, the 5 oldest are trimmed; removal by id
    // takes the other 15 and leaves 85, while dropping the first 20 would lose 5 unsent events.
    QSet<QString> sentIDs;
    for (const auto& envelope : batch) sentIDs.insert(envelope.id);
    // Events recorded while the request was in flight stay; events of the batch
    // that were trimmed away meanwhile are simply not found.
    queue_.removeIf([&](const TelemetryEnvelope& envelope) { return sentIDs.contains(envelope.id); });
    // Without this save, a restart would read the delivered events back and send them again.
    saveQueue();

    // A backlog drains in steps: 45 events go out as 20, 20 and 5, with a short pause after each
    // reply.
    if (!queue_.isEmpty()) scheduleFlush(backlogDelay);
}

void TelemetryService::trimQueue() {
    // The oldest events sit at the front and go first: 103 queued events lose the first 3.
    if (queue_.size() > maximumQueuedEvents) queue_.remove(0, queue_.size() - maximumQueuedEvents);
}

// Rewrites the whole list each time; an empty queue is stored as "[]".
void TelemetryService::saveQueue() { store_.setData(eventQueueKey, TelemetryEnvelope::encodeList(queue_)); }

// Static, since the constructor calls it while still initialising members. Data that cannot be
// decoded counts as an empty queue, and the next save replaces it.
QList<TelemetryEnvelope> TelemetryService::readQueue(const PreferencesStore& store) {
    const auto data = store.dataValue(eventQueueKey);
    if (!data) return {};
    return TelemetryEnvelope::decodeList(*data).value_or(QList<TelemetryEnvelope>{});
}

}  // namespace orvane
