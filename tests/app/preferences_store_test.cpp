// The preferences store on disk: types across restarts, the writer thread
// (coalescing, batches, flush), values read one by one, large pieces in files
// of their own, unreadable files kept aside, leftovers of interrupted writes,
// a writer killed at random moments, and a folder that cannot be written.
#include "PreferencesStore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "MemoryPreferencesStore.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <mutex>
#include <random>
#include <csignal>
#include <thread>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orvane;
using orvane::tests::readFile;
using orvane::tests::writeFile;

namespace {

// Gives the permission bits with setuid, setgid and sticky included, and follows symbolic links. A
// path that cannot be examined gives 0, so a comparison with 0600 or 0700 also fails when the file
// was not created.
mode_t modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// Lists names of files, not of subfolders, sorted by name. Hidden files are included so that
// forgotten temporary files show up, while the folder of pieces beside the document does not. A
// folder that does not exist gives an empty list.
QStringList filesIn(const QString& directory) {
    return QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Compares the bytes because == would call NaN unequal to itself and -0.0 equal to 0.0, which
// would hide a lost sign and fail a correctly kept NaN.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Equal values of equal type; doubles bit for bit (NaN and -0 included).
bool sameValue(const PreferenceValue& a, const PreferenceValue& b) {
    // The alternative held counts as part of the value: an integer 3 read back where the double
    // 3.0 was written is a mismatch, although the numbers are equal.
    if (a.index() != b.index()) return false;
    if (std::holds_alternative<double>(a)) return sameBits(std::get<double>(a), std::get<double>(b));
    return a == b;
}

// Renders a value with its type for failure messages. Doubles get 17 significant digits, enough to
// tell any two of them apart: 0.1 + 0.2 shows as 0.30000000000000004 and not as 0.3.
std::string describe(const PreferenceValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>)
                return v ? "bool true" : "bool false";
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return "int " + std::to_string(v);
            else if constexpr (std::is_same_v<T, double>)
                return "double " + QByteArray::number(v, 'g', 17).toStdString();
            else if constexpr (std::is_same_v<T, QString>)
                return "string \"" + v.toStdString() + "\"";
            else
                return "bytes " + v.toHex().toStdString();
        },
        value);
}

class PreferencesFileTest : public ::testing::Test {
protected:
    // Declared first because the two paths below are built from it, and members are initialised in
    // the order of their declaration. Being destroyed last, it removes the folder after the test
    // body and its stores are gone.
    QTemporaryDir temp;
    // Two folders that do not exist yet, as on a first launch.
    QString directory = temp.path() + QStringLiteral("/config/Orvane");
    // The pieces' folder is named after this path with .data appended, and copies kept aside add
    // .corrupt- and a time to it, so the tests derive those names from here.
    QString path = directory + QStringLiteral("/preferences.json");
};

// ---- types -----------------------------------------------------------------

TEST_F(PreferencesFileTest, EveryTypeSurvivesARestartExactly) {
    // The 256 byte values include zero and sequences that are not valid UTF-8, so bytes that pass
    // through text without an encoding would come back changed or cut short.
    QByteArray everyByte;
    for (int i = 0; i < 256; ++i) everyByte.append(char(i));
    // The values sit where a conversion would show. 9007199254740993 is 2^53 + 1, which a double
    // rounds to 9007199254740992; 2^63 as a double is one more than the largest 64-bit integer;
    // 3.0 and -0.0 must not turn into integers. The entry with an empty key checks that such a key
    // is an ordinary one.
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
        {"large bytes", everyByte.repeated(400)},  // in a file of its own
        {"", QStringLiteral("empty key")},
        {"key/with.dots and spaces", true},
    };
    {
        // The inner scope ends the first store before the second one opens, so what is read below
        // comes from the disk and not from shared memory.
        JsonFilePreferencesStore store(path);
        for (const auto& [key, value] : cases) store.setObject(key, value);
        // No flush: the store writes what is pending when it goes.
    }
    JsonFilePreferencesStore reopened(path);
    // A document that could not be parsed would be moved aside and leave an empty store, so this
    // is checked first to tell a broken document from single lost values.
    EXPECT_TRUE(reopened.quarantinedPath().isEmpty());
    for (const auto& [key, value] : cases) {
        const auto read = reopened.object(key);
        // Stops the test here because the next line reads through the optional, which must hold a
        // value.
        ASSERT_TRUE(read.has_value()) << qPrintable(key);
        EXPECT_TRUE(sameValue(*read, value))
            << qPrintable(key) << ": wrote " << describe(value) << ", read " << describe(*read);
    }
}

// Integers are written as text because many JSON readers keep numbers as doubles, which lose whole
// numbers above 2^53. The largest 64-bit integer, 9223372036854775807, would not survive that,
// while Boolean values need no such care and stay plain JSON.
TEST_F(PreferencesFileTest, IntegersAreStoredAsDecimalText) {
    JsonFilePreferencesStore store(path);
    store.setInteger("count", std::numeric_limits<std::int64_t>::max());
    store.setBool("flag", true);
    ASSERT_TRUE(store.flush());
    const QByteArray document = readFile(path);
    EXPECT_TRUE(document.contains("\"int\": \"9223372036854775807\"")) << document.constData();
    EXPECT_TRUE(document.contains("\"bool\": true")) << document.constData();
}

TEST_F(PreferencesFileTest, ReadersTellMissingFromOtherTypes) {
    MemoryPreferencesStore memory;
    JsonFilePreferencesStore file(path);
    // Runs the same expectations against both stores, so code tested with the one in memory meets
    // the same rules for missing and mistyped values as with the one on disk.
    for (PreferencesStore* store : std::initializer_list<PreferencesStore*>{&memory, &file}) {
        store->setString("text", "7");
        store->setInteger("number", 7);
        store->setDouble("ratio", 0.5);
        store->setBool("flag", true);
        // The length is passed because the first byte is zero: without it the array would end
        // before its first byte. The two bytes are 0 and the letter x.
        store->setData("blob", QByteArray("\0x", 2));

        EXPECT_FALSE(store->object("missing").has_value());
        EXPECT_FALSE(store->boolValue("missing"));
        // Integers and Booleans have a plain default, 0 and false, while strings, doubles and data
        // come back as an empty optional. A caller who must tell a stored 0 from a missing one has
        // to ask object() or valueOf.
        EXPECT_EQ(store->integerValue("missing"), 0);
        EXPECT_FALSE(store->stringValue("missing").has_value());

        // A value of another type reads as the default, yet is present.
        EXPECT_EQ(store->integerValue("text"), 0);
        EXPECT_FALSE(store->boolValue("number"));
        // There is no conversion between numbers either: the integer 7 is not offered as 7.0, and
        // further down the double 0.5 is not cut to an integer. The string "7" is likewise not
        // parsed as a number.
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
        // A key holds one value of one type, so the later write must drop the integer entirely.
        // After the restart the integer reader gives the default 0 and not the old 3.
        store.setString("launches", "three");  // replaces the integer
        store.setBool("gone", true);
        store.removeObject("gone");
        // Removing a key that was never set is allowed and must not make the following flush fail.
        store.removeObject("never there");
        EXPECT_TRUE(store.flush());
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
        // With a umask of 0 the system takes no bits away, so the modes checked below are those
        // the store itself asks for. The umask belongs to the whole process and is put back only
        // after this scope, when the store has also finished closing.
        JsonFilePreferencesStore store(path);
        EXPECT_FALSE(QFileInfo::exists(directory)) << "a store that only reads creates nothing";
        store.setBool("flag", true);
        // The data is exactly pieceFileSize bytes long, and a piece file is expected below: the
        // limit is inclusive, so a piece of that size already leaves the document.
        store.setData("large", QByteArray(JsonFilePreferencesStore::pieceFileSize, 'x'));
        EXPECT_TRUE(store.flush());
    }
    ::umask(previousMask);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(directory), 0700u);
    EXPECT_EQ(modeOf(temp.path() + "/config"), 0700u);
    const QString pieces = path + ".data";
    EXPECT_EQ(modeOf(pieces), 0700u);
    ASSERT_EQ(filesIn(pieces).size(), 1);
    EXPECT_EQ(modeOf(pieces + "/" + filesIn(pieces).first()), 0600u);

    // A file opened up by hand becomes private again with the next write.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    // The mode is corrected by writing, so the test changes a value to cause a write. The listing
    // at the end also shows that the replacement left no temporary file beside the document.
    JsonFilePreferencesStore store(path);
    store.setBool("flag", false);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(filesIn(directory), QStringList{"preferences.json"});
}

