// The telemetry queue and its upload, against a real HTTP server on 127.0.0.1.
// Timers run in virtual time; the network I/O itself needs the event loop,
// which the tests pump until a request arrives or an answer has been handled.
#include "AppState.h"
#include "Clipboard.h"
#include "EngineText.h"
#include "OrvaneCore/LinkCleaner.h"
#include "LoginItems.h"
#include "LoopbackHttpServer.h"
#include "TelemetryService.h"
#include "MemoryClipboard.h"
#include "MemoryLoginItems.h"
#include "MemoryPreferencesStore.h"
#include "VirtualScheduler.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace orvane;
using orvane::testing::LoopbackHttpServer;
using orvane::testing::pumpUntil;
using Answer = LoopbackHttpServer::Answer;

namespace {

// Keeps queue order, so comparing two of these lists checks the sequence of the events as well as
// which ones are there.
QStringList idsOf(const QList<TelemetryEnvelope>& envelopes) {
    QStringList ids;
    for (const auto& envelope : envelopes) ids.append(envelope.id);
    return ids;
}

// A body that is not a JSON object, or has no "events" array, gives an empty array, so a malformed
// request shows up as a failed list comparison in the tests.
QJsonArray eventsOf(const LoopbackHttpServer::Request& request) {
    return QJsonDocument::fromJson(request.body).object().value("events").toArray();
}

QStringList idsOf(const LoopbackHttpServer::Request& request) {
    QStringList ids;
    for (const QJsonValue& event : eventsOf(request)) ids.append(event.toObject().value("id").toString());
    return ids;
}

QStringList namesOf(const LoopbackHttpServer::Request& request) {
    QStringList names;
    for (const QJsonValue& event : eventsOf(request)) names.append(event.toObject().value("name").toString());
    return names;
}

}  // namespace

class TelemetryServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so no test waits on a server that
        // could not open its port.
        ASSERT_TRUE(server.isListening());
        startRun(store);
    }

    // A fresh service and model over `runStore`, as at an application start.
    void startRun(PreferencesStore& runStore, std::optional<QUrl> endpoint = std::nullopt) {
        // The model was handed a raw pointer to the service, so it has to go before the service
        // does.
        appState.reset();
        // Ends the old run before the new service is built. With the assignment below alone, the
        // old service would live until the new one was complete, and two of them would share the
        // scheduler for a moment.
        service.reset();
        service = std::make_unique<TelemetryService>(
            runStore, scheduler, scheduler,
            BundleInfo::fromMap({{TelemetryConfig::endpointKey, endpoint.value_or(server.url()).toString()}}));
        appState = std::make_unique<AppState>(runStore, scheduler, clipboard, loginItems, service.get());
    }

    // Records `count` events and returns their ids, oldest first.
    QStringList track(int count, TelemetryEventName event = TelemetryEventName::appOpened) {
        // Each id is read from the end of the queue straight after recording, so this helper needs
        // a service that really records. With telemetry off or no endpoint, last() would give an
        // older event or find an empty list; those tests call the service directly.
        QStringList ids;
        for (int i = 0; i < count; ++i) {
            service->track(event, appState->telemetryContext());
            ids.append(service->queuedEvents().last().id);
        }
        return ids;
    }

    // Moves virtual time only. A timer that fires here can start an upload, but its request and
    // answer make progress only while the event loop is pumped.
    void advance(double seconds) { scheduler.advance(Seconds(seconds)); }

    // Waits until the request in flight has been answered and handled.
    bool waitForOutcome() {
        // The condition also holds when no upload was started, so success here does not prove that
        // one took place; uploadCompletes() checks that first.
        return pumpUntil([&] { return !service->isFlushing(); });
    }

    // Whether the request at `index` arrives and is handled.
    ::testing::AssertionResult uploadCompletes(qsizetype index) {
        // Must come before any pumping: once the loop runs, a finished upload and one that was
        // never started look the same.
        if (!service->isFlushing()) return ::testing::AssertionFailure() << "no upload started";
        // waitForRequests() takes a total while `index` counts from zero: for index 0 it waits
        // until 1 request has arrived in the whole test.
        if (!server.waitForRequests(index + 1)) return ::testing::AssertionFailure() << "no request arrived";
        if (!waitForOutcome()) return ::testing::AssertionFailure() << "no outcome";
        return ::testing::AssertionSuccess();
    }

    // Reads the queue back from the store instead of asking the service. A missing key, an empty
    // array and data that does not decode all come back as an empty list.
    QList<TelemetryEnvelope> storedQueue(const PreferencesStore& from) const {
        return TelemetryEnvelope::decodeList(from.dataValue(TelemetryService::eventQueueKey).value_or("[]"))
            .value_or(QList<TelemetryEnvelope>{});
    }

    // Members are destroyed in reverse order, so the server, store, scheduler and the two fakes
    // declared here outlive the service and the model that use them.
    LoopbackHttpServer server;
    MemoryPreferencesStore store;
    VirtualScheduler scheduler;
    MemoryClipboard clipboard;
    MemoryLoginItems loginItems;
    std::unique_ptr<TelemetryService> service;
    std::unique_ptr<AppState> appState;  // after the service: it goes first
};

