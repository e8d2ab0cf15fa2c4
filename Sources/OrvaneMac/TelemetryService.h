// Anonymous usage events: their names, their wire form, where they go, and the
// service that queues them in the preferences store and uploads them in batches.
#pragma once

#include "LocalizedStrings.h"
#include "Platform/BundleInfo.h"
#include "Platform/PreferencesStore.h"
#include "Platform/Scheduler.h"
#include "SettingsChoices.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace orvane {

enum class TelemetryEventName {
    appFirstLaunch,
    appOpened,
    appQuit,
    menuPopoverOpened,
    settingsOpened,
    cleaningEnabled,
    cleaningDisabled,
    linkCleaned,
    ignoredDomainAdded,
    ignoredDomainRemoved,
    themeChanged,
    languageChanged,
};

// The event's name on the wire, e.g. "link_cleaned".
QString rawValue(TelemetryEventName event);

// What an event tells of the application's state, as the model stands when
// the event happens (AppState::telemetryContext): the service never reads
// the model itself.
struct TelemetryContext {
    bool telemetryEnabled = true;
    bool autoCleanEnabled = true;
    bool askBeforeCleaningEnabled = false;
    AppLanguage language = AppLanguage::english;
    OrvaneTheme theme = OrvaneTheme::graphite;
    qint64 totalCleaned = 0;
};

// One recorded event.
struct TelemetryEnvelope {
    QString id;         // random UUID, lower case
    QString name;       // a TelemetryEventName raw value
    QString installID;  // "install_id"
    QDateTime createdAt;
    QMap<QString, QString> properties;

    QJsonObject toJson() const;
    // Nothing when a member is missing or has the wrong type.
    static std::optional<TelemetryEnvelope> fromJson(const QJsonObject& object);

    // The stored queue: a compact JSON array of envelopes, oldest first.
    static QByteArray encodeList(const QList<TelemetryEnvelope>& envelopes);
    // Nothing when the data is not such an array or any element is rejected.
    static std::optional<QList<TelemetryEnvelope>> decodeList(const QByteArray& data);

    friend bool operator==(const TelemetryEnvelope&, const TelemetryEnvelope&) = default;
};

// The body of one upload: {"events":[...]}.
struct TelemetryBatch {
    QList<TelemetryEnvelope> events;

    QByteArray toJson() const;
};

// Where batches are posted.
class TelemetryConfig {
public:
    TelemetryConfig() = delete;

    static inline const QString endpointKey = QStringLiteral("OrvaneTelemetryEndpoint");
    static inline const QString endpointPath = QStringLiteral("/functions/v1/telemetry-events");

    // "OrvaneTelemetryEndpoint" of the bundle when it is a valid URL, else the
    // built-in default of this build; nothing when the build has none.
    static std::optional<QUrl> endpointURL(const BundleInfo& bundleInfo);
    // The same with an explicit built-in base (scheme and host, e.g. "https://host").
    static std::optional<QUrl> endpointURL(const BundleInfo& bundleInfo, const QString& builtInBase);
};

class TelemetryService : public QObject {
    Q_OBJECT
public:
    static inline const QString installIDKey = QStringLiteral("telemetryInstallID");
    static inline const QString firstLaunchTrackedKey = QStringLiteral("telemetryFirstLaunchTracked");
    static inline const QString eventQueueKey = QStringLiteral("telemetryEventQueue");

    static constexpr int maximumQueuedEvents = 100;
    static constexpr int maximumBatchSize = 20;
    static constexpr Seconds debounceDelay{3.0};
    static constexpr Seconds retryDelay{30.0};
    static constexpr Seconds backlogDelay{0.5};
    static constexpr int requestTimeoutMilliseconds = 8000;

    // Posts to the bundle's endpoint entry, else to `builtInEndpointBase`
    // (this build's setting unless given) with the events path added.
    TelemetryService(PreferencesStore& store, Scheduler& scheduler, Clock& clock, BundleInfo bundleInfo,
                     QObject* parent = nullptr);
    TelemetryService(PreferencesStore& store, Scheduler& scheduler, Clock& clock, BundleInfo bundleInfo,
                     QString builtInEndpointBase, QObject* parent = nullptr);
    ~TelemetryService() override;

    // Where batches go; nothing when neither the bundle nor the build names a place.
    std::optional<QUrl> endpointURL() const;
    // Records one event when telemetry is on and an endpoint exists.
    void track(TelemetryEventName event, const TelemetryContext& context,
               const QMap<QString, QString>& extraProperties = {});
    void trackFirstLaunchIfNeeded(const TelemetryContext& context);
    // Replaces any pending upload timer with one of `delay`.
    void scheduleFlush(Seconds delay);
    // Starts one upload of the oldest events, unless one is in flight.
    void flush();

    // The anonymous installation identifier; made and stored on first use.
    QString installID() const;

    QList<TelemetryEnvelope> queuedEvents() const { return queue_; }
    bool isFlushing() const { return isFlushing_; }
    bool hasPendingFlush() const { return flushPending_; }
    const BundleInfo& bundleInfo() const { return bundleInfo_; }

    static QString removedParameterCountBucket(qint64 count);
    static QString cleanedCountBucket(qint64 count);

private:
    QMap<QString, QString> baseProperties(const TelemetryContext& context) const;
    void handleFlushResponse(const QList<TelemetryEnvelope>& batch, QNetworkReply* reply);
    void trimQueue();
    void saveQueue();
    static QList<TelemetryEnvelope> readQueue(const PreferencesStore& store);

    PreferencesStore& store_;
    Scheduler& scheduler_;
    Clock& clock_;
    BundleInfo bundleInfo_;
    QString builtInEndpointBase_;
    QNetworkAccessManager* network_;
    QList<TelemetryEnvelope> queue_;
    TimerHandle flushTimer_;
    bool flushPending_ = false;
    bool isFlushing_ = false;
};

}  // namespace orvane
