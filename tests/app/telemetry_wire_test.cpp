// Usage events on the wire: names, buckets, the JSON of an envelope and of a
// batch, the stored queue's decoding, the endpoint, and the base properties.
#include "AppState.h"
#include "Clipboard.h"
#include "LoginItems.h"
#include "TelemetryService.h"
#include "MemoryClipboard.h"
#include "MemoryLoginItems.h"
#include "MemoryPreferencesStore.h"
#include "VirtualScheduler.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

using namespace orvane;

namespace {

// Only lowercase hex digits pass, so an uppercase UUID or one wrapped in braces fails. The version
// and variant digits are not checked.
const QRegularExpression lowercaseUuid(
    QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));

// Uses EXPECT because the ASSERT macros only work in functions that return void. After a parse
// error the document is null and object() gives an empty object, so the caller carries on and its
// own checks fail too.
QJsonObject parseObject(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << bytes.toStdString();
    return document.object();
}

// Two envelopes from here differ in their id alone, so a comparison that mixes them up can only be
// caught by passing different ids. The time has no fraction of a second, which lets an envelope
// equal itself after a trip through the whole-second timestamp.
TelemetryEnvelope sampleEnvelope(const QString& id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")) {
    return TelemetryEnvelope{
        id,
        QStringLiteral("link_cleaned"),
        QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7"),
        QDateTime::fromSecsSinceEpoch(1773480605, QTimeZone::utc()),  // 2026-03-14T09:30:05Z
        {{QStringLiteral("theme"), QStringLiteral("light")},
         {QStringLiteral("removed_parameter_count_bucket"), QStringLiteral("1-2")}},
    };
}

}  // namespace

// The names are written out as literals rather than taken from the code, so renaming one on the
// wire fails here. Nothing forces the table to be complete: a new event goes unchecked until it
// gets its own row.
TEST(TelemetryEventNameTest, RawValuesAreTheWireNames) {
    const std::pair<TelemetryEventName, const char*> cases[] = {
        {TelemetryEventName::appFirstLaunch, "app_first_launch"},
        {TelemetryEventName::appOpened, "app_opened"},
        {TelemetryEventName::appQuit, "app_quit"},
        {TelemetryEventName::menuPopoverOpened, "menu_popover_opened"},
        {TelemetryEventName::settingsOpened, "settings_opened"},
        {TelemetryEventName::cleaningEnabled, "cleaning_enabled"},
        {TelemetryEventName::cleaningDisabled, "cleaning_disabled"},
        {TelemetryEventName::linkCleaned, "link_cleaned"},
        {TelemetryEventName::ignoredDomainAdded, "ignored_domain_added"},
        {TelemetryEventName::ignoredDomainRemoved, "ignored_domain_removed"},
        {TelemetryEventName::themeChanged, "theme_changed"},
        {TelemetryEventName::languageChanged, "language_changed"},
    };
    for (const auto& [event, wire] : cases) EXPECT_EQ(rawValue(event), QString::fromLatin1(wire));
}

// Each range is probed at its first and last value, where an off-by-one would show. The open
// labels start one above the number they carry: 10 removed parameters still fall in "6-10" and 11
// is the first "10+", just as 100 cleaned links give "26-100" and 101 gives "100+".
TEST(TelemetryBucketTest, BothRulesIncludeTheirBounds) {
    const std::pair<qint64, const char*> removed[] = {
        {0, "0"}, {1, "1-2"}, {2, "1-2"}, {3, "3-5"}, {5, "3-5"}, {6, "6-10"}, {10, "6-10"}, {11, "10+"}, {5000, "10+"},
    };
    for (const auto& [count, bucket] : removed)
        EXPECT_EQ(TelemetryService::removedParameterCountBucket(count), QString::fromLatin1(bucket)) << count;

    // The largest 64-bit count guards against narrowing: cut to 32 bits it would turn into -1 and
    // miss the top bucket.
    const std::pair<qint64, const char*> cleaned[] = {
        {0, "0"},       {1, "1-5"},      {5, "1-5"},    {6, "6-25"},         {25, "6-25"},
        {26, "26-100"}, {100, "26-100"}, {101, "100+"}, {INT64_MAX, "100+"},
    };
    for (const auto& [count, bucket] : cleaned)
        EXPECT_EQ(TelemetryService::cleanedCountBucket(count), QString::fromLatin1(bucket)) << count;
}

