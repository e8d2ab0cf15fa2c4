// Picture lookup: the resource bundle (top, then "Images"), the compiled-in
// pictures, the link glyph; built on a temporary bundle folder.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "AppAssets.h"

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in the namespace of
// QUrl. The two macros open that namespace when Qt is built with one and expand to nothing
// otherwise.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QUrl& url, std::ostream* out) { *out << url.toString().toStdString(); }
QT_END_NAMESPACE

using orvane::AppAssets;

namespace {

const QString name = QStringLiteral("orvane-app-icon");

class AppAssetsTest : public ::testing::Test {
protected:
    // The bundle path is static state of AppAssets, so it outlives a test. Setting it again here
    // undoes what the previous test left, such as the missing folder of
    // CompiledInPicturesWithoutABundle.
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        bundle = QDir(root.path()).filePath(AppAssets::bundleName);
        ASSERT_TRUE(QDir().mkpath(bundle + "/Images"));
        AppAssets::setBundlePath(bundle);
    }

    // A small picture of one colour, so the test can tell where it came from.
    void writeImage(const QString& relativePath, Qt::GlobalColor color, int size = 8) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(color);
        // PNG is lossless, so a test can compare the colour of pixel (0, 0) exactly to learn which
        // file was loaded.
        ASSERT_TRUE(image.save(QDir(bundle).filePath(relativePath), "PNG"));
    }

    void writeBytes(const QString& relativePath, const QByteArray& bytes) {
        QFile file(QDir(bundle).filePath(relativePath));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A new folder for each test, removed with everything in it when the fixture is destroyed.
    QTemporaryDir root;
    QString bundle;
};

TEST_F(AppAssetsTest, TopOfTheBundleComesFirst) {
    writeImage(name + ".png", Qt::red);
    writeImage("Images/" + name + ".png", Qt::blue);

    EXPECT_EQ(AppAssets::image(name).pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(AppAssets::imageUrl(name), QUrl::fromLocalFile(bundle + "/" + name + ".png"));
}

TEST_F(AppAssetsTest, ImagesFolderWhenNotAtTheTop) {
    writeImage("Images/" + name + ".png", Qt::blue);

    EXPECT_EQ(AppAssets::image(name).pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(AppAssets::imageUrl(name), QUrl::fromLocalFile(bundle + "/Images/" + name + ".png"));
}

TEST_F(AppAssetsTest, FileThatDoesNotLoadIsPassedOver) {
    // The file exists under the right name but cannot be decoded, so a lookup that checked for
    // existence alone would stop here and miss the blue picture.
    writeBytes(name + ".png", "not a picture");
    writeImage("Images/" + name + ".png", Qt::blue);
    EXPECT_EQ(AppAssets::image(name).pixelColor(0, 0), QColor(Qt::blue));

    // A folder of that name is no picture either.
    QDir(bundle + "/Images").removeRecursively();
    QFile::remove(bundle + "/" + name + ".png");
    // The path exists again, this time as a folder. With "Images" gone too, the lookup has to go
    // on to the compiled-in picture.
    QDir(bundle).mkpath(name + ".png");
    EXPECT_EQ(AppAssets::imageUrl(name), QUrl("qrc:/images/" + name + ".png"));
}

TEST_F(AppAssetsTest, CompiledInPicturesWithoutABundle) {
    AppAssets::setBundlePath(QDir(root.path()).filePath("missing.bundle"));
    for (const QString& picture : {AppAssets::appIconName, AppAssets::menuBarTemplateName}) {
        SCOPED_TRACE(picture.toStdString());
        const QImage compiled(":/images/" + picture + ".png");
        ASSERT_FALSE(compiled.isNull());
        // QImage compares as unequal when the pixel formats differ, so both sides are converted to
        // one format first.
        EXPECT_EQ(AppAssets::image(picture).convertToFormat(QImage::Format_ARGB32),
                  compiled.convertToFormat(QImage::Format_ARGB32));
        EXPECT_EQ(AppAssets::imageUrl(picture), QUrl("qrc:/images/" + picture + ".png"));
        // Drawn with transparent surroundings.
        EXPECT_EQ(compiled.pixelColor(0, 0).alpha(), 0);
    }
}

TEST_F(AppAssetsTest, UnknownNameGivesTheLinkGlyph) {
    const QImage image = AppAssets::image("no-such-picture");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(AppAssets::imageUrl("no-such-picture"), QUrl("qrc:/symbols/link.svg"));
    // The size is in device-independent units: with a device pixel ratio of 2 the same glyph would
    // have 64 by 64 pixels.
    EXPECT_EQ(image.deviceIndependentSize(), QSizeF(32, 32));
    EXPECT_EQ(image.text("Description"), "Orvane");
    // Drawn, not blank.
    bool painted = false;
    for (int y = 0; y < image.height() && !painted; ++y)
        for (int x = 0; x < image.width() && !painted; ++x) painted = image.pixelColor(x, y).alpha() > 0;
    EXPECT_TRUE(painted);
}

TEST_F(AppAssetsTest, IconCarriesTheSizedVariantsBesideThePicture) {
    writeImage(name + ".png", Qt::red, 8);
    writeImage(name + "-16.png", Qt::red, 16);
    writeImage(name + "-32.png", Qt::red, 32);
    writeImage(name + "-copy.png", Qt::red, 12);             // not a size
    writeImage("Images/" + name + "-64.png", Qt::blue, 64);  // another place

    const QList<QSize> sizes = AppAssets::icon(name).availableSizes();
    // The picture itself gives 8, the suffixes give 16 and 32. Taking in "-copy" would add 12 and
    // taking in the other folder would add 64, so the count of 3 rules out both.
    EXPECT_EQ(sizes.size(), 3);
    for (const int size : {8, 16, 32}) EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
}

}  // namespace