// Guards against the store remembering that its folders and piece files exist. After the removal
// both levels of folders, the document and the piece file have to come back, although the large
// value itself was not set again.
TEST_F(PreferencesFileTest, FolderRemovedWhileRunningIsCreatedAgain) {
    JsonFilePreferencesStore store(path);
    const QByteArray large(64 * 1024, 'L');
    store.setInteger("n", 1);
    store.setData("large", large);
    ASSERT_TRUE(store.flush());
    ASSERT_TRUE(QDir(temp.path() + "/config").removeRecursively());
    store.setInteger("n", 2);  // the large piece is gone with the folder and is written again
    EXPECT_TRUE(store.flush());
    // Opened while the first store is still alive, which works because the flush has already put
    // the state on the disk and this one only reads.
    JsonFilePreferencesStore reopened(path);
    EXPECT_EQ(reopened.integerValue("n"), 2);
    EXPECT_EQ(reopened.dataValue("large"), large);
}

// Batches nest by scope. The end of the inner one must not release the changes, because the outer
// one still holds them back; they become due together when the outer one ends.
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
        // The flush inside the batch succeeds, although "a" and "b" are held back: it vouches for
        // the changes already handed to the writer, such as "before", and not for those of the
        // open batch.
        ASSERT_TRUE(store.flush());
        // A second store on the same path sees just what is on the disk, which makes it the way to
        // tell the value in memory from the written one.
        EXPECT_FALSE(JsonFilePreferencesStore(path).object("a"));  // not yet on its way to the disk
    }
    ASSERT_TRUE(store.flush());
    JsonFilePreferencesStore reread(path);
    EXPECT_EQ(reread.integerValue("a"), 1);
    EXPECT_EQ(reread.stringValue("b"), QString("two"));
}

// ---- the writer ------------------------------------------------------------

TEST_F(PreferencesFileTest, WritesLandInMemoryAtOnceAndOnlyTheNewestStateIsWritten) {
    JsonFilePreferencesStore store(path);
    // Puts a first document on the disk, so that the paused phase can be told from it by the old
    // value 0 and the count of writes starts after it.
    store.setInteger("n", 0);
    ASSERT_TRUE(store.flush());
    const auto before = store.writeCounts();

    // Without the pause the writer could save some of the states in between, and the exact count
    // of one document further down would depend on timing.
    store.pauseWriting();  // as if the disk were slow
    for (std::int64_t n = 1; n <= 1000; ++n) {
        store.setInteger("n", n);
        store.setString("name", QString::number(n));
        EXPECT_EQ(store.integerValue("n"), n);
    }
    EXPECT_TRUE(store.hasPendingWrites());
    EXPECT_EQ(JsonFilePreferencesStore(path).integerValue("n"), 0) << "nothing reached the disk yet";

    store.resumeWriting();
    ASSERT_TRUE(store.flush());
    EXPECT_FALSE(store.hasPendingWrites());
    // The loop makes 1000 passes with two changes each. They overwrite one another in memory while
    // the writer is held, so one document with n at 1000 is what remains to be written.
    EXPECT_EQ(store.writeCounts().documents - before.documents, 1u) << "2000 changes, one write";
    JsonFilePreferencesStore reopened(path);
    EXPECT_EQ(reopened.integerValue("n"), 1000);
    EXPECT_EQ(reopened.stringValue("name"), QStringLiteral("1000"));
}

TEST(PreferencesLocation, FollowsXdgConfigHome) {
    QTemporaryDir home;
    QString location;
    {
        const tests::SavedEnvironment saved{"XDG_CONFIG_HOME"};
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        // Asked for inside the scope, while the variable points to the temporary folder. Just the
        // resulting string is carried out and compared.
        location = JsonFilePreferencesStore::defaultPath();
    }
    // The organization and application names come from tests/app/main.cpp.
    EXPECT_EQ(location, home.path() + "/Orvane/Orvane/preferences.json");
}

// ---- unreadable documents --------------------------------------------------

TEST_F(PreferencesFileTest, DocumentThatIsNotAnObjectIsKeptAsideAndTheStoreStartsEmpty) {
    // Cut in half below, this gives a document that begins well but never closes its outer brace.
    // The store must not take over the part that could still be made out.
    const QByteArray valid = JsonFilePreferencesStore::encode({{"a", true}, {"b", QStringLiteral("text")}});
    // The last two cases are well-formed JSON without an object at the top. They get the same
    // treatment as garbage, because there are no keys to read from them.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"not JSON", "{this is not json"},
        {"truncated", valid.left(valid.size() / 2)},
        {"empty", ""},
        {"only white space", " \n"},
        {"binary", QByteArray("\xff\xfe\x00\x01garbage", 11)},
        {"array", "[1, 2, 3]"},
        {"bare string", "\"preferences\""},
    };
    for (const auto& [name, document] : cases) {
        SCOPED_TRACE(name);
        // Clears what the case before left, so that the document kept aside and its pieces can
        // only come from this one. In the first case there is no folder yet, and the result is not
        // looked at.
        QDir(directory).removeRecursively();
        writeFile(path, document);
        // The name has 64 characters from the hexadecimal digits, the form of a real piece name.
        // The file has to move along with the document, since the copy would otherwise lose the
        // data it refers to.
        writeFile(path + ".data/" + QString(64, QLatin1Char('a')), "a piece of it");

        JsonFilePreferencesStore store(path);
        EXPECT_FALSE(store.object("a").has_value());
        const QString aside = store.quarantinedPath();
        ASSERT_FALSE(aside.isEmpty());
        EXPECT_TRUE(QFileInfo(aside).fileName().startsWith("preferences.json.corrupt-")) << qPrintable(aside);
        EXPECT_EQ(QFileInfo(aside).absolutePath(), directory);
        // Compared with the original bytes and not as parsed JSON: what is kept aside must be the
        // file as it was, so that whatever is still in it can be recovered by hand.
        EXPECT_EQ(readFile(aside), document);
        EXPECT_EQ(readFile(aside + ".data/" + QString(64, QLatin1Char('a'))), "a piece of it") << "its pieces go along";
        EXPECT_FALSE(QFileInfo::exists(path));

        // The next write starts a fresh document and leaves the old one alone.
        store.setInteger("fresh", 1);
        EXPECT_TRUE(store.flush());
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
    // Holds the names already taken with their contents. Two seconds are covered because the clock
    // may move on between here and the store's constructor, and for each both the plain name and
    // the one ending in -2 are occupied, so the store has to look for a further free name.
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
    // The name chosen must be none of the four, and the loop at the end shows that those files
    // still hold their own bytes.
    EXPECT_EQ(earlier.count(aside), 0u) << qPrintable(aside);
    EXPECT_EQ(readFile(aside), "{broken");
    for (const auto& [name, bytes] : earlier) EXPECT_EQ(readFile(name), bytes) << qPrintable(name);
}