TEST(TelemetryEnvelopeTest, EncodesFiveMembersWithAWholeSecondUtcTimestamp) {
    TelemetryEnvelope envelope = sampleEnvelope();
    // 10:30:05.678 at +01:00 is 09:30:05 UTC; the fraction is dropped.
    envelope.createdAt = QDateTime(QDate(2026, 3, 14), QTime(10, 30, 5, 678), QTimeZone(3600));

    const QJsonObject json = envelope.toJson();
    // QJsonObject returns its keys sorted, hence the alphabetical order here. Comparing the whole
    // list also fails on an unexpected sixth member.
    EXPECT_EQ(json.keys(), (QStringList{"created_at", "id", "install_id", "name", "properties"}));
    EXPECT_EQ(json.value("id").toString(), envelope.id);
    EXPECT_EQ(json.value("name").toString(), "link_cleaned");
    EXPECT_EQ(json.value("install_id").toString(), envelope.installID);
    EXPECT_EQ(json.value("created_at").toString(), "2026-03-14T09:30:05Z");
    EXPECT_EQ(json.value("properties").toObject(),
              (QJsonObject{{"theme", "light"}, {"removed_parameter_count_bucket", "1-2"}}));
}

TEST(TelemetryEnvelopeTest, BatchIsCompactWithOneEventsMemberInQueueOrder) {
    const TelemetryBatch batch{{sampleEnvelope("00000000-0000-4000-8000-000000000001"),
                                sampleEnvelope("00000000-0000-4000-8000-000000000002")}};
    const QByteArray bytes = batch.toJson();

    // None of the sample values contains a line break, a colon with a space or a comma with a
    // space, so finding one would mean that the writer added white space between members.
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_FALSE(bytes.contains(": "));
    EXPECT_FALSE(bytes.contains(", "));
    const QJsonObject json = parseObject(bytes);
    EXPECT_EQ(json.keys(), QStringList{"events"});
    const QJsonArray events = json.value("events").toArray();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].toObject().value("id").toString(), "00000000-0000-4000-8000-000000000001");
    EXPECT_EQ(events[1].toObject().value("id").toString(), "00000000-0000-4000-8000-000000000002");
    // Decoding has to succeed and give back an equal envelope; a failed decode holds no value and
    // compares unequal.
    EXPECT_EQ(TelemetryEnvelope::fromJson(events[1].toObject()), batch.events[1]);
}

TEST(TelemetryEnvelopeTest, StoredListRoundTrips) {
    const QList<TelemetryEnvelope> envelopes{sampleEnvelope("00000000-0000-4000-8000-00000000000a"),
                                             sampleEnvelope("00000000-0000-4000-8000-00000000000b")};
    EXPECT_EQ(TelemetryEnvelope::decodeList(TelemetryEnvelope::encodeList(envelopes)), envelopes);
    // An empty array is a valid queue with nothing in it. That differs from the missing result
    // that unreadable bytes give in the next test.
    EXPECT_EQ(TelemetryEnvelope::decodeList("[]"), QList<TelemetryEnvelope>{});
}

