// The update controller: when updating counts as configured, and what the
// controller does with and without an updater.
#include "UpdateController.h"

#include "LocalizedStrings.h"
#include "Platform/BundleInfo.h"
#include "PlatformTexts.h"
#include "FakeUpdater.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace orvane;
using orvane::tests::FakeUpdater;

namespace {

// An invalid QVariant, written {} in the tests, leaves its key out of the bundle, while an empty
// QString is still a valid QVariant and is stored. This is how "no feed" and "empty feed" become
// two different cases.
BundleInfo infoWith(const QVariant& feed, const QVariant& key) {
    QVariantMap values;
    if (feed.isValid()) values.insert(UpdateController::feedUrlKey, feed);
    if (key.isValid()) values.insert(UpdateController::publicKeyKey, key);
    return BundleInfo::fromMap(values);
}

const QString goodFeed = QStringLiteral("https://updates.example.org/appcast.xml");
const QString goodKey = QStringLiteral("pfIShU4dEXqPd5ObYNfDBiQWcXozk7estwzTnF9BamQ=");

}  // namespace

// Each failing row spoils either the feed or the key and keeps the other good, so the result can
// only come from the spoiled one.
TEST(UpdateConfiguration, NeedsAFeedAddressAndANonBlankKey) {
    struct Case {
        const char* what;
        QVariant feed;
        QVariant key;
        bool configured;
    };
    const Case cases[] = {
        {"both present", goodFeed, goodKey, true},
        {"key with white space around it", goodFeed, QStringLiteral("\n  ") + goodKey + QStringLiteral(" \t\n"), true},
        {"no feed", {}, goodKey, false},
        {"feed not a string", 42, goodKey, false},
        {"empty feed", QString(), goodKey, false},
        {"feed that does not parse", QStringLiteral("http://[::1"), goodKey, false},
        {"no key", goodFeed, {}, false},
        {"key not a string", goodFeed, true, false},
        {"key of spaces and line breaks only", goodFeed, QStringLiteral("  \n\r\n\t "), false},
        {"empty key", goodFeed, QString(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UpdateController::hasUpdateConfiguration(infoWith(c.feed, c.key)), c.configured) << c.what;
    }
}

TEST(UpdateController, MakesTheUpdaterOnlyWhenConfigured) {
    int made = 0;
    // Counts its calls, which shows both whether and when the controller asks for an updater.
    auto factory = [&made]() -> std::unique_ptr<StandardUpdater> {
        ++made;
        return std::make_unique<FakeUpdater>();
    };
    UpdateController notConfigured(infoWith(goodFeed, QStringLiteral(" ")), factory);
    // The blank key alone keeps the factory from being called, although a factory was supplied.
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(notConfigured.hasUpdater());
    EXPECT_FALSE(notConfigured.canCheckForUpdates());
    notConfigured.checkForUpdates();  // nothing to do, nothing reported

    UpdateController configured(infoWith(goodFeed, goodKey), factory);
    // The updater is made in the constructor, before any other method is called, and only once.
    EXPECT_EQ(made, 1);
    ASSERT_TRUE(configured.hasUpdater());
    // The cast holds because this factory makes nothing but FakeUpdater. The factory handed
    // ownership over in a unique_ptr, so the pointer must not be deleted here.
    auto* updater = static_cast<FakeUpdater*>(configured.updaterController());
    configured.checkForUpdates();
    EXPECT_EQ(updater->checks, 1);

    // Attached after construction, so it counts only what setCanCheck causes below. The change has
    // to travel from the updater through the controller's own signal, and the controller must then
    // report the new value.
    QSignalSpy changed(&configured, &UpdateController::canCheckForUpdatesChanged);
    EXPECT_TRUE(configured.canCheckForUpdates());
    updater->setCanCheck(false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(configured.canCheckForUpdates());
}

// Having an updater depends on what the factory delivers and not on the configuration alone: an
// empty factory and one that returns null both leave the controller without one.
TEST(UpdateController, ABuildWithoutAnUpdateFrameworkHasNoUpdaterEvenWhenConfigured) {
    UpdateController withoutFramework(infoWith(goodFeed, goodKey), {});
    EXPECT_FALSE(withoutFramework.hasUpdater());
    UpdateController factoryGivesNothing(infoWith(goodFeed, goodKey),
                                         [] { return std::unique_ptr<StandardUpdater>(); });
    EXPECT_FALSE(factoryGivesNothing.hasUpdater());
#ifndef __APPLE__
    // Without a factory argument the controller falls back on the platform's own, which gives no
    // updater outside macOS.
    UpdateController platform(infoWith(goodFeed, goodKey));
    EXPECT_FALSE(platform.hasUpdater());
#endif
}

// The platform decides the wording only while there is no updater. Once there is one, the text is
// the same everywhere.
TEST(UpdateController, StatusTextFollowsTheUpdaterInBothLanguages) {
    const LocalizedStrings english(AppLanguage::english), german(AppLanguage::german);
    UpdateController without(infoWith({}, {}), {});
    // An ordinary if and not a preprocessor branch, so both sets of expectations compile on every
    // platform though only one of them runs.
    if (buildPlatform == Platform::macOS) {
        EXPECT_EQ(without.statusText(english),
                  "Automatic updates will be enabled after signing keys and the appcast are configured.");
        EXPECT_EQ(without.statusText(german),
                  "Automatische Updates werden aktiviert, sobald Signier-Key und Appcast eingerichtet sind.");
    } else {
        // The package manager brings updates; nothing waits for keys or a feed.
        EXPECT_EQ(without.statusText(english),
                  "Updates come as a newer orvane package through the package manager; Orvane does not update itself.");
        EXPECT_EQ(without.statusText(german),
                  "Updates kommen als neueres orvane-Paket über die Paketverwaltung; "
                  "Orvane aktualisiert sich nicht selbst.");
    }
    // The supplied fake gives this controller an updater even on Linux, so the "ready" text is
    // expected there too.
    UpdateController with(infoWith(goodFeed, goodKey), [] { return std::make_unique<FakeUpdater>(); });
    EXPECT_EQ(with.statusText(english), "Automatic updates are ready for signed release builds.");
    EXPECT_EQ(with.statusText(german), "Automatische Updates sind für signierte Release-Builds vorbereitet.");
}

// Linux has no update framework: even a configured feed makes no updater, so
// the settings show how updates come instead of a button.
TEST(UpdateController, ALinuxBuildNeverHasAnUpdater) {
    if (buildPlatform == Platform::macOS) GTEST_SKIP() << "macOS builds have the update framework";
    const UpdateController controller(infoWith(goodFeed, goodKey));
    // Shows that the feed and key are accepted, so the missing updater below cannot be blamed on a
    // rejected configuration.
    EXPECT_TRUE(UpdateController::hasUpdateConfiguration(infoWith(goodFeed, goodKey)));
    EXPECT_FALSE(controller.hasUpdater());
}
