// The preferences store on disk: types across restarts, unreadable files kept
// aside, leftovers of interrupted writes, a writer killed at random moments,
// and a full disk.
#include "PreferencesStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <random>
#include <csignal>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orvane;
using orvane::tests::readFile;
using orvane::tests::writeFile;

namespace {

mode_t modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

QStringList filesIn(const QString& directory) {
    return QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Equal values of equal type; doubles bit for bit (NaN and -0 included).
bool sameValue(const PreferenceValue& a, const PreferenceValue& b) {
    if (a.index() != b.index()) return false;
    if (std::holds_alternative<double>(a)) return sameBits(std::get<double>(a), std::get<double>(b));
    return a == b;
}

std::string describe(const PreferenceValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>) return v ? "bool true" : "bool false";
            else if constexpr (std::is_same_v<T, std::int64_t>) return "int " + std::to_string(v);
            else if constexpr (std::is_same_v<T, double>) return "double " + QByteArray::number(v, 'g', 17).toStdString();
            else if constexpr (std::is_same_v<T, QString>) return "string \"" + v.toStdString() + "\"";
            else return "bytes " + v.toHex().toStdString();
        },
        value);
}

class PreferencesFileTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    // Two folders that do not exist yet, as on a first launch.
    QString directory = temp.path() + QStringLiteral("/config/Orvane");
    QString path = directory + QStringLiteral("/preferences.json");
};

// ---- types -----------------------------------------------------------------

TEST_F(PreferencesFileTest, EveryTypeSurvivesARestartExactly) {
    QByteArray everyByte;
    for (int i = 0; i < 256; ++i) everyByte.append(char(i));
    const std::vector<std::pair<QString, PreferenceValue>> cases = {
        {"true", true},
        {"false", false},
        {"zero", std::int64_t(0)},
        {"int max", std::numeric_limits<std::int64_t>::max()},
        {"int min", std::numeric_limits<std::int64_t>::min()},
        {"int beyond double", std::int64_t(9007199254740993)},
        {"sum", 0.1 + 0.2},
        {"huge", 1e300},
        {"tiny", 5e-324},
        {"largest", std::numeric_limits<double>::max()},
        {"history time stamp", 795'123'456.789'012'3},
        {"two to the 63", 9223372036854775808.0},
        {"integral double", 3.0},
        {"negative zero", -0.0},
        {"infinity", std::numeric_limits<double>::infinity()},
        {"minus infinity", -std::numeric_limits<double>::infinity()},
        {"nan", std::numeric_limits<double>::quiet_NaN()},
        {"empty string", QString()},
        {"text", QStringLiteral("Grüße \"quoted\" \\ back\nslash\t😀 \u200b")},
        {"looks like a tag", QStringLiteral("{\"int\": \"1\"}")},
        {"empty bytes", QByteArray()},
        {"every byte", everyByte},
        {"", QStringLiteral("empty key")},
        {"key/with.dots and spaces", true},
    };
    {
        JsonFilePreferencesStore store(path);
        for (const auto& [key, value] : cases) {
            store.setObject(key, value);
            ASSERT_TRUE(store.lastWriteSucceeded()) << qPrintable(key);
        }
    }
    JsonFilePreferencesStore reopened(path);
    EXPECT_TRUE(reopened.quarantinedPath().isEmpty());
    for (const auto& [key, value] : cases) {
        const auto read = reopened.object(key);
        ASSERT_TRUE(read.has_value()) << qPrintable(key);
        EXPECT_TRUE(sameValue(*read, value)) << qPrintable(key) << ": wrote " << describe(value) << ", read "
                                             << describe(*read);
    }
}

TEST_F(PreferencesFileTest, IntegersAreStoredAsDecimalText) {
    JsonFilePreferencesStore store(path);
    store.setInteger("count", std::numeric_limits<std::int64_t>::max());
    store.setBool("flag", true);
    const QByteArray document = readFile(path);
    EXPECT_TRUE(document.contains("\"int\": \"9223372036854775807\"")) << document.constData();
    EXPECT_TRUE(document.contains("\"bool\": true")) << document.constData();
}