// Decoding is all or nothing: one bad element costs the whole list, and the good envelopes beside
// it are not rescued.
TEST(TelemetryEnvelopeTest, AListWithOneFaultyEnvelopeIsRejectedAsAWhole) {
    const QJsonObject good = sampleEnvelope().toJson();
    struct Case {
        const char* what;
        // Changes one member of a fresh copy of the good object, so each row fails for a single
        // reason.
        std::function<void(QJsonObject&)> spoil;
    };
    const Case cases[] = {
        {"no id", [](QJsonObject& o) { o.remove("id"); }},
        {"no name", [](QJsonObject& o) { o.remove("name"); }},
        {"no install_id", [](QJsonObject& o) { o.remove("install_id"); }},
        {"no created_at", [](QJsonObject& o) { o.remove("created_at"); }},
        {"no properties", [](QJsonObject& o) { o.remove("properties"); }},
        {"id a number", [](QJsonObject& o) { o.insert("id", 7); }},
        {"created_at not a date", [](QJsonObject& o) { o.insert("created_at", "yesterday"); }},
        {"created_at without zone", [](QJsonObject& o) { o.insert("created_at", "2026-03-14T09:30:05"); }},
        {"properties an array", [](QJsonObject& o) { o.insert("properties", QJsonArray{}); }},
        {"a property not a string",
         [](QJsonObject& o) {
             // The object itself is well formed; the number 3 as a value is what makes it fail,
             // since property values have to be strings.
             o.insert("properties", QJsonObject{{"theme", 3}});
         }},
    };
    for (const Case& c : cases) {
        QJsonObject bad = good;
        c.spoil(bad);
        EXPECT_FALSE(TelemetryEnvelope::fromJson(bad)) << c.what;
        // The good envelope comes first, so a decoder that skipped the bad one, or stopped there
        // and kept what it had, would return one envelope and fail the check.
        const QByteArray list = QJsonDocument(QJsonArray{good, bad}).toJson(QJsonDocument::Compact);
        EXPECT_FALSE(TelemetryEnvelope::decodeList(list)) << c.what;
    }
    // In order: an object instead of an array, an array whose element is not an object, JSON that
    // breaks off, and no bytes at all. The last is refused although "[]" is accepted.
    for (const QByteArray& notAList : {QByteArray("{}"), QByteArray("[1]"), QByteArray("[{"), QByteArray()})
        EXPECT_FALSE(TelemetryEnvelope::decodeList(notAList)) << notAList.toStdString();
}

TEST(TelemetryEnvelopeTest, AnUnreadableStoredQueueStartsEmptyAndIsReplacedByTheNextSave) {
    MemoryPreferencesStore store;
    VirtualScheduler scheduler;
    QJsonObject missingName = sampleEnvelope().toJson();
    missingName.remove("name");
    const QByteArray stored =
        QJsonDocument(QJsonArray{sampleEnvelope().toJson(), missingName}).toJson(QJsonDocument::Compact);
    // Stored before the service is constructed, so the service meets these bytes as a queue left
    // over from an earlier run.
    store.setData(TelemetryService::eventQueueKey, stored);

    MemoryClipboard clipboard;
    MemoryLoginItems loginItems;
    TelemetryService service(store, scheduler, scheduler,
                             BundleInfo::fromMap({{TelemetryConfig::endpointKey, "https://telemetry.example.test/t"}}));
    EXPECT_TRUE(service.queuedEvents().isEmpty());
    EXPECT_EQ(store.dataValue(TelemetryService::eventQueueKey), stored);  // left until the next save

    // Declared after the service it points to, so it is destroyed first and the pointer stays
    // valid for its whole life.
    AppState appState(store, scheduler, clipboard, loginItems, &service);
    service.track(TelemetryEventName::appOpened, appState.telemetryContext());
    // A missing key becomes empty bytes, which decodeList refuses, so the ASSERT below stops the
    // test before the result is dereferenced.
    const auto saved = TelemetryEnvelope::decodeList(store.dataValue(TelemetryService::eventQueueKey).value_or(""));
    ASSERT_TRUE(saved);
    // One event and not two: the readable envelope in the old bytes was dropped along with the
    // faulty one. It also shows that building the model queued nothing by itself.
    ASSERT_EQ(saved->size(), 1);
    EXPECT_EQ(saved->first().name, "app_opened");
}