TEST_F(PreferencesFileTest, SomethingThatCannotBeReadIsNeverReplaced) {
    // A folder where the file belongs: neither readable nor to be written over.
    ASSERT_TRUE(QDir().mkpath(path));
    // A file inside makes the folder non-empty, so the test would notice if the store cleared the
    // place to put its document there.
    writeFile(path + "/keep", "mine");
    JsonFilePreferencesStore store(path);
    store.setBool("flag", true);
    // Failure shows both in the result of flush() and in lastWriteSucceeded(), while reading goes
    // on from memory. A caller who ignores the result therefore sees the new value until the
    // program ends.
    EXPECT_FALSE(store.flush());
    EXPECT_FALSE(store.lastWriteSucceeded());
    EXPECT_TRUE(store.boolValue("flag")) << "the value stays in memory";
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(readFile(path + "/keep"), "mine");
}

// ---- values read one by one ------------------------------------------------

// Good values of every type; the malformed ones are put beside them.
const char* const goodEntries = R"(
    "autoCleanEnabled": {"bool": false},
    "totalCleaned": {"int": "9223372036854775807"},
    "ratio": {"double": 0.30000000000000004},
    "appTheme": {"string": "ocean"},
    "telemetryInstallID": {"string": "7B0E2F6C-0000-4000-8000-000000000001"},
    "historyEntries": {"bytes": "W10="})";

void expectGoodEntries(const JsonFilePreferencesStore& store) {
    // Uses valueOf and not boolValue because the stored value is false, which boolValue also
    // returns for a missing key. The optional tells the two apart.
    EXPECT_EQ(store.valueOf<bool>("autoCleanEnabled"), false);
    EXPECT_EQ(store.integerValue("totalCleaned"), std::numeric_limits<std::int64_t>::max());
    // An exact comparison is right here: 0.30000000000000004 in the document is the decimal text
    // that parses to the same double as 0.1 + 0.2.
    EXPECT_EQ(store.doubleValue("ratio"), 0.1 + 0.2);
    EXPECT_EQ(store.stringValue("appTheme"), QStringLiteral("ocean"));
    EXPECT_EQ(store.stringValue("telemetryInstallID"), QStringLiteral("7B0E2F6C-0000-4000-8000-000000000001"));
    EXPECT_EQ(store.dataValue("historyEntries"), QByteArray("[]"));
}

// Reads the document without the store, so the tests can look at the tagged form on the disk. A
// file that is missing or holds no object gives an empty object.
QJsonObject documentObject(const QString& path) { return QJsonDocument::fromJson(readFile(path)).object(); }

TEST_F(PreferencesFileTest, AValueThatCannotBeReadIsAbsentAloneAndKeptUntilReplaced) {
    // Cases cover a known tag with a value of the wrong type, unknown or several tags, and piece
    // references that lead nowhere. 18446744073709551616 is 2^64 and must be refused, not wrapped
    // to 0. The name with slashes points outside the pieces' folder and must count as unreadable
    // as well.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"Boolean tag holding a string", R"({"bool": "no"})"},
        {"unknown tag", R"({"colour": "red"})"},
        {"a shape of a later version", R"({"weird": [1, 2]})"},
        {"integer with a fraction", R"({"int": 1.5})"},
        {"integer beyond 64 bits", R"({"int": "18446744073709551616"})"},
        {"integer that is not a number", R"({"int": "12x"})"},
        {"integer that is null", R"({"int": null})"},
        {"double written as text", R"({"double": "1.5"})"},
        {"string tag holding a number", R"({"string": 5})"},
        {"bytes that are not base64", R"({"bytes": "!!!"})"},
        {"bytes of the wrong type", R"({"bytes": 5})"},
        {"two tags", R"({"bool": true, "int": "1"})"},
        {"no tag", R"({})"},
        {"null", "null"},
        {"an array", "[1, 2]"},
        {"a piece named like a path", R"({"bytes": [{"file": "../../../etc/passwd", "size": 3}]})"},
        {"a piece that is not there",
         R"({"bytes": ["AA==", {"file": "0000000000000000000000000000000000000000000000000000000000000000", "size": 20000}]})"},
    };
    for (const auto& [name, bad] : cases) {
        SCOPED_TRACE(name);
        QDir(directory).removeRecursively();
        // Written by hand in a layout of its own, so that a copy kept aside can be recognised as
        // the original bytes and not as a document the store wrote itself.
        const QByteArray document = QByteArray("{") + goodEntries + ",\n    \"launchAtLoginEnabled\": " + bad + "\n}\n";
        writeFile(path, document);
        // Kept in parsed form because the store may lay out the document differently when it
        // writes it again; what has to stay the same is the value.
        const QJsonValue badValue = documentObject(path).value("launchAtLoginEnabled");

        JsonFilePreferencesStore store(path);
        EXPECT_TRUE(store.quarantinedPath().isEmpty());
        EXPECT_FALSE(store.object("launchAtLoginEnabled").has_value());
        // Has to come before the next write, since it expects the largest integer in totalCleaned
        // and that key is about to become 1.
        expectGoodEntries(store);

        // Other writes keep it as it was, and need no copy.
        store.setInteger("totalCleaned", 1);
        ASSERT_TRUE(store.flush());
        EXPECT_EQ(documentObject(path).value("launchAtLoginEnabled"), badValue);
        EXPECT_TRUE(store.keptAsidePath().isEmpty());

        // Replacing it keeps the document as it was read, byte for byte.
        store.setBool("launchAtLoginEnabled", true);
        ASSERT_TRUE(store.flush());
        EXPECT_EQ(documentObject(path).value("launchAtLoginEnabled"), QJsonValue(QJsonObject{{"bool", true}}));
        const QString aside = store.keptAsidePath();
        ASSERT_FALSE(aside.isEmpty());
        EXPECT_TRUE(QFileInfo(aside).fileName().startsWith("preferences.json.corrupt-")) << qPrintable(aside);
        // The file was already rewritten once with totalCleaned at 1, yet the copy must hold the
        // document as first read. Copying the file at the moment of the replacement would
        // therefore not be enough.
        EXPECT_EQ(readFile(aside), document);

        JsonFilePreferencesStore reopened(path);
        EXPECT_TRUE(reopened.boolValue("launchAtLoginEnabled"));
        EXPECT_EQ(reopened.integerValue("totalCleaned"), 1);
        EXPECT_EQ(readFile(aside), document) << "kept once, never written over";
    }
}