TEST_F(TelemetryServiceTest, EventsLessThanThreeSecondsApartGoOutTogetherAndA204EmptiesTheQueue) {
    QStringList ids = track(1);
    advance(1);
    ids += track(1, TelemetryEventName::settingsOpened);
    // Recording alone writes the queue to the store; no upload has started yet.
    EXPECT_EQ(storedQueue(store), service->queuedEvents());
    EXPECT_EQ(idsOf(service->queuedEvents()), ids);

    // The second event restarts the three seconds. It was recorded at 1 s, so the upload is due at
    // 4 s: at 3.9 s nothing is in flight, at 4.0 s it starts. Counted from the first event, it
    // would have gone out at 3 s.
    advance(2.9);
    EXPECT_FALSE(service->isFlushing());
    advance(0.1);
    ASSERT_TRUE(uploadCompletes(0));

    ASSERT_EQ(server.requests().size(), 1);
    const auto& request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/functions/v1/telemetry-events");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    EXPECT_EQ(idsOf(request), ids);
    EXPECT_EQ(namesOf(request), (QStringList{"app_opened", "settings_opened"}));

    EXPECT_TRUE(service->queuedEvents().isEmpty());
    EXPECT_TRUE(storedQueue(store).isEmpty());
    // With the queue empty there is nothing to follow up, so no timer may be left behind.
    EXPECT_FALSE(service->hasPendingFlush());
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

// The build's setting is a base that gets the events path; the bundle's
// entry is a whole address that wins over it.
TEST_F(TelemetryServiceTest, BuiltInBaseGetsThePathAndTheBundleEntryIsTheWholeAddress) {
    // An empty path gives the bare server address, the form a built-in base has before the service
    // appends the events path.
    const QString base = server.url(QString()).toString();
    struct Case {
        const char* what;
        QVariantMap bundle;
        QByteArray expectedPath;
    };
    const Case cases[] = {
        {"built-in base only", {}, "/functions/v1/telemetry-events"},
        {"bundle entry", {{TelemetryConfig::endpointKey, server.url(QStringLiteral("/ingest")).toString()}}, "/ingest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        appState.reset();
        // Both cases pass the same base, so the second one shows that the bundle entry replaces it
        // and that "/ingest" is used without the events path added to it.
        service = std::make_unique<TelemetryService>(store, scheduler, scheduler, BundleInfo::fromMap(c.bundle), base);
        appState = std::make_unique<AppState>(store, scheduler, clipboard, loginItems, service.get());
        track(1);
        advance(3);
        // The upload has started, but its request reaches the server only when the loop is pumped.
        // The count is therefore still that of the earlier requests, which is the index the new
        // one will get.
        const qsizetype index = server.requests().size();
        ASSERT_TRUE(uploadCompletes(index));
        EXPECT_EQ(server.requests()[index].method, "POST");
        EXPECT_EQ(server.requests()[index].path, c.expectedPath);
    }
}

TEST_F(TelemetryServiceTest, Every2xxStatusCountsAsAccepted) {
    // 299 is the last status of the range and 201 an ordinary one inside it, so a check for 200
    // and 204 alone would fail here. Each round begins with an empty queue because the round
    // before was accepted.
    for (int status : {200, 201, 204, 299}) {
        server.enqueueAnswers({Answer::status(status)});
        track(2);
        advance(3);
        ASSERT_TRUE(uploadCompletes(server.requests().size())) << status;
        EXPECT_TRUE(service->queuedEvents().isEmpty()) << status;
        EXPECT_TRUE(storedQueue(store).isEmpty()) << status;
    }
}

TEST_F(TelemetryServiceTest, AFailedUploadKeepsTheBatchAndRetriesAfterThirtySeconds) {
    const std::pair<const char*, Answer> failures[] = {
        {"503", Answer::status(503)}, {"400", Answer::status(400)},          {"500", Answer::status(500)},
        {"404", Answer::status(404)}, {"connection reset", Answer::reset()},
    };
    for (const auto& [what, failure] : failures) {
        SCOPED_TRACE(what);
        // Every attempt fails: Qt itself sends a request again once when a
        // reused connection is reset before the answer.
        server.setDefaultAnswer(failure);
        const QStringList ids = track(3);
        advance(3);
        ASSERT_TRUE(uploadCompletes(server.requests().size()));

        // A 400 or 404 is treated like a 503 or a lost connection: the batch stays in the queue
        // and in the store, in its old order.
        EXPECT_EQ(idsOf(service->queuedEvents()), ids);
        EXPECT_EQ(idsOf(storedQueue(store)), ids);
        EXPECT_TRUE(service->hasPendingFlush());

        server.setDefaultAnswer(Answer::status(204));
        // Read only after the failed attempt is over. A reset connection may have produced two
        // requests instead of one, so the index of the retry cannot be worked out from the count
        // before the upload.
        const qsizetype retry = server.requests().size();
        // Virtual time stood still while the answer was awaited, so the delay runs from the moment
        // the failure was handled: 29.9 s is too early, 30 s is due.
        advance(29.9);
        EXPECT_FALSE(service->isFlushing());
        advance(0.1);
        ASSERT_TRUE(uploadCompletes(retry));
        EXPECT_EQ(idsOf(server.requests().last()), ids);  // the same events again
        EXPECT_TRUE(service->queuedEvents().isEmpty());
        EXPECT_TRUE(storedQueue(store).isEmpty());
    }
}

TEST_F(TelemetryServiceTest, AServerThatNeverAnswersTimesOutAndIsRetried) {
    // Only the first request stays unanswered; the retry falls back to the server's default
    // answer, which accepts the batch.
    server.enqueueAnswers({Answer::silent()});
    const QStringList ids = track(2);
    advance(3);
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_TRUE(service->isFlushing());

    // Qt's own transfer timeout (8 s) ends the request in real time.
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(idsOf(service->queuedEvents()), ids);
    EXPECT_TRUE(service->hasPendingFlush());

    advance(30);
    ASSERT_TRUE(uploadCompletes(1));
    EXPECT_EQ(idsOf(server.requests()[1]), ids);
    EXPECT_TRUE(service->queuedEvents().isEmpty());
}

TEST_F(TelemetryServiceTest, ABacklogOf45GoesOutAs20And20And5HalfASecondApart) {
    const QStringList ids = track(45);
    advance(3);
    ASSERT_TRUE(uploadCompletes(0));
    // A request carries at most 20 events, taken from the oldest end: ids 0-19 here, then 20-39,
    // then the remaining 40-44.
    EXPECT_EQ(idsOf(server.requests()[0]), ids.mid(0, 20));
    // An accepted batch leaves the store at once, not when the whole backlog is done, so 25 events
    // are still stored at this point.
    EXPECT_EQ(idsOf(storedQueue(store)), ids.mid(20));

    // After an accepted batch the next one follows after 0.5 s instead of the 3 s that a newly
    // recorded event waits.
    advance(0.4);
    EXPECT_FALSE(service->isFlushing());
    advance(0.1);
    ASSERT_TRUE(uploadCompletes(1));
    EXPECT_EQ(idsOf(server.requests()[1]), ids.mid(20, 20));

    advance(0.5);
    ASSERT_TRUE(uploadCompletes(2));
    EXPECT_EQ(idsOf(server.requests()[2]), ids.mid(40));

    EXPECT_TRUE(service->queuedEvents().isEmpty());
    EXPECT_FALSE(service->hasPendingFlush());
    // The third batch empties the queue, so no fourth, empty request may follow.
    EXPECT_EQ(server.requests().size(), 3);
}

TEST_F(TelemetryServiceTest, OfflineThe150EventsLeaveTheNewest100) {
    // An endpoint where nothing listens: every connection is refused.
    QUrl closedPort;
    {
        // Port 0 lets the system pick a free port. The probe stops listening at the end of this
        // block, which leaves a port number that refuses connections.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = QUrl(QStringLiteral("http://127.0.0.1:%1/functions/v1/telemetry-events").arg(probe.serverPort()));
    }
    startRun(store, closedPort);

    QStringList ids;
    for (int round = 0; round < 3; ++round) {
        ids += track(50);
        advance(3);
        // uploadCompletes() cannot be used here, because no request ever reaches the fixture's
        // server.
        ASSERT_TRUE(waitForOutcome());
        EXPECT_TRUE(service->hasPendingFlush());
    }
    // The queue holds 50, then 100 events, and the third round would make it 150. The limit of 100
    // drops the oldest 50, so ids 50-149 remain, in the queue and in the store alike.
    EXPECT_EQ(idsOf(service->queuedEvents()), ids.mid(50));
    EXPECT_EQ(idsOf(storedQueue(store)), ids.mid(50));
}

TEST_F(TelemetryServiceTest, AnEventRecordedDuringAnUploadIsNotLost) {
    struct Case {
        int status;
        double nextUploadAfter;
        bool firstEventResent;
    };
    // After a 204 only the event recorded meanwhile is left, and it goes out 0.5 s later. After a
    // 503 both are left and go out together after 30 s.
    for (const Case& c : {Case{204, 0.5, false}, Case{503, 30, true}}) {
        SCOPED_TRACE(c.status);
        const qsizetype before = server.requests().size();
        // The first answer is held back so that the test can act while the upload is in flight;
        // the second one accepts the follow-up request.
        server.enqueueAnswers({Answer::hold(), Answer::status(204)});
        const QStringList first = track(1);
        advance(3);
        ASSERT_TRUE(server.waitForRequests(before + 1));
        ASSERT_TRUE(service->isFlushing());

        const QStringList during = track(1, TelemetryEventName::menuPopoverOpened);
        advance(3);  // its own timer finds the upload in flight and does nothing
        EXPECT_EQ(server.requests().size(), before + 1);
        // The event being uploaded stays stored until its answer arrives, so quitting in the
        // middle of an upload would not lose it.
        EXPECT_EQ(idsOf(storedQueue(store)), first + during);

        server.respondToHeld(c.status);
        ASSERT_TRUE(waitForOutcome());
        EXPECT_EQ(idsOf(service->queuedEvents()), c.firstEventResent ? first + during : during);

        advance(c.nextUploadAfter - 0.1);
        EXPECT_FALSE(service->isFlushing());
        advance(0.1);
        ASSERT_TRUE(uploadCompletes(before + 1));
        EXPECT_EQ(idsOf(server.requests()[before + 1]), c.firstEventResent ? first + during : during);
        EXPECT_TRUE(service->queuedEvents().isEmpty());
    }
}

TEST_F(TelemetryServiceTest, ABatchTrimmedAwayDuringItsUploadRemovesNothingElse) {
    server.enqueueAnswers({Answer::hold()});
    // Fills the queue exactly to its limit of 100, so from here on each new event pushes out the
    // oldest one.
    const QStringList old = track(100);
    advance(3);
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(idsOf(server.requests()[0]), old.mid(0, 20));

    const QStringList newer = track(100);  // pushes every event of the batch out
    EXPECT_EQ(idsOf(service->queuedEvents()), newer);

    // The 204 is for 20 events that are no longer queued. Accepted events have to be removed by
    // id: dropping the first 20 entries instead would delete newer events that were never sent.
    server.respondToHeld(204);
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(idsOf(service->queuedEvents()), newer);
    EXPECT_EQ(idsOf(storedQueue(store)), newer);
    // The 100 newer events are still waiting, so the accepted answer must lead to another upload.
    EXPECT_TRUE(service->hasPendingFlush());
}

TEST_F(TelemetryServiceTest, AQueueLeftAtQuitIsSentByTheNextRun) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("preferences.json");
    QStringList ids;
    QString installID;
    {
        JsonFilePreferencesStore firstRunStore(path);
        startRun(firstRunStore);
        service->trackFirstLaunchIfNeeded(appState->telemetryContext());
        ids += service->queuedEvents().last().id;
        ids += track(1, TelemetryEventName::appOpened);
        ids += track(1, TelemetryEventName::appQuit);
        // Brings the upload forward to 0.2 s, so the run ends with a flush pending and three
        // events unsent.
        service->scheduleFlush(Seconds(0.2));
        installID = service->installID();
        // The process ends before the 0.2 seconds have passed.
        appState.reset();
        // The service and the model work on firstRunStore, which is destroyed at the end of this
        // block, so both have to be gone before that.
        service.reset();
    }
    // The scheduler is shared by both runs. A timer left by the first service would fire during
    // the second run, for an object that no longer exists.
    EXPECT_EQ(scheduler.pendingTimers(), 0u);

    JsonFilePreferencesStore secondRunStore(path);
    startRun(secondRunStore);
    // The second store opens the same file, so this holds only if the queue and the installation
    // identifier had reached the disk by the end of the first run.
    EXPECT_EQ(idsOf(service->queuedEvents()), ids);
    EXPECT_EQ(service->installID(), installID);

    service->trackFirstLaunchIfNeeded(appState->telemetryContext());  // not a first launch any more
    ids += track(1, TelemetryEventName::appOpened);
    advance(3);
    ASSERT_TRUE(uploadCompletes(0));
    EXPECT_EQ(idsOf(server.requests()[0]), ids);
    EXPECT_EQ(namesOf(server.requests()[0]), (QStringList{"app_first_launch", "app_opened", "app_quit", "app_opened"}));
    // Three of these events come from the first run and one from the second, yet they carry the
    // same identifier.
    for (const QJsonValue& event : eventsOf(server.requests()[0]))
        EXPECT_EQ(event.toObject().value("install_id").toString(), installID);

    appState.reset();
    service.reset();
    // The emptied queue has to be on disk before a separate store opens the file; otherwise the
    // next start would send the same events again.
    ASSERT_TRUE(secondRunStore.flush());
    EXPECT_TRUE(storedQueue(JsonFilePreferencesStore(path)).isEmpty());
}

TEST_F(TelemetryServiceTest, WithTelemetryOffNothingIsRecordedButEarlierEventsStillGoOut) {
    const QStringList earlier = track(1);
    appState->setTelemetryEnabled(false);
    // Keeps the raw bytes, so the comparison below also notices a rewrite that decodes to the same
    // events.
    const QByteArray storedBefore = store.dataValue(TelemetryService::eventQueueKey).value_or("");

    service->track(TelemetryEventName::appOpened, appState->telemetryContext());
    // Cleaning a link is a second way to an event, through the model instead of a direct track()
    // call, and it has to respect the setting too.
    appState->record(LinkCleaner(appState->cleanerConfiguration()).clean("https://a.example/?utm_source=x"));
    EXPECT_EQ(idsOf(service->queuedEvents()), earlier);
    EXPECT_EQ(store.dataValue(TelemetryService::eventQueueKey), storedBefore);

    // The timer started by the earlier event survives the switch. Turning telemetry off stops
    // recording, not the sending of what was already queued.
    advance(3);
    ASSERT_TRUE(uploadCompletes(0));
    EXPECT_EQ(idsOf(server.requests()[0]), earlier);
    EXPECT_EQ(scheduler.pendingTimers(), 0u);

    // Nothing new, nothing scheduled.
    service->track(TelemetryEventName::appOpened, appState->telemetryContext());
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
    EXPECT_FALSE(service->hasPendingFlush());
}

TEST_F(TelemetryServiceTest, FirstLaunchIsRecordedOnceAndNeverLaterWhenTelemetryWasOff) {
    service->trackFirstLaunchIfNeeded(appState->telemetryContext());
    service->trackFirstLaunchIfNeeded(appState->telemetryContext());
    EXPECT_EQ(service->queuedEvents().size(), 1);
    EXPECT_EQ(service->queuedEvents()[0].name, "app_first_launch");
    EXPECT_TRUE(store.boolValue(TelemetryService::firstLaunchTrackedKey));

    // A first start with telemetry off on a fresh store.
    MemoryPreferencesStore fresh;
    fresh.setBool("telemetryEnabled", false);
    startRun(fresh);
    service->trackFirstLaunchIfNeeded(appState->telemetryContext());
    service->track(TelemetryEventName::appOpened, appState->telemetryContext());
    // The first launch is marked as handled although no event was recorded. Without the mark,
    // turning telemetry on later would report an old installation as a first launch.
    EXPECT_TRUE(fresh.boolValue(TelemetryService::firstLaunchTrackedKey));
    EXPECT_TRUE(fresh.stringValue(TelemetryService::installIDKey).has_value());
    // Not even an empty list is written: the key has to be absent from the store.
    EXPECT_FALSE(fresh.object(TelemetryService::eventQueueKey).has_value());

    // The second start, with telemetry on, records app_opened only.
    fresh.setBool("telemetryEnabled", true);
    startRun(fresh);
    service->trackFirstLaunchIfNeeded(appState->telemetryContext());
    service->track(TelemetryEventName::appOpened, appState->telemetryContext());
    ASSERT_EQ(service->queuedEvents().size(), 1);
    EXPECT_EQ(service->queuedEvents()[0].name, "app_opened");
}

TEST_F(TelemetryServiceTest, TheInstallationIdentifierIsMadeOnceAndKeptAsStored) {
    const auto made = store.stringValue(TelemetryService::installIDKey);
    ASSERT_TRUE(made.has_value());  // at creation, whatever the setting
    EXPECT_TRUE(
        QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$").match(*made).hasMatch());
    startRun(store);
    EXPECT_EQ(service->installID(), *made);

    MemoryPreferencesStore other;
    // This value does not fit the pattern above and has capital letters, so it shows that a stored
    // identifier is neither replaced nor changed to lower case.
    other.setString(TelemetryService::installIDKey, "Kept-As-Stored");
    startRun(other);
    track(1);
    EXPECT_EQ(service->queuedEvents()[0].installID, "Kept-As-Stored");
    EXPECT_EQ(other.stringValue(TelemetryService::installIDKey), "Kept-As-Stored");
}

TEST_F(TelemetryServiceTest, WithoutAnEndpointNothingIsRecorded) {
    // With a built-in endpoint, even an empty bundle gives an address to send to, and the case
    // under test cannot be set up.
    if (TelemetryConfig::endpointURL(BundleInfo::fromMap({}))) GTEST_SKIP() << "this build has a built-in endpoint";
    // startRun() is no use here, since it falls back to the test server's address when it is given
    // no endpoint.
    service = std::make_unique<TelemetryService>(store, scheduler, scheduler, BundleInfo::fromMap({}));
    appState = std::make_unique<AppState>(store, scheduler, clipboard, loginItems, service.get());
    service->track(TelemetryEventName::appOpened, appState->telemetryContext());
    service->flush();
    EXPECT_TRUE(service->queuedEvents().isEmpty());
    EXPECT_FALSE(store.object(TelemetryService::eventQueueKey).has_value());
    EXPECT_FALSE(service->isFlushing());
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

TEST_F(TelemetryServiceTest, ACleaningIsReportedOnlyAsBuckets) {
    // Sits just below a bucket edge: the cleaning raises 25 to 26, the first count in "26-100".
    // The restart lets the model begin from this stored total.
    store.setInteger("totalCleaned", 25);
    startRun(store);
    appState->record(LinkCleaner(appState->cleanerConfiguration())
                         .clean("https://shop.example/item?utm_source=news&fbclid=abc&size=m"));
    ASSERT_EQ(service->queuedEvents().size(), 1);
    const TelemetryEnvelope event = service->queuedEvents()[0];
    EXPECT_EQ(event.name, "link_cleaned");
    // Two parameters are removed, utm_source and fbclid; size stays in the link and does not
    // count.
    EXPECT_EQ(event.properties.value("removed_parameter_count_bucket"), "1-2");
    EXPECT_EQ(event.properties.value("cleaned_count_bucket"), "26-100");  // read after the count was raised
    // Fixes the number of properties, so adding one to this event fails here until someone has
    // looked at what it reveals.
    EXPECT_EQ(event.properties.size(), 9);
}

TEST_F(TelemetryServiceTest, NoLinkHostParameterOrTextReachesTheServer) {
    const QStringList texts{
        "https://zq-secret-host.example/p?utm_source=zqsecretvalue&zqparam=1",
        "look: https://www.zqprivate-shop.example/zqpathsegment?fbclid=zqclickid&gclid=zqgclid#zqfragment",
        "zqplaintext https://zq-third.example/?utm_campaign=zqcampaign&utm_medium=zqmedium&ref=zqref",
    };
    appState->setIgnoredDomainsText("zq-ignored-domain.example\n");
    // The text is set as a whole, but only a domain that was not there before is reported. The two
    // calls therefore give two events, not three, and with the three cleanings that makes five.
    appState->setIgnoredDomainsText("zq-ignored-domain.example\nzq-second-ignored.example\n");
    for (const QString& text : texts) {
        const LinkCleaningResult result = LinkCleaner(appState->cleanerConfiguration()).clean(toEngineText(text));
        ASSERT_TRUE(result.didChange()) << text.toStdString();
        appState->record(result);
    }
    ASSERT_EQ(service->queuedEvents().size(), 5);

    advance(3);
    ASSERT_TRUE(uploadCompletes(0));
    ASSERT_TRUE(service->queuedEvents().isEmpty());
    EXPECT_EQ(namesOf(server.requests()[0]), (QStringList{"ignored_domain_added", "ignored_domain_added",
                                                          "link_cleaned", "link_cleaned", "link_cleaned"}));

    // Searches what the server received instead of the parsed events, so a leak in some other part
    // of the request would count as well. Lower case keeps a change of capitals from hiding a
    // match.
    const QByteArray wire = server.receivedBytes().toLower();
    const QByteArray storedQueue = store.dataValue(TelemetryService::eventQueueKey).value_or("").toLower();
    // Every distinctive word starts with "zq", and none of the fixed wire names does.
    EXPECT_FALSE(wire.contains("zq")) << wire.toStdString();
    // The search for "zq" misses ordinary words such as utm_source, fbclid or the "example" ending
    // of the hosts, so these are looked for by name.
    for (const char* secret : {"zq-secret-host", "zqparam", "zqsecretvalue", "zqprivate-shop", "zqpathsegment",
                               "zqclickid", "zqfragment", "zqplaintext", "zqcampaign", "zq-ignored-domain",
                               "zq-second-ignored", "utm_source", "fbclid", "gclid", "utm_campaign", "example"}) {
        EXPECT_FALSE(wire.contains(secret)) << secret;
        EXPECT_FALSE(storedQueue.contains(secret)) << secret;
    }
}
