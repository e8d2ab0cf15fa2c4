// The information dictionary: compiled-in values and the file that overrides them.
#include "BundleInfo.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orvane;

namespace {

// Each test gets a fresh fixture and with it a new temporary directory, so a file written by one
// test is never read by another.
class BundleInfoTest : public ::testing::Test {
protected:
    // Returns the same path on every call and truncates first, so a loop can replace the content
    // again and again. The QFile goes out of scope on return, which flushes and closes it before
    // the caller reads the path.
    QString write(const QByteArray& json) {
        const QString path = temp.filePath(QStringLiteral("Info.json"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json);
        return path;
    }
    QTemporaryDir temp;
};

TEST_F(BundleInfoTest, CompiledInValues) {
    // No test writes a file of this name, so what is left is the compiled-in dictionary alone.
    const BundleInfo info = BundleInfo::withOverrides(temp.filePath(QStringLiteral("missing.json")));
    EXPECT_EQ(info.string("CFBundleShortVersionString"), QStringLiteral(ORVANE_VERSION));
    EXPECT_EQ(info.string("CFBundleVersion"), QStringLiteral(ORVANE_BUILD_NUMBER));
    // The build's telemetry setting is a base for the service, never taken as
    // the whole address.
    EXPECT_FALSE(info.values().contains("OrvaneTelemetryEndpoint"));
    EXPECT_FALSE(info.string("SUFeedURL").has_value());
}

TEST_F(BundleInfoTest, FileOverridesKeyByKeyAndKeepsTypes) {
    const BundleInfo info = BundleInfo::withOverrides(write(R"({
        "CFBundleVersion": "42",
        "OrvaneTelemetryEndpoint": "http://127.0.0.1:8080",
        "SUFeedURL": "http://127.0.0.1:8080/appcast.xml",
        "Flag": true,
        "Count": 3,
        "Nothing": null
    })"));
    EXPECT_EQ(info.string("CFBundleShortVersionString"), QStringLiteral(ORVANE_VERSION)) << "not overridden, kept";
    EXPECT_EQ(info.string("CFBundleVersion"), QStringLiteral("42"));
    EXPECT_EQ(info.string("OrvaneTelemetryEndpoint"), QStringLiteral("http://127.0.0.1:8080"));
    EXPECT_EQ(info.string("SUFeedURL"), QStringLiteral("http://127.0.0.1:8080/appcast.xml"));
    // Values of other types stay as they are; asking for a string finds none.
    EXPECT_EQ(info.values().value("Flag").typeId(), QMetaType::Bool);
    EXPECT_EQ(info.values().value("Count").toInt(), 3);
    EXPECT_FALSE(info.string("Flag").has_value());
    EXPECT_FALSE(info.string("Count").has_value());
    // A JSON null keeps its key in the dictionary but yields no string, so a test for the key and
    // a request for its string give different answers.
    EXPECT_TRUE(info.values().contains("Nothing"));
    EXPECT_FALSE(info.string("Nothing").has_value());
}

TEST_F(BundleInfoTest, UnusableFileIsIgnored) {
    const BundleInfo compiled = BundleInfo::withOverrides(temp.filePath(QStringLiteral("missing.json")));
    // An empty file, an object without its closing brace, an array and a bare string. The second
    // already spells out version 42, and comparing the whole dictionary shows that no part of it
    // is taken over.
    for (const QByteArray& json :
         {QByteArray(""), QByteArray("{\"CFBundleVersion\": \"42\""), QByteArray("[\"42\"]"), QByteArray("\"42\"")}) {
        SCOPED_TRACE(json.constData());
        EXPECT_EQ(BundleInfo::withOverrides(write(json)).values(), compiled.values());
    }
}

}  // namespace