TEST_F(PreferencesFileTest, PlainValuesOfAHandEditAreReadInTheirNaturalType) {
    // Values without a tag take their type from the JSON: text becomes a string, whole numbers
    // within 64 bits become integers, and other numbers become doubles.
    writeFile(path, QByteArray("{") + goodEntries + R"(,
        "launchAtLoginEnabled": "yes please",
        "askBeforeCleaningEnabled": true,
        "cleanedToday": "x",
        "count": 12,
        "negative": -3,
        "integral double": 3.0,
        "beyond double precision": 9007199254740993,
        "fraction": 1.5,
        "beyond 64 bits": 18446744073709551616
    })");
    {
        JsonFilePreferencesStore store(path);
        expectGoodEntries(store);
        EXPECT_EQ(store.stringValue("launchAtLoginEnabled"), QStringLiteral("yes please"));
        EXPECT_EQ(store.valueOf<bool>("askBeforeCleaningEnabled"), true);
        EXPECT_EQ(store.stringValue("cleanedToday"), QStringLiteral("x"));
        EXPECT_EQ(store.valueOf<std::int64_t>("count"), 12);
        EXPECT_EQ(store.valueOf<std::int64_t>("negative"), -3);
        // Differs from a tagged double, which keeps its type even when it is whole: written bare,
        // 3.0 is read as the integer 3.
        EXPECT_EQ(store.valueOf<std::int64_t>("integral double"), 3);
        // This is 2^53 + 1, so it comes out right only if the number is not passed through a
        // double on the way.
        EXPECT_EQ(store.valueOf<std::int64_t>("beyond double precision"), 9007199254740993);
        EXPECT_EQ(store.valueOf<double>("fraction"), 1.5);
        // 2^64 does not fit a 64-bit integer and falls back to a double. As a power of two it is
        // held exactly, so the comparison needs no tolerance.
        EXPECT_EQ(store.valueOf<double>("beyond 64 bits"), 18446744073709551616.0);
        store.setBool("other", true);
        ASSERT_TRUE(store.flush());
        EXPECT_TRUE(store.keptAsidePath().isEmpty()) << "nothing was lost";
    }
    // Written back in the tagged form, with the same values.
    EXPECT_EQ(documentObject(path).value("count"), QJsonValue(QJsonObject{{"int", "12"}}));
    EXPECT_EQ(JsonFilePreferencesStore(path).stringValue("launchAtLoginEnabled"), QStringLiteral("yes please"));
}

TEST_F(PreferencesFileTest, RemovingAValueThatCannotBeReadRemovesItAfterKeepingTheDocument) {
    const QByteArray document = R"({"kept": {"int": "1"}, "future": {"weird": [1, 2]}})";
    writeFile(path, document);
    JsonFilePreferencesStore store(path);
    // Removal loses an unreadable value just as replacement does, so it follows the same rule: the
    // document as read is copied before the key goes. The readable key beside it stays.
    store.removeObject("future");
    ASSERT_TRUE(store.flush());
    EXPECT_FALSE(documentObject(path).contains("future"));
    EXPECT_EQ(readFile(store.keptAsidePath()), document);
    EXPECT_EQ(JsonFilePreferencesStore(path).integerValue("kept"), 1);
}

// ---- large pieces ----------------------------------------------------------

QByteArray largeBytes(char fill, int extra = 0) {
    // Gives a piece at or just above the size from which pieces get files. A different extra makes
    // the sizes differ too, so that pieces in one test cannot be confused by length.
    return QByteArray(JsonFilePreferencesStore::pieceFileSize + extra, fill);
}

// Each call makes a new object, even for equal bytes. The tests rely on this to show that pieces
// are recognised by their content and not by the object that holds them.
std::shared_ptr<const DataPiece> piece(const QByteArray& bytes) { return std::make_shared<const DataPiece>(bytes); }

QSet<QString> setOf(const QStringList& list) { return QSet<QString>(list.begin(), list.end()); }

// Works out the file name the store is expected to use: the Blake2b-256 hash of the content as 64
// lowercase hexadecimal digits. Equal bytes thus have the same name, and a changed file no longer
// fits its own.
QString nameOf(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Blake2b_256).toHex());
}

TEST_F(PreferencesFileTest, LargePiecesAreWrittenOnceAndRemovedWhenNothingNeedsThem) {
    const QByteArray a = largeBytes('a'), b = largeBytes('b', 1), c = largeBytes('c', 2);
    const QString pieces = path + ".data";
    JsonFilePreferencesStore store(path);
    // Five pieces, of which the two large ones become files. The brackets and the comma are far
    // below the limit and stay in the document, which is why two piece files are counted.
    store.setDataPieces("history", {piece("["), piece(a), piece(","), piece(b), piece("]")});
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(store.writeCounts().pieceFiles, 2u);
    EXPECT_EQ(setOf(filesIn(pieces)), (QSet<QString>{nameOf(a), nameOf(b)}));
    EXPECT_EQ(readFile(pieces + "/" + nameOf(a)), a);
    EXPECT_LT(readFile(path).size(), 1024) << "the document holds names, not pieces";

    // A setting changes: only the small document is written.
    const auto before = store.writeCounts();
    store.setBool("flag", true);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(store.writeCounts().pieceFiles, before.pieceFiles);
    EXPECT_LT(store.writeCounts().bytes - before.bytes, 1024u);

    // A new piece in front: only that one is written, whatever object holds the others.
    store.setDataPieces("history", {piece("["), piece(c), piece(","), piece(a), piece(","), piece(b), piece("]")});
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(store.writeCounts().pieceFiles, before.pieceFiles + 1);
    {
        JsonFilePreferencesStore reopened(path);
        EXPECT_EQ(reopened.dataValue("history"), "[" + c + "," + a + "," + b + "]");
        const std::optional<DataPieces> read = reopened.dataPieces("history");
        ASSERT_TRUE(read);
        ASSERT_EQ(read->size(), 7);  // as they were stored
        EXPECT_EQ(read->at(1)->bytes(), c);
        EXPECT_EQ(read->at(2)->bytes(), ",");
    }

    // Pieces nothing refers to any more go once the new document is in place.
    store.setDataPieces("history", {piece(c)});
    // The document now names c alone, so a and b are deleted. Deleting them before the new
    // document was in place could leave the old document naming files that are gone if the program
    // stopped in between.
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(filesIn(pieces), QStringList{nameOf(c)});
    store.removeObject("history");
    ASSERT_TRUE(store.flush());
    EXPECT_TRUE(filesIn(pieces).isEmpty());
}

TEST_F(PreferencesFileTest, PiecesNothingRefersToAreRemovedAtLoadAndOtherFilesStay) {
    const QByteArray a = largeBytes('a');
    {
        JsonFilePreferencesStore store(path);
        store.setData("blob", a);
    }
    const QString pieces = path + ".data";
    // The three files stand for a piece with a proper name that the document does not mention, a
    // half-written temporary file, and a file whose name is not of the store's making. The first
    // two go when the store opens and the third has to stay.
    writeFile(pieces + "/" + nameOf("stray"), "stray");
    writeFile(pieces + "/" + nameOf(a) + ".tmp-Ab12Cd", "half");
    writeFile(pieces + "/notes.txt", "mine");

    JsonFilePreferencesStore store(path);
    EXPECT_EQ(store.dataValue("blob"), a);
    EXPECT_EQ(setOf(filesIn(pieces)), (QSet<QString>{nameOf(a), "notes.txt"}));
}