TEST(TelemetryConfigTest, EndpointFromTheBundleOrTheBuiltInDefault) {
    const QString builtIn = QStringLiteral("https://telemetry.example.test");
    // The built-in setting is only a base, and the function path is appended to it with a single
    // slash whether or not the base ends in one. An address from the bundle is used whole, with
    // nothing appended.
    const QUrl builtInURL(QStringLiteral("https://telemetry.example.test/functions/v1/telemetry-events"));
    struct Case {
        const char* what;
        QVariantMap bundle;
        QString builtInBase;
        std::optional<QUrl> expected;
    };
    // A bundle value counts only if it is a string holding a URL with both scheme and host:
    // "mailto:someone" has a scheme but no host, so the built-in address is used. With no usable
    // address in either place the result is nullopt.
    const Case cases[] = {
        {"configured",
         {{"OrvaneTelemetryEndpoint", "http://127.0.0.1:8123/ingest"}},
         builtIn,
         QUrl("http://127.0.0.1:8123/ingest")},
        {"configured without built-in",
         {{"OrvaneTelemetryEndpoint", "https://a.example.test/x"}},
         "",
         QUrl("https://a.example.test/x")},
        {"missing", {}, builtIn, builtInURL},
        {"a number", {{"OrvaneTelemetryEndpoint", 42}}, builtIn, builtInURL},
        {"not a URL", {{"OrvaneTelemetryEndpoint", "not a url"}}, builtIn, builtInURL},
        {"no scheme or host", {{"OrvaneTelemetryEndpoint", "telemetry"}}, builtIn, builtInURL},
        {"no host", {{"OrvaneTelemetryEndpoint", "mailto:someone"}}, builtIn, builtInURL},
        {"empty", {{"OrvaneTelemetryEndpoint", ""}}, builtIn, builtInURL},
        {"built-in with trailing slash", {}, builtIn + "/", builtInURL},
        {"neither", {}, "", std::nullopt},
        {"invalid in both", {{"OrvaneTelemetryEndpoint", "not a url"}}, "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TelemetryConfig::endpointURL(BundleInfo::fromMap(c.bundle), c.builtInBase), c.expected) << c.what;

    // The one-argument form uses this build's setting.
    const BundleInfo none = BundleInfo::fromMap({});
    // Compares the two forms with each other instead of with a literal, so the test holds whatever
    // endpoint the build was given, including none.
    EXPECT_EQ(TelemetryConfig::endpointURL(none), TelemetryConfig::endpointURL(none, ORVANE_TELEMETRY_ENDPOINT));
}

// Base properties, read from the model at the moment of recording.
class TelemetryBasePropertiesTest : public ::testing::Test {
protected:
    // Builds a new service and a new model on the fixture's store for every call, so preferences
    // must be written to the store before calling. Returns the properties of the one recorded
    // event and keeps the full envelope in lastEnvelope.
    QMap<QString, QString> propertiesOfOneEvent(QVariantMap bundle = {{"CFBundleShortVersionString", "2.4.1"},
                                                                      {"CFBundleVersion", "77"}},
                                                const QMap<QString, QString>& extra = {}) {
        // Added to whatever bundle the test passes, so an empty map takes away the version entries
        // but not the endpoint.
        bundle.insert(TelemetryConfig::endpointKey, "https://telemetry.example.test/t");
        TelemetryService service(store, scheduler, scheduler, BundleInfo::fromMap(bundle));
        AppState appState(store, scheduler, clipboard, loginItems, &service);
        service.track(TelemetryEventName::settingsOpened, appState.telemetryContext(), extra);
        const auto queue = service.queuedEvents();
        EXPECT_EQ(queue.size(), 1);
        // value(0) gives a default envelope when the queue is empty, where indexing would go out
        // of range; the EXPECT above does not stop the function.
        lastEnvelope = queue.value(0);
        // Clears the saved queue so that the next call in the same test starts from nothing and
        // again finds exactly one event.
        store.removeObject(TelemetryService::eventQueueKey);
        return lastEnvelope.properties;
    }

    MemoryPreferencesStore store;
    // Starts a quarter of a second past the full second, so the createdAt check can tell that the
    // fraction is cut: 09:30:05.250 is recorded as 09:30:05.
    VirtualScheduler scheduler{QDateTime(QDate(2026, 3, 14), QTime(9, 30, 5, 250), QTimeZone::utc())};
    MemoryClipboard clipboard;
    MemoryLoginItems loginItems;
    TelemetryEnvelope lastEnvelope;
};

TEST_F(TelemetryBasePropertiesTest, EveryEventCarriesTheEightBaseProperties) {
    store.setString("language", "german");
    store.setString("appTheme", "light");
    // 26 is the lowest count in the "26-100" bucket expected below.
    store.setInteger("totalCleaned", 26);
    const auto properties = propertiesOfOneEvent();

    EXPECT_EQ(properties.keys(),
              (QStringList{"app_language", "app_version", "architecture", "build_number", "cleaned_count_bucket",
                           "cleaning_mode", "macos_major_version", "theme"}));
    EXPECT_EQ(properties["app_version"], "2.4.1");
    EXPECT_EQ(properties["build_number"], "77");
    // The value depends on the machine running the test, so only its form is checked: digits with
    // no dots.
    EXPECT_TRUE(QRegularExpression("^\\d+$").match(properties["macos_major_version"]).hasMatch())
        << properties["macos_major_version"].toStdString();
#if defined(__x86_64__)
    EXPECT_EQ(properties["architecture"], "x86_64");
#elif defined(__aarch64__)
    EXPECT_EQ(properties["architecture"], "arm64");
#endif
    EXPECT_EQ(properties["app_language"], "german");
    EXPECT_EQ(properties["theme"], "light");
    // Neither cleaning switch was stored, so this is the mode that the defaults give.
    EXPECT_EQ(properties["cleaning_mode"], "auto");
    EXPECT_EQ(properties["cleaned_count_bucket"], "26-100");

    EXPECT_EQ(lastEnvelope.name, "settings_opened");
    EXPECT_TRUE(lowercaseUuid.match(lastEnvelope.id).hasMatch()) << lastEnvelope.id.toStdString();
    EXPECT_TRUE(lowercaseUuid.match(lastEnvelope.installID).hasMatch());
    EXPECT_EQ(lastEnvelope.createdAt, QDateTime(QDate(2026, 3, 14), QTime(9, 30, 5), QTimeZone::utc()));
}

// The choice "system" is sent as it stands and is not resolved to the language it leads to.
TEST_F(TelemetryBasePropertiesTest, LanguageIsTheSettingAsChosen) {
    store.setString("language", "system");
    EXPECT_EQ(propertiesOfOneEvent()["app_language"], "system");
}

// The ask switch matters only while automatic cleaning is on. With it off the mode is "manual"
// either way, so false with true gives "manual" and not "ask".
TEST_F(TelemetryBasePropertiesTest, CleaningModeFromBothSwitches) {
    struct Case {
        bool autoClean;
        bool ask;
        const char* mode;
    };
    for (const Case& c : {Case{true, false, "auto"}, Case{true, true, "ask"}, Case{false, true, "manual"},
                          Case{false, false, "manual"}}) {
        store.setBool("autoCleanEnabled", c.autoClean);
        store.setBool("askBeforeCleaningEnabled", c.ask);
        EXPECT_EQ(propertiesOfOneEvent()["cleaning_mode"], c.mode) << c.autoClean << c.ask;
    }
}

TEST_F(TelemetryBasePropertiesTest, MissingOrNonStringVersionsFallBack) {
    auto properties = propertiesOfOneEvent({});
    // The fallback version and build number are repeated here as literals and have to change
    // together with the ones in the code.
    EXPECT_EQ(properties["app_version"], "0.1.9");
    EXPECT_EQ(properties["build_number"], "10");

    // Values of another type are not converted: the number 3 does not become "3", nor true "true".
    properties = propertiesOfOneEvent({{"CFBundleShortVersionString", 3}, {"CFBundleVersion", true}});
    EXPECT_EQ(properties["app_version"], "0.1.9");
    EXPECT_EQ(properties["build_number"], "10");
}

TEST_F(TelemetryBasePropertiesTest, AnExtraPropertyReplacesABaseOne) {
    const auto properties = propertiesOfOneEvent({}, {{"theme", "replaced"}, {"extra_key", "x"}});
    EXPECT_EQ(properties["theme"], "replaced");
    EXPECT_EQ(properties["extra_key"], "x");
    // Eight base properties plus two extras, less the shared "theme" key, make nine.
    EXPECT_EQ(properties.size(), 9);
}