TEST_F(PreferencesFileTest, ReadersTellMissingFromOtherTypes) {
    MemoryPreferencesStore memory;
    JsonFilePreferencesStore file(path);
    for (PreferencesStore* store : std::initializer_list<PreferencesStore*>{&memory, &file}) {
        store->setString("text", "7");
        store->setInteger("number", 7);
        store->setDouble("ratio", 0.5);
        store->setBool("flag", true);
        store->setData("blob", QByteArray("\0x", 2));

        EXPECT_FALSE(store->object("missing").has_value());
        EXPECT_FALSE(store->boolValue("missing"));
        EXPECT_EQ(store->integerValue("missing"), 0);
        EXPECT_FALSE(store->stringValue("missing").has_value());

        // A value of another type reads as the default, yet is present.
        EXPECT_EQ(store->integerValue("text"), 0);
        EXPECT_FALSE(store->boolValue("number"));
        EXPECT_FALSE(store->doubleValue("number").has_value());
        EXPECT_FALSE(store->stringValue("number").has_value());
        EXPECT_FALSE(store->dataValue("text").has_value());
        EXPECT_EQ(store->integerValue("ratio"), 0);
        EXPECT_TRUE(store->object("text").has_value());

        EXPECT_EQ(store->stringValue("text"), QStringLiteral("7"));
        EXPECT_EQ(store->integerValue("number"), 7);
        EXPECT_EQ(store->doubleValue("ratio"), 0.5);
        EXPECT_TRUE(store->boolValue("flag"));
        EXPECT_EQ(store->dataValue("blob"), QByteArray("\0x", 2));
    }
}

TEST_F(PreferencesFileTest, RemovalAndChangeOfTypeSurviveARestart) {
    {
        JsonFilePreferencesStore store(path);
        store.setInteger("launches", 3);
        store.setString("launches", "three");  // replaces the integer
        store.setBool("gone", true);
        store.removeObject("gone");
        EXPECT_TRUE(store.lastWriteSucceeded());
        store.removeObject("never there");
        EXPECT_TRUE(store.lastWriteSucceeded());
        EXPECT_FALSE(store.object("gone").has_value());
    }
    JsonFilePreferencesStore reopened(path);
    EXPECT_EQ(reopened.stringValue("launches"), QStringLiteral("three"));
    EXPECT_EQ(reopened.integerValue("launches"), 0);
    EXPECT_FALSE(reopened.object("gone").has_value());
}

// ---- file and folders ------------------------------------------------------

TEST_F(PreferencesFileTest, FileIsPrivateFromTheStartAndFoldersAreCreated) {
    // Even with a permissive umask nothing is ever readable by others.
    const mode_t previousMask = ::umask(0);
    {
        JsonFilePreferencesStore store(path);
        EXPECT_FALSE(QFileInfo::exists(directory)) << "a store that only reads creates nothing";
        store.setBool("flag", true);
        EXPECT_TRUE(store.lastWriteSucceeded());
    }
    ::umask(previousMask);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(directory), 0700u);
    EXPECT_EQ(modeOf(temp.path() + "/config"), 0700u);

    // A file opened up by hand becomes private again with the next write.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    JsonFilePreferencesStore store(path);
    store.setBool("flag", false);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(filesIn(directory), QStringList{"preferences.json"});
}

TEST_F(PreferencesFileTest, FolderRemovedWhileRunningIsCreatedAgain) {
    JsonFilePreferencesStore store(path);
    store.setInteger("n", 1);
    ASSERT_TRUE(QDir(temp.path() + "/config").removeRecursively());
    store.setInteger("n", 2);
    EXPECT_TRUE(store.lastWriteSucceeded());
    EXPECT_EQ(JsonFilePreferencesStore(path).integerValue("n"), 2);
}

TEST_F(PreferencesFileTest, BatchedWritesReachTheDiskTogetherWhenTheBatchEnds) {
    JsonFilePreferencesStore store(path);
    store.setInteger("before", 1);
    {
        PreferencesStore::Batch outer(store);
        store.setInteger("a", 1);
        {
            PreferencesStore::Batch inner(store);
            store.setString("b", "two");
        }
        EXPECT_EQ(store.integerValue("a"), 1);  // visible to this process at once
        EXPECT_FALSE(JsonFilePreferencesStore(path).object("a"));  // not yet on the disk
    }
    JsonFilePreferencesStore reread(path);
    EXPECT_EQ(reread.integerValue("a"), 1);
    EXPECT_EQ(reread.stringValue("b"), QString("two"));
    EXPECT_TRUE(store.lastWriteSucceeded());
}

