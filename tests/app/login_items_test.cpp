// Start at login through an XDG autostart entry, in temporary XDG folders.
#include "LoginItems.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace orvane;
using orvane::tests::readFile;
using orvane::tests::writeFile;

namespace {

// Two groups, each with its own Exec line, a localized name and a blank line between them. Tests
// compare the registered file with these bytes, so a copy that reformats, reorders or drops a
// group fails.
const QByteArray kEntry =
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=Orvane\n"
    "Name[de]=Orvane\n"
    "Exec=/opt/orvane/bin/Orvane\n"
    "Icon=orvane\n"
    "\n"
    "[Desktop Action Settings]\n"
    "Name=Settings\n"
    "Exec=/opt/orvane/bin/Orvane --settings\n";

// Points every XDG folder into a temporary folder for the test's lifetime.
class XdgLoginItemsTest : public ::testing::Test {
protected:
    // Runs after the members below are built, so `saved` exists before the three variables are
    // changed.
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(systemData));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome));
    }

    // Declaration order matters: the paths are built from `temp`, and `autostart` from
    // `configHome`, so each must come after what it uses. Destruction runs in reverse, so `saved`
    // goes before the folder is deleted.
    QTemporaryDir temp;
    QString dataHome = temp.path() + "/data";
    QString systemData = temp.path() + "/usr/share";
    QString configHome = temp.path() + "/config";
    QString autostart = configHome + "/autostart/orvane.desktop";
    tests::SavedEnvironment saved{"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME"};
};

// With the data folders empty there is no entry to copy, so registering must fail without leaving
// a file behind.
TEST_F(XdgLoginItemsTest, NotInstalledRegistersNothing) {
    XdgLoginItems items;
    EXPECT_FALSE(items.isInstalledApplication());
    EXPECT_TRUE(items.installedDesktopEntry().isEmpty());
    EXPECT_FALSE(items.registerApp());
    EXPECT_FALSE(QFileInfo::exists(autostart));
    EXPECT_TRUE(items.unregisterApp()) << "nothing to remove is no failure";
}

TEST_F(XdgLoginItemsTest, RegisterCopiesTheInstalledEntryAndUnregisterRemovesIt) {
    for (const QString& applications : {dataHome + "/applications", systemData + "/applications"}) {
        SCOPED_TRACE(qPrintable(applications));
        // Clears the first pass's entry, so the second pass can only find the one in the system
        // data folder. This deletes the temporary folder itself too, and writing the entry has to
        // create the path again.
        QDir(temp.path()).removeRecursively();
        writeFile(applications + "/orvane.desktop", kEntry);

        XdgLoginItems items;
        EXPECT_TRUE(items.isInstalledApplication());
        EXPECT_EQ(items.installedDesktopEntry(), applications + "/orvane.desktop");
        EXPECT_EQ(items.autostartEntryPath(), autostart);

        EXPECT_TRUE(items.registerApp());
        EXPECT_EQ(readFile(autostart), kEntry);
        EXPECT_TRUE(items.registerApp()) << "registering again";
        // Hidden files are listed as well, so a temporary or partial file left beside the entry by
        // either registration would show up.
        EXPECT_EQ(QDir(configHome + "/autostart").entryList(QDir::Files | QDir::Hidden), QStringList{"orvane.desktop"});

        EXPECT_TRUE(items.unregisterApp());
        EXPECT_FALSE(QFileInfo::exists(autostart));
        EXPECT_TRUE(items.unregisterApp());
    }
}

TEST_F(XdgLoginItemsTest, RegisterReplacesAnOlderEntryWhole) {
    writeFile(dataHome + "/applications/orvane.desktop", kEntry);
    // The old file is over 4096 bytes, far longer than the new entry. Writing over it without
    // truncating would leave a tail of '#' characters, which the comparison below would catch.
    writeFile(autostart, "[Desktop Entry]\nExec=/old/place/Orvane --with --many --arguments --that --are --long\n" +
                             QByteArray(4096, '#'));
    EXPECT_TRUE(XdgLoginItems().registerApp());
    EXPECT_EQ(readFile(autostart), kEntry);
}

TEST_F(XdgLoginItemsTest, FailuresAreReported) {
    // An installed entry without a command cannot start anything.
    writeFile(dataHome + "/applications/orvane.desktop", "[Desktop Entry]\nType=Application\nName=Orvane\n");
    EXPECT_FALSE(XdgLoginItems().registerApp());
    EXPECT_FALSE(QFileInfo::exists(autostart));
    writeFile(dataHome + "/applications/orvane.desktop",
              "[Desktop Entry]\nName=Orvane\n[Desktop Action Other]\nExec=/elsewhere\n");
    EXPECT_FALSE(XdgLoginItems().registerApp()) << "a command of another group does not count";

    // The autostart folder cannot be made: a file is in its place.
    writeFile(dataHome + "/applications/orvane.desktop", kEntry);
    // Works only because the refused registrations above left no autostart folder; a folder there
    // would keep this file from being written. The failed attempt must then leave the obstacle
    // unchanged.
    writeFile(configHome + "/autostart", "not a folder");
    EXPECT_FALSE(XdgLoginItems().registerApp());
    EXPECT_EQ(readFile(configHome + "/autostart"), "not a folder");
}

// The name given to the constructor decides both which installed entry is looked up and what the
// autostart copy is called. A default-constructed object looks for orvane.desktop and so must not
// find this one.
TEST_F(XdgLoginItemsTest, OtherDesktopFileNames) {
    writeFile(dataHome + "/applications/org.example.Orvane.desktop", kEntry);
    XdgLoginItems items(QStringLiteral("org.example.Orvane.desktop"));
    EXPECT_TRUE(items.registerApp());
    EXPECT_EQ(readFile(configHome + "/autostart/org.example.Orvane.desktop"), kEntry);
    EXPECT_FALSE(XdgLoginItems().isInstalledApplication());
}

}  // namespace