TEST_F(PreferencesFileTest, AMissingOrDamagedPieceMakesOnlyItsValueAbsent) {
    const QByteArray a = largeBytes('a'), b = largeBytes('b');
    const QString pieceOfA = path + ".data/" + nameOf(a);
    // The damages are stored as functions because the file they act on does not exist yet. They
    // run after the first store has closed and written it.
    const std::vector<std::pair<const char*, std::function<void()>>> damages = {
        {"missing", [&] { QFile::remove(pieceOfA); }},
        {"cut short", [&] { writeFile(pieceOfA, a.left(100)); }},
        {"other bytes of the same size", [&] { writeFile(pieceOfA, largeBytes('z')); }},
    };
    for (const auto& [name, damage] : damages) {
        SCOPED_TRACE(name);
        QDir(directory).removeRecursively();
        {
            JsonFilePreferencesStore store(path);
            store.setDataPieces("damaged", {piece("x"), piece(a)});
            // A second value with a piece file of its own shows that the damage stays with the
            // value that refers to it and does not spread to its neighbours.
            store.setData("whole", b);
            store.setInteger("n", 3);
        }
        damage();
        // Read after the damage and before the next store opens. The damage touches the piece and
        // not the document, so these are the bytes the copy must hold later on.
        const QByteArray document = readFile(path);

        JsonFilePreferencesStore store(path);
        EXPECT_FALSE(store.object("damaged").has_value());
        EXPECT_EQ(store.dataValue("whole"), b);
        EXPECT_EQ(store.integerValue("n"), 3);
        // Since pieces already on the disk are not written again, a wrong file left under this
        // name could pass for the right one when the same bytes are stored below.
        EXPECT_NE(readFile(pieceOfA), largeBytes('z')) << "a piece that is not what its name says is not kept";

        // Stored again, it is written again; the document as read is kept first.
        store.setDataPieces("damaged", {piece("x"), piece(a)});
        ASSERT_TRUE(store.flush());
        EXPECT_EQ(readFile(store.keptAsidePath()), document);
        EXPECT_EQ(JsonFilePreferencesStore(path).dataValue("damaged"), "x" + a);
    }
}

TEST_F(PreferencesFileTest, TheDocumentKeptAsideKeepsItsPieces) {
    const QByteArray a = largeBytes('a'), b = largeBytes('b');
    {
        JsonFilePreferencesStore store(path);
        store.setData("history", a);
    }
    // Adds an unreadable value to a document that also names the piece a. This is what makes the
    // store hold on to the old document, and with it to the pieces that document needs.
    QJsonObject object = documentObject(path);
    object.insert("future", QJsonObject{{"weird", QJsonArray{1, 2}}});
    writeFile(path, QJsonDocument(object).toJson());
    const QByteArray document = readFile(path);

    JsonFilePreferencesStore store(path);
    // Replacing a readable value needs no copy yet. Still, the file of a must not be lost here,
    // because the later replacement of "future" has to keep a document that refers to it.
    store.setData("history", b);  // a is no longer needed here ...
    ASSERT_TRUE(store.flush());
    store.setBool("future", true);  // ... but by the copy made now
    ASSERT_TRUE(store.flush());
    const QString aside = store.keptAsidePath();
    EXPECT_EQ(readFile(aside), document);
    // After the copy is made the files are divided: a lies with the old document and b with the
    // current one. Leaving a in both places would keep a file the current document has no use for.
    EXPECT_EQ(filesIn(aside + ".data"), QStringList{nameOf(a)});
    EXPECT_EQ(readFile(aside + ".data/" + nameOf(a)), a);
    EXPECT_EQ(filesIn(path + ".data"), QStringList{nameOf(b)});
}

// ---- failures reported -----------------------------------------------------

// The messages of one test, from any thread.
class CapturedMessages {
public:
    // Qt takes a plain function as its handler, so the lambda cannot capture this object and
    // reaches it through the static pointer. The pointer is set before the handler is installed,
    // since a message may come from another thread right away.
    CapturedMessages() {
        current = this;
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            // The writer thread may log while the test counts, so the list is touched under the
            // lock both here and in count(). Messages are collected and not passed on to the
            // previous handler.
            std::lock_guard lock(current->mutex_);
            current->messages_.append({type, text});
        });
    }
    ~CapturedMessages() {
        // The old handler goes back first, so that messages arriving from then on are not sent to
        // the handler that uses the cleared pointer.
        qInstallMessageHandler(previous_);
        current = nullptr;
    }
    int count(QtMsgType type, const QString& part) const {
        std::lock_guard lock(mutex_);
        return int(std::count_if(messages_.begin(), messages_.end(),
                                 [&](const auto& m) { return m.first == type && m.second.contains(part); }));
    }

private:
    // There is one pointer for the whole program, so just one such object may exist at a time. A
    // second one would take over the messages and clear the pointer when it goes.
    static inline CapturedMessages* current = nullptr;
    QtMessageHandler previous_ = nullptr;
    // Mutable so that count(), which changes nothing a caller can see, can still take the lock.
    mutable std::mutex mutex_;
    QList<std::pair<QtMsgType, QString>> messages_;
};

TEST_F(PreferencesFileTest, AFolderThatCannotBeMadeIsReportedOncePerSpellOfFailures) {
    // The config folder's place is taken by a file.
    writeFile(temp.path() + "/config", "not a folder");
    // Declared before the store and therefore destroyed after it, so that messages logged while
    // the store closes still find their collector.
    CapturedMessages messages;
    JsonFilePreferencesStore store(path);
    EXPECT_EQ(store.folder(), directory);
    std::vector<bool> reports;
    store.setWriteFailureHandler([&](bool failing) { reports.push_back(failing); });

    // Three separate failing writes in a row. The report and the warning are tied to the change
    // from working to failing, so both are expected once, while the newest value stays readable
    // each time.
    for (int n = 1; n <= 3; ++n) {
        store.setInteger("n", n);
        EXPECT_FALSE(store.flush());
        EXPECT_EQ(store.integerValue("n"), n);
    }
    // The handler's calls come through the event loop, so the events have to be processed before
    // the list of reports is looked at.
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, std::vector<bool>{true});
    EXPECT_EQ(messages.count(QtWarningMsg, "cannot be written to " + directory), 1);

    // Takes away the obstacle, after which the next change succeeds without opening the store
    // again. The handler then gets false, which ends the spell; a later failure would begin a new
    // one.
    ASSERT_TRUE(QFile::remove(temp.path() + "/config"));
    store.setInteger("n", 4);
    EXPECT_TRUE(store.flush());
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
    EXPECT_EQ(messages.count(QtInfoMsg, "written to " + directory + " again"), 1);
    EXPECT_EQ(JsonFilePreferencesStore(path).integerValue("n"), 4);
}

// ---- interrupted writes ----------------------------------------------------

TEST_F(PreferencesFileTest, LeftoversOfInterruptedWritesDoNotGetInTheWay) {
    {
        JsonFilePreferencesStore store(path);
        store.setInteger("n", 1);
    }
    // It carries n as 99, a number the test never stores, so a store that picked up one of these
    // files in place of the document would give itself away.
    const QByteArray junk = "{\"n\": {\"int\": \"99\"";  // half a document
    // This store's own leftover, a plain .tmp, a QSaveFile-style one, and a
    // read-only one.
    const QStringList leftovers = {"preferences.json.tmp-a1B2c3", "preferences.json.tmp", "preferences.json.Xy12Ab",
                                   "preferences.json.tmp-ZZZZZZ"};
    for (const QString& name : leftovers) writeFile(directory + "/" + name, junk);
    // Deleting a file needs write permission on its folder, not on the file, so a read-only
    // leftover can be cleared like the other one.
    ASSERT_EQ(::chmod(QFile::encodeName(directory + "/preferences.json.tmp-ZZZZZZ").constData(), 0400), 0);

    JsonFilePreferencesStore store(path);
    EXPECT_TRUE(store.quarantinedPath().isEmpty());
    EXPECT_EQ(store.integerValue("n"), 1);
    store.setInteger("n", 2);
    EXPECT_TRUE(store.flush());
    EXPECT_EQ(JsonFilePreferencesStore(path).integerValue("n"), 2);

    // Only the store's own leftovers are cleared; other files are not its business.
    EXPECT_EQ(filesIn(directory), (QStringList{"preferences.json", "preferences.json.Xy12Ab", "preferences.json.tmp"}));
    EXPECT_EQ(readFile(directory + "/preferences.json.tmp"), junk);
}