TEST(PreferencesLocation, FollowsXdgConfigHome) {
    QTemporaryDir home;
    QString location;
    {
        const tests::SavedEnvironment saved{"XDG_CONFIG_HOME"};
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        location = JsonFilePreferencesStore::defaultPath();
    }
    // The organization and application names come from tests/app/main.cpp.
    EXPECT_EQ(location, home.path() + "/Orvane/Orvane/preferences.json");
}

// ---- unreadable documents --------------------------------------------------

TEST_F(PreferencesFileTest, UnreadableDocumentIsKeptAsideAndTheStoreStartsEmpty) {
    const QByteArray valid = JsonFilePreferencesStore::encode({{"a", true}, {"b", QStringLiteral("text")}});
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"not JSON", "{this is not json"},
        {"truncated", valid.left(valid.size() / 2)},
        {"empty", ""},
        {"only white space", " \n"},
        {"binary", QByteArray("\xff\xfe\x00\x01garbage", 11)},
        {"array", "[1, 2, 3]"},
        {"bare string", "\"preferences\""},
        {"untagged value", "{\"a\": true}"},
        {"unknown tag", "{\"a\": {\"colour\": \"red\"}}"},
        {"two tags", "{\"a\": {\"bool\": true, \"int\": \"1\"}}"},
        {"no tag", "{\"a\": {}}"},
        {"bool of wrong type", "{\"a\": {\"bool\": 1}}"},
        {"int not a number", "{\"a\": {\"int\": \"12x\"}}"},
        {"int too large", "{\"a\": {\"int\": \"9223372036854775808\"}}"},
        {"int with fraction", "{\"a\": {\"int\": 1.5}}"},
        {"double as text", "{\"a\": {\"double\": \"1.5\"}}"},
        {"string of wrong type", "{\"a\": {\"string\": 5}}"},
        {"bytes not base64", "{\"a\": {\"bytes\": \"!!!\"}}"},
        {"one bad entry among good ones", "{\"a\": {\"bool\": true}, \"b\": {\"int\": null}}"},
    };
    for (const auto& [name, document] : cases) {
        SCOPED_TRACE(name);
        QDir(directory).removeRecursively();
        writeFile(path, document);

        JsonFilePreferencesStore store(path);
        EXPECT_FALSE(store.object("a").has_value());
        const QString aside = store.quarantinedPath();
        ASSERT_FALSE(aside.isEmpty());
        EXPECT_TRUE(QFileInfo(aside).fileName().startsWith("preferences.json.corrupt-")) << qPrintable(aside);
        EXPECT_EQ(QFileInfo(aside).absolutePath(), directory);
        EXPECT_EQ(readFile(aside), document);
        EXPECT_FALSE(QFileInfo::exists(path));

        // The next write starts a fresh document and leaves the old one alone.
        store.setInteger("fresh", 1);
        EXPECT_TRUE(store.lastWriteSucceeded());
        JsonFilePreferencesStore reopened(path);
        EXPECT_TRUE(reopened.quarantinedPath().isEmpty());
        EXPECT_EQ(reopened.integerValue("fresh"), 1);
        EXPECT_FALSE(reopened.object("a").has_value());
        EXPECT_EQ(readFile(aside), document);
    }
}

TEST_F(PreferencesFileTest, DocumentsKeptAsideAreNeverOverwritten) {
    // Earlier casualties under the names this second and the next would get.
    const QDateTime now = QDateTime::currentDateTime();
    std::map<QString, QByteArray> earlier;
    for (int second = 0; second <= 1; ++second) {
        const QString name = path + ".corrupt-" + now.addSecs(second).toString("yyyyMMdd-HHmmss");
        earlier[name] = "earlier " + QByteArray::number(second);
        earlier[name + "-2"] = "earlier " + QByteArray::number(second) + "-2";
    }
    for (const auto& [name, bytes] : earlier) writeFile(name, bytes);
    writeFile(path, "{broken");

    JsonFilePreferencesStore store(path);
    const QString aside = store.quarantinedPath();
    ASSERT_FALSE(aside.isEmpty());
    EXPECT_EQ(earlier.count(aside), 0u) << qPrintable(aside);
    EXPECT_EQ(readFile(aside), "{broken");
    for (const auto& [name, bytes] : earlier) EXPECT_EQ(readFile(name), bytes) << qPrintable(name);
}

