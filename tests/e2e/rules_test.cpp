// The user's own rules and the unwrapping of redirect links in the running
// application, each set in the stored preferences before the start.
#include "Desktop.h"

namespace {

const QString safeLink = QStringLiteral(
    "https://eur01.safelinks.protection.outlook.com/?url=https%3A%2F%2Fshop.example%2Fitem%3Fid%3D5%26utm_source%3Dx"
    "&data=05%7C01%7Cx&sdata=abc&reserved=0");

// The newest history entry's original text.
QString newestOriginal(const Preferences& stored) {
    return stored.history().first().toObject().value(QStringLiteral("originalText")).toString();
}

}  // namespace

TEST_F(Desktop, UserRuleRemovesItsParameterOnlyOnItsHost) {
    writePreferences(
        {{"userRulesText", tagged("string", QStringLiteral("# the shop's own tag\nshop.example: sp_csd"))}});
    startApp();
    copy(QStringLiteral("https://shop.example/item?id=5&sp_csd=abc"));
    ASSERT_TRUE(waitForClipboard(QStringLiteral("https://shop.example/item?id=5"))) << clipboardText().toStdString();

    // Another host keeps it; only the built-in tracker goes.
    copy(QStringLiteral("https://other.example/item?id=5&sp_csd=abc&utm_source=x"));
    ASSERT_TRUE(waitForClipboard(QStringLiteral("https://other.example/item?id=5&sp_csd=abc")))
        << clipboardText().toStdString();
    const Preferences stored = preferencesAfter(2);
    EXPECT_EQ(stored.integer(QStringLiteral("totalTrackersRemoved")), 2);
    const QJsonObject first = stored.history().last().toObject();
    EXPECT_EQ(first.value(QStringLiteral("removedParameterNames")).toArray(), QJsonArray{QStringLiteral("sp_csd")});
}

TEST_F(Desktop, SafeLinksLinkIsUnwrappedOnlyWithTheSwitchOn) {
    writePreferences({{"unwrapRedirectsEnabled", tagged("bool", true)}});
    startApp();
    copy(safeLink);
    ASSERT_TRUE(waitForClipboard(QStringLiteral("https://shop.example/item?id=5"))) << clipboardText().toStdString();
    const Preferences stored = preferencesAfter(1);
    ASSERT_EQ(stored.history().size(), 1);
    EXPECT_EQ(stored.history().first().toObject().value(QStringLiteral("unwrapped")), QJsonValue(true));
    EXPECT_EQ(newestOriginal(stored), safeLink);
}

TEST_F(Desktop, SafeLinksLinkIsLeftAsItIsWithTheSwitchOff) {
    startApp();
    copy(safeLink);
    // A copy a moment later, as a person makes it: once it is cleaned, the
    // one before has been looked at.
    QThread::msleep(momentLaterMs);
    copy(trackedLink);
    ASSERT_TRUE(waitForClipboard(cleanedLink)) << clipboardText().toStdString();
    const Preferences stored = preferencesAfter(1);
    ASSERT_EQ(stored.history().size(), 1);
    EXPECT_EQ(newestOriginal(stored), trackedLink);
    EXPECT_FALSE(stored.history().first().toObject().contains(QStringLiteral("unwrapped")));
}