// The child writes without end, each state a batch of three values that
// belong together: a string naming its number, a byte value with a large
// piece (a file of its own) that names it too, and the number. Whenever it is
// killed, the files must hold one whole state.
QString payload(std::int64_t n) { return QStringLiteral("%1;").arg(n).repeated(int(1 + n % 700)); }

// Repeats the digits of n a quarter of pieceFileSize times and n % 50 times more. For n = 1234
// that is 34 repeats above the quarter with four digits each, which takes it past the limit. The
// varying length lets a mixture of two states show in the size as well.
QByteArray largePiece(std::int64_t n) {
    return QByteArray::number(n).repeated(int(JsonFilePreferencesStore::pieceFileSize / 4 + n % 50));
}

// A small piece and a long one, so a state depends on the document and on a piece file together.
// Read back as one value it is "head " followed by the digits.
DataPieces piecesOf(std::int64_t n) {
    return {std::make_shared<const DataPiece>(QByteArray("head ")), std::make_shared<const DataPiece>(largePiece(n))};
}

[[noreturn]] void writeForever(const QString& path) {
    JsonFilePreferencesStore store(path);
    // Continues from the number on the disk, so a child started after a kill counts upwards from
    // the state that survived.
    std::int64_t n = store.integerValue("n");
    for (;;) {
        ++n;
        {
            // The batch makes the three values one change. Without it the writer could save the
            // text of one number with the count of another, and a kill would leave a mixed state
            // through no fault of the file handling.
            PreferencesStore::Batch batch(store);
            store.setString("s", payload(n));
            store.setDataPieces("blob", piecesOf(n));
            store.setInteger("n", n);
        }
        // The loop does not flush, so it runs ahead of the disk and keeps the writer busy. On a
        // failed write the child leaves with _exit, which skips the cleanup of the test program it
        // was copied from; the parent sees an exit where it expects a signal and fails.
        if (!store.lastWriteSucceeded()) ::_exit(3);
    }
}

TEST_F(PreferencesFileTest, WriterKilledAtRandomMomentsLeavesOneWholeState) {
    const int runs = 60;
    // The moments differ from run to run, and the seed is added to failure messages so that the
    // same delays can be tried again. The exact point of the kill still depends on the machine.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMicroseconds(500, 40'000);

    std::int64_t previous = 0;
    int killedMidWrite = 0;
    int statesChecked = 0;
    for (int run = 0; run < runs; ++run) {
        // A fork copies just the calling thread. The reader of the round before is gone by now, so
        // the child does not inherit a store whose writer thread is missing.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0) << std::strerror(errno);
        if (child == 0) writeForever(path);  // touches nothing but the store

        ::usleep(useconds_t(delayMicroseconds(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        // Waits until the child is really gone, so that nothing changes the files during the
        // checks below and no finished process is left behind.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;

        // Has to look before the reader opens, because opening a store clears these temporary
        // files. The loop stops at the first one found, so a kill counts once however many files
        // it left.
        for (const QString& name : filesIn(directory) + filesIn(path + ".data"))
            if (name.contains(".tmp-")) {
                ++killedMidWrite;
                break;
            }

        JsonFilePreferencesStore reader(path);
        ASSERT_TRUE(reader.quarantinedPath().isEmpty()) << "run " << run;
        const std::int64_t n = reader.integerValue("n");
        // A missing number also reads as 0, so the text decides whether there is a state at all.
        // Such a round is left out of the number of states checked.
        if (n == 0 && !reader.object("s")) continue;  // killed before its first write ever finished
        EXPECT_EQ(reader.stringValue("s"), payload(n)) << "run " << run;
        EXPECT_EQ(reader.dataValue("blob"), "head " + largePiece(n)) << "run " << run;
        // Each child starts from what is on the disk, so the count never goes back.
        EXPECT_GE(n, previous) << "run " << run;
        previous = n;
        ++statesChecked;
    }
    // The reader of the last round has cleared leftovers of the last kill, so just the document
    // and the piece it names may remain.
    EXPECT_EQ(filesIn(directory), QStringList{"preferences.json"});
    EXPECT_EQ(filesIn(path + ".data").size(), 1) << "only the piece of the state on the disk stays";
    // If nearly every child were killed before its first write, the checks above would pass
    // without having tested anything. More than 30 of the 60 rounds must have found a state.
    EXPECT_GT(statesChecked, runs / 2) << "the writer hardly ever got to write";
    std::cout << "[ figures  ] " << runs << " kills, " << statesChecked << " states checked, " << killedMidWrite
              << " kills left a half-written temporary file, the last state was number " << previous << "\n";
}

// ---- full disk, read-only disk ---------------------------------------------

// A small file system of its own, to fill up or to make read-only.
class PreferencesOwnDiskTest : public ::testing::Test {
protected:
    // Sets up a file system of 256 KiB for one test. Where mounting is not permitted the test is
    // skipped and not failed, since that says nothing about the store.
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        mountPoint = temp.path() + "/disk";
        ASSERT_TRUE(QDir().mkpath(mountPoint));
        if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=256k,mode=0700") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs (" << std::strerror(errno)
                         << "); the full-disk and read-only tests need root";
        // Set only once the mount has succeeded, because TearDown also runs after a skipped setup
        // and must then leave the folder alone.
        mounted = true;
    }
    void TearDown() override {
        // A detaching unmount takes effect even if something still holds a file open. It happens
        // before the temporary folder is removed, because TearDown runs while the members still
        // exist.
        if (mounted) ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH);
    }

    std::int64_t freeBytes() const {
        struct statvfs info {};
        ::statvfs(QFile::encodeName(mountPoint).constData(), &info);
        return std::int64_t(info.f_bavail) * std::int64_t(info.f_bsize);
    }

    // Takes up space until exactly `free` bytes are left.
    void fillLeaving(std::int64_t free) {
        // Space is handed out in whole blocks, so the exact check at the end holds for amounts
        // that are multiples of the block size. With blocks of 4 KiB, 0, 4 and 8 KiB can be met
        // precisely.
        const std::int64_t take = freeBytes() - free;
        ASSERT_GE(take, 0);
        writeFile(mountPoint + "/filler", QByteArray(take, 'f'));
        ASSERT_EQ(freeBytes(), free);
    }

    // Changes the flags of the mounted file system and leaves its files in place. MS_RDONLY makes
    // it read-only and 0 makes it writable again; the size and mode are repeated so that they stay
    // as they were.
    bool remount(unsigned long flags) {
        return ::mount(nullptr, QFile::encodeName(mountPoint).constData(), nullptr, MS_REMOUNT | flags,
                       "size=256k,mode=0700") == 0;
    }

    QTemporaryDir temp;
    QString mountPoint;
    bool mounted = false;
};

// The parameter is the number of KiB left free before the large write is tried.
class PreferencesFullDiskTest : public PreferencesOwnDiskTest, public ::testing::WithParamInterface<int> {};

TEST_F(PreferencesOwnDiskTest, ReadOnlyDiskKeepsTheFileReportsOnceAndRecovers) {
    const QString path = mountPoint + "/Orvane/preferences.json";
    JsonFilePreferencesStore store(path);
    std::vector<bool> reports;
    store.setWriteFailureHandler([&](bool failing) { reports.push_back(failing); });
    store.setString("name", "before");
    ASSERT_TRUE(store.flush());
    const QByteArray before = readFile(path);

    ASSERT_TRUE(remount(MS_RDONLY)) << std::strerror(errno);
    store.setString("name", "after");
    // The failed round contains a small change and a large piece. Both have to wait in memory and
    // reach the disk with the first write that succeeds.
    store.setData("large", QByteArray(32 * 1024, 'l'));
    EXPECT_FALSE(store.flush());
    store.setInteger("n", 1);
    EXPECT_FALSE(store.flush());
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, std::vector<bool>{true});
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(store.stringValue("name"), QStringLiteral("after"));

    ASSERT_TRUE(remount(0)) << std::strerror(errno);
    // A new change starts the next attempt. It writes the whole current state, so the name and the
    // large value from the failed rounds are saved although they are not set again.
    store.setInteger("n", 2);
    EXPECT_TRUE(store.flush());
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
    JsonFilePreferencesStore reopened(path);
    EXPECT_EQ(reopened.stringValue("name"), QStringLiteral("after"));
    EXPECT_EQ(reopened.dataValue("large"), QByteArray(32 * 1024, 'l'));
}