TEST_F(PreferencesFileTest, SomethingThatCannotBeReadIsNeverReplaced) {
    // A folder where the file belongs: neither readable nor to be written over.
    ASSERT_TRUE(QDir().mkpath(path));
    writeFile(path + "/keep", "mine");
    JsonFilePreferencesStore store(path);
    store.setBool("flag", true);
    EXPECT_FALSE(store.lastWriteSucceeded());
    EXPECT_TRUE(store.boolValue("flag")) << "the value stays in memory";
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(readFile(path + "/keep"), "mine");
}

// ---- interrupted writes ----------------------------------------------------

TEST_F(PreferencesFileTest, LeftoversOfInterruptedWritesDoNotGetInTheWay) {
    {
        JsonFilePreferencesStore store(path);
        store.setInteger("n", 1);
    }
    const QByteArray junk = "{\"n\": {\"int\": \"99\"";  // half a document
    // This store's own leftover, a plain .tmp, a QSaveFile-style one, and a
    // read-only one.
    const QStringList leftovers = {"preferences.json.tmp-a1B2c3", "preferences.json.tmp", "preferences.json.Xy12Ab",
                                   "preferences.json.tmp-ZZZZZZ"};
    for (const QString& name : leftovers) writeFile(directory + "/" + name, junk);
    ASSERT_EQ(::chmod(QFile::encodeName(directory + "/preferences.json.tmp-ZZZZZZ").constData(), 0400), 0);

    JsonFilePreferencesStore store(path);
    EXPECT_TRUE(store.quarantinedPath().isEmpty());
    EXPECT_EQ(store.integerValue("n"), 1);
    store.setInteger("n", 2);
    EXPECT_TRUE(store.lastWriteSucceeded());
    EXPECT_EQ(JsonFilePreferencesStore(path).integerValue("n"), 2);

    // Only the store's own leftovers are cleared; other files are not its business.
    EXPECT_EQ(filesIn(directory), (QStringList{"preferences.json", "preferences.json.Xy12Ab", "preferences.json.tmp"}));
    EXPECT_EQ(readFile(directory + "/preferences.json.tmp"), junk);
}

// The child writes without end, each value twice as a pair: first a string
// that names its number, then the number. Whenever it is killed, the file must
// hold a pair that belongs together.
QString payload(std::int64_t n) { return QStringLiteral("%1;").arg(n).repeated(int(1 + n % 700)); }

[[noreturn]] void writeForever(const QString& path) {
    JsonFilePreferencesStore store(path);
    std::int64_t n = store.integerValue("n");
    for (;;) {
        ++n;
        store.setString("s", payload(n));
        store.setInteger("n", n);
        if (!store.lastWriteSucceeded()) ::_exit(3);
    }
}