TEST_P(PreferencesFullDiskTest, FailedWriteKeepsThePreviousFileAndSaysSo) {
    const int freeKiB = GetParam();
    const QString path = mountPoint + "/Orvane/preferences.json";
    JsonFilePreferencesStore store(path);
    store.setString("name", "before");
    store.setInteger("count", 7);
    ASSERT_TRUE(store.flush());
    const QByteArray before = readFile(path);
    // Filled after the first flush, so the folder and the document already have their blocks and
    // the free space counts for the new write alone.
    fillLeaving(std::int64_t(freeKiB) * 1024);

    const QString large(64 * 1024, QLatin1Char('x'));
    // A string stays in the document whatever its length, so this makes the document itself exceed
    // the space. At most 8 KiB are free for 64 KiB of text.
    store.setString("history", large);
    const bool largeWriteFailed = !store.flush();
    const bool fileUnchanged = readFile(path) == before;
    EXPECT_TRUE(largeWriteFailed);
    EXPECT_TRUE(fileUnchanged);
    EXPECT_EQ(store.stringValue("history"), large) << "the value stays in memory";
    EXPECT_EQ(filesIn(mountPoint + "/Orvane"), QStringList{"preferences.json"}) << "no half-written file left";

    // A large piece that does not fit either: no piece file is left behind.
    store.setData("pieces", QByteArray(48 * 1024, 'p'));
    EXPECT_FALSE(store.flush());
    EXPECT_EQ(readFile(path), before);
    EXPECT_TRUE(filesIn(path + ".data").isEmpty());
    store.removeObject("pieces");
    {
        JsonFilePreferencesStore reopened(path);
        EXPECT_TRUE(reopened.quarantinedPath().isEmpty());
        EXPECT_EQ(reopened.stringValue("name"), QStringLiteral("before"));
        EXPECT_EQ(reopened.integerValue("count"), 7);
        EXPECT_FALSE(reopened.object("history").has_value());
    }

    // Without the large value the document fits again, unless no space is left at all.
    store.removeObject("history");
    const bool smallWriteSucceeded = store.flush();
    // The new document needs room of its own while the old one still exists, since the old one
    // must survive a failure. With 4 or 8 KiB free the small document fits beside it; with 0 even
    // that fails, and the old file must again be intact.
    EXPECT_EQ(smallWriteSucceeded, freeKiB > 0);
    if (!smallWriteSucceeded) {
        EXPECT_EQ(readFile(path), before);
    }

    // Once there is room, the next write goes through.
    ASSERT_TRUE(QFile::remove(mountPoint + "/filler"));
    store.setString("history", large);
    EXPECT_TRUE(store.flush());
    EXPECT_EQ(JsonFilePreferencesStore(path).stringValue("history"), large);

    std::cout << "[ figures  ] " << freeKiB << " KiB free: 64 KiB write "
              << (largeWriteFailed ? "reported failed" : "reported success") << ", previous file "
              << (fileUnchanged ? "byte for byte unchanged" : "CHANGED") << "; small write "
              << (smallWriteSucceeded ? "succeeded" : "reported failed") << "\n";
}

// Names the cases by their free space, such as 4KiB, so that a failing one can be recognised in
// the output.
INSTANTIATE_TEST_SUITE_P(FreeSpace, PreferencesFullDiskTest, ::testing::Values(0, 4, 8),
                         [](const auto& info) { return std::to_string(info.param) + "KiB"; });

}  // namespace

// ---- huge pieces -----------------------------------------------------------

// A state with a huge piece that is slow to write: the small news (a counter,
// the lighter form of the huge value) are on the disk before the huge piece's
// first part is, and a store closed meanwhile leaves a whole state, old or new
// for the huge value, never a torn one.
TEST_F(PreferencesFileTest, SmallNewsGoAheadOfAHugePieceAndClosingLeavesAWholeState) {
    // Takes a fill and a size and hides the helper of the same name in this test, since these
    // states are built from runs of one character.
    const auto piece = [](char fill, qsizetype size) {
        return std::make_shared<const DataPiece>(QByteArray(size, fill));
    };
    const DataPieces old{piece('[', 1), piece('o', 64 * 1024), piece(']', 1)};
    {
        JsonFilePreferencesStore store(path);
        store.setInteger("count", 1);
        store.setDataPieces("history", old);
        ASSERT_TRUE(store.flush());
    }

    // Five times the size from which a piece counts as huge, so that it is written in several
    // parts and there is time to close the store in between.
    const QByteArray hugeBytes(JsonFilePreferencesStore::hugePieceSize * 5, 'h');
    const DataPieces huge{piece('[', 1), std::make_shared<const DataPiece>(hugeBytes), piece(',', 1),
                          piece('s', 20 * 1024), piece(']', 1)};
    const DataPieces lighter{piece('[', 1), piece('s', 20 * 1024), piece(']', 1)};
    // Filled by the hook during the write and read after the store has closed, so it has to
    // outlive the store and must not be looked at earlier.
    QJsonObject documentDuringHugeWrite;
    {
        JsonFilePreferencesStore store(path);
        store.setHugePieceWriteHook([&, first = true]() mutable {
            if (first) {
                first = false;
                // Read as a file: a store opened now would clear the writer's temporary file.
                QFile file(path);
                if (file.open(QIODevice::ReadOnly))
                    documentDuringHugeWrite = QJsonDocument::fromJson(file.readAll()).object();
            }
            // Each part takes a while, as on a slow disk, so that closing
            // usually comes while the piece is still being written.
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        });
        // Declared after the store and so destroyed before it: the batch ends and releases both
        // changes, and then the store closes with the huge piece still to be written.
        PreferencesStore::Batch batch(store);
        store.setInteger("count", 2);
        // The last argument is the form to save while the huge piece is on its way. It lets the
        // new count go to the disk at once with a history that is complete in itself.
        store.setDataPieces("history", huge, lighter);
    }  // closing waits at most closingBound

    EXPECT_EQ(documentDuringHugeWrite.value("count").toObject().value("int").toString(), "2");
    // Adds up the sizes from the document alone: a piece in a file states its size, and a small
    // one is measured after decoding its base64 text. The lighter form has 1 + 20480 + 1 = 20482
    // bytes, whichever way its pieces are stored.
    qsizetype historySize = 0;
    for (const QJsonValue part : documentDuringHugeWrite.value("history").toObject().value("bytes").toArray())
        historySize += part.isObject() ? part.toObject().value("size").toInteger()
                                       : QByteArray::fromBase64(part.toString().toLatin1()).size();
    EXPECT_EQ(historySize, joinedBytes(lighter).size());
    JsonFilePreferencesStore reopened(path);
    EXPECT_EQ(reopened.integerValue("count"), 2);
    const std::optional<QByteArray> history = reopened.dataValue("history");
    ASSERT_TRUE(history);
    // How far the writer got before closing depends on timing, so either form is right. A part of
    // the huge one, or the older history, is not.
    EXPECT_TRUE(*history == joinedBytes(lighter) || *history == joinedBytes(huge));
    // Nothing of a write given up is left beside the files.
    for (const QString& name : QDir(path + ".data").entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(name.contains(".tmp-")) << name.toStdString();
}

// A huge piece's file is checked when its bytes are first read, not at load.
// One found damaged then makes its value unreadable as one found at load:
// absent, written back as it was, the document as read kept with its pieces
// once the value is stored again.
TEST_F(PreferencesFileTest, AHugePieceIsCheckedOnItsFirstReadAndADamagedOneIsNotUsed) {
    const QByteArray huge(JsonFilePreferencesStore::hugePieceSize, 'h');
    const QByteArray other = largeBytes('o');
    const QString pieces = path + ".data/";
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "whole");
        QDir(directory).removeRecursively();
        {
            JsonFilePreferencesStore store(path);
            store.setDataPieces("blob", {piece(other), piece(huge)});
            store.setInteger("n", 3);
        }
        // The damaged file keeps its size, so the size alone gives nothing away and just reading
        // the content can reveal it.
        if (damaged) writeFile(pieces + nameOf(huge), QByteArray(huge.size(), 'z'));
        const QByteArray document = readFile(path);

        JsonFilePreferencesStore store(path);
        const std::optional<DataPieces> read = store.dataPieces("blob");
        ASSERT_TRUE(read);
        ASSERT_EQ(read->size(), 2);
        // The size is known from the document, without reading the piece, and is therefore right
        // even for the damaged file.
        EXPECT_EQ(read->at(1)->size(), huge.size());
        // This is the first read and so the one that checks the content. The lines after it depend
        // on it: the damage is known from here on, the value then reads as absent, and the damaged
        // file is gone.
        EXPECT_EQ(read->at(1)->bytes(), damaged ? QByteArray() : huge);
        EXPECT_EQ(read->at(1)->isDamaged(), damaged);
        EXPECT_EQ(store.dataValue("blob").has_value(), !damaged);
        EXPECT_EQ(QFile::exists(pieces + nameOf(huge)), !damaged);

        // Another change leaves the value as it was on the disk.
        store.setInteger("n", 4);
        ASSERT_TRUE(store.flush());
        // The damaged value is written back with its old references, although one of the files is
        // gone. The undamaged piece has to stay too, because the document still names it.
        EXPECT_EQ(documentObject(path).value("blob"), QJsonDocument::fromJson(document).object().value("blob"));
        EXPECT_TRUE(QFile::exists(pieces + nameOf(other)));
        EXPECT_TRUE(store.keptAsidePath().isEmpty());

        store.setDataPieces("blob", {piece(other)});
        ASSERT_TRUE(store.flush());
        // Replacing the value needs a copy just in the damaged round, where something unreadable
        // would be lost. In the other round the old value was readable and is simply replaced.
        EXPECT_EQ(store.keptAsidePath().isEmpty(), !damaged);
        if (damaged) {
            EXPECT_EQ(readFile(store.keptAsidePath()), document);
            EXPECT_EQ(readFile(store.keptAsidePath() + ".data/" + nameOf(other)), other);
        }
        EXPECT_EQ(JsonFilePreferencesStore(path).dataValue("blob"), other);
    }
}

// Once on the disk, a huge piece's bytes are no longer held in memory; they
// are read back from its file when asked for.
TEST_F(PreferencesFileTest, AHugePieceIsReadBackFromItsFileOnceWritten) {
    JsonFilePreferencesStore store(path);
    const QByteArray bytes(JsonFilePreferencesStore::hugePieceSize, 'x');
    // Built from a function and a size, so the bytes are supplied when asked for. After the flush
    // the piece itself has switched to its file, which works although it is const and shared with
    // the test.
    const auto piece = std::make_shared<const DataPiece>([bytes] { return bytes; }, bytes.size());
    store.setDataPieces("blob", {piece});
    ASSERT_TRUE(store.flush());
    EXPECT_TRUE(piece->isInFile());
    EXPECT_EQ(piece->bytes(), bytes);
    EXPECT_EQ(store.dataValue("blob"), bytes);
}

TEST_F(PreferencesFileTest, AHugePieceMadeInPartsGoesToItsFileAsItIsMade) {
    const QByteArray part(1024 * 1024, 'p');
    // Three times as many parts as make up hugePieceSize, and one more, so the piece is well above
    // the limit and comes in many separate calls.
    const int parts = int(JsonFilePreferencesStore::hugePieceSize / part.size()) * 3 + 1;
    const QByteArray whole = part.repeated(parts);
    // Counts how often the piece is made. It is atomic because the writer thread may do the making
    // while the test reads the count, and shared so that the function can keep its own hold on it.
    const auto made = std::make_shared<std::atomic<int>>(0);
    const auto huge =
        std::make_shared<const DataPiece>(DataPiece::PartMaker([part, parts, made](const DataPiece::PartSink& sink) {
                                              ++*made;
                                              // A sink that returns false cannot take more, so the
                                              // making stops there and passes the failure on. A
                                              // return of true means that the parts were delivered
                                              // in full.
                                              for (int i = 0; i < parts; ++i)
                                                  if (!sink(part.constData(), part.size())) return false;
                                              return true;
                                          }),
                                          whole.size());
    {
        JsonFilePreferencesStore store(path);
        store.setDataPieces("blob", {piece("["), huge, piece("]")});
        ASSERT_TRUE(store.flush());
        EXPECT_EQ(*made, 1);  // once, to its file; never joined in memory
        EXPECT_TRUE(huge->isInFile());
        EXPECT_EQ(huge->size(), whole.size());
        // The name comes from the whole content, so it has to be the same as if the piece had been
        // hashed in one run and not part by part.
        EXPECT_EQ(huge->contentName(), nameOf(whole).toLatin1());
        EXPECT_EQ(huge->bytes(), whole);
        // Reading the bytes above came from the file: the count would be 2 if the parts had been
        // made a second time.
        EXPECT_EQ(*made, 1);
    }
    const QString pieces = path + ".data";
    const QString file = pieces + "/" + nameOf(whole);
    EXPECT_EQ(filesIn(pieces), QStringList{nameOf(whole)});
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A piece cut short while being made is a leftover of this store's own.
    writeFile(pieces + "/new.tmp-a1B2c3", "half a piece");
    JsonFilePreferencesStore store(path);
    EXPECT_EQ(store.dataValue("blob"), "[" + whole + "]");
    EXPECT_EQ(filesIn(pieces), QStringList{nameOf(whole)});
}