TEST_F(PreferencesFileTest, WriterKilledAtRandomMomentsLeavesACompleteDocument) {
    const int runs = 60;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMicroseconds(500, 40'000);

    std::int64_t previous = 0;
    int killedMidWrite = 0;
    int statesChecked = 0;
    for (int run = 0; run < runs; ++run) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0) << std::strerror(errno);
        if (child == 0) writeForever(path);  // touches nothing but the store

        ::usleep(useconds_t(delayMicroseconds(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;

        for (const QString& name : filesIn(directory))
            if (name.startsWith("preferences.json.tmp-")) { ++killedMidWrite; break; }

        JsonFilePreferencesStore reader(path);
        ASSERT_TRUE(reader.quarantinedPath().isEmpty()) << "run " << run;
        const std::int64_t n = reader.integerValue("n");
        const auto s = reader.stringValue("s");
        if (n == 0 && !s) continue;  // killed before its first write ever finished
        ASSERT_TRUE(s.has_value()) << "run " << run;
        EXPECT_TRUE(*s == payload(n) || *s == payload(n + 1)) << "run " << run << ": n " << n;
        // Every write that returned is on disk, so the count never goes back.
        EXPECT_GE(n, previous) << "run " << run;
        previous = n;
        ++statesChecked;
    }
    EXPECT_EQ(filesIn(directory), QStringList{"preferences.json"});
    EXPECT_GT(statesChecked, runs / 2) << "the writer hardly ever got to write";
    std::cout << "[ figures  ] " << runs << " kills, " << statesChecked << " states checked, " << killedMidWrite
              << " kills left a half-written temporary file, " << previous << " values written in all\n";
}

// ---- full disk -------------------------------------------------------------

// A small file system of its own, filled up to leave the given free space.
class PreferencesFullDiskTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        mountPoint = temp.path() + "/disk";
        ASSERT_TRUE(QDir().mkpath(mountPoint));
        if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=256k,mode=0700") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs to fill up (" << std::strerror(errno)
                         << "); the full-disk tests need root";
        mounted = true;
    }
    void TearDown() override {
        if (mounted) ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH);
    }

    std::int64_t freeBytes() const {
        struct statvfs info {};
        ::statvfs(QFile::encodeName(mountPoint).constData(), &info);
        return std::int64_t(info.f_bavail) * std::int64_t(info.f_bsize);
    }

    // Takes up space until exactly `free` bytes are left.
    void fillLeaving(std::int64_t free) {
        const std::int64_t take = freeBytes() - free;
        ASSERT_GE(take, 0);
        writeFile(mountPoint + "/filler", QByteArray(take, 'f'));
        ASSERT_EQ(freeBytes(), free);
    }

    QTemporaryDir temp;
    QString mountPoint;
    bool mounted = false;
};

TEST_P(PreferencesFullDiskTest, FailedWriteKeepsThePreviousFileAndSaysSo) {
    const int freeKiB = GetParam();
    const QString path = mountPoint + "/Orvane/preferences.json";
    JsonFilePreferencesStore store(path);
    store.setString("name", "before");
    store.setInteger("count", 7);
    ASSERT_TRUE(store.lastWriteSucceeded());
    const QByteArray before = readFile(path);
    fillLeaving(std::int64_t(freeKiB) * 1024);

    const QString large(64 * 1024, QLatin1Char('x'));
    store.setString("history", large);
    const bool largeWriteFailed = !store.lastWriteSucceeded();
    const bool fileUnchanged = readFile(path) == before;
    EXPECT_TRUE(largeWriteFailed);
    EXPECT_TRUE(fileUnchanged);
    EXPECT_EQ(store.stringValue("history"), large) << "the value stays in memory";
    EXPECT_EQ(filesIn(mountPoint + "/Orvane"), QStringList{"preferences.json"}) << "no half-written file left";
    {
        JsonFilePreferencesStore reopened(path);
        EXPECT_TRUE(reopened.quarantinedPath().isEmpty());
        EXPECT_EQ(reopened.stringValue("name"), QStringLiteral("before"));
        EXPECT_EQ(reopened.integerValue("count"), 7);
        EXPECT_FALSE(reopened.object("history").has_value());
    }

    // Without the large value the document fits again, unless no space is left at all.
    store.removeObject("history");
    const bool smallWriteSucceeded = store.lastWriteSucceeded();
    EXPECT_EQ(smallWriteSucceeded, freeKiB > 0);
    if (!smallWriteSucceeded) {
        EXPECT_EQ(readFile(path), before);
    }

    // Once there is room, the next write goes through.
    ASSERT_TRUE(QFile::remove(mountPoint + "/filler"));
    store.setString("history", large);
    EXPECT_TRUE(store.lastWriteSucceeded());
    EXPECT_EQ(JsonFilePreferencesStore(path).stringValue("history"), large);

    std::cout << "[ figures  ] " << freeKiB << " KiB free: 64 KiB write "
              << (largeWriteFailed ? "reported failed" : "reported success") << ", previous file "
              << (fileUnchanged ? "byte for byte unchanged" : "CHANGED") << "; small write "
              << (smallWriteSucceeded ? "succeeded" : "reported failed") << "\n";
}

INSTANTIATE_TEST_SUITE_P(FreeSpace, PreferencesFullDiskTest, ::testing::Values(0, 4, 8),
                         [](const auto& info) { return std::to_string(info.param) + "KiB"; });

}  // namespace
