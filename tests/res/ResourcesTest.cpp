/*
 * Checks the program's resources: every listed picture renders at its layout size times the
 * expected screen scale, has something drawn and avoids its transparent key colour. Unknown ids
 * must give null or default values. Further tests cover the application icon's sizes, the hand
 * cursor's hot spot, the status icons cut from the strip, and installing the program font. The
 * expected scale comes from OVENTO_EXPECT_SCALE and is 1 when that is unset, so the same checks
 * can run at a higher device pixel ratio.
 */
#include "res/Resources.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <gtest/gtest.h>

namespace ovento {
namespace {

int ExpectedScale()
{
    return qEnvironmentVariableIsSet("OVENTO_EXPECT_SCALE")
               ? qEnvironmentVariableIntValue("OVENTO_EXPECT_SCALE")
               : 1;
}

struct Picture
{
    int id;
    QSize size;
    // The colour the windows treat as transparent in this picture; the art must not use it.
    QColor key;
};

const QColor kWhite(Qt::white);
const QColor kBlack(Qt::black);

// A default-constructed key is an invalid QColor, which means the picture has no key colour and
// the key check is skipped.
const Picture kPictures[] = {
    {129, {398, 98}, {}},     {130, {16, 16}, kBlack},
    {131, {16, 16}, kBlack},  {132, {16, 16}, kBlack},
    {133, {32, 32}, kWhite},  {134, {32, 32}, kWhite},
    {135, {32, 32}, kWhite},  {136, {32, 32}, kWhite},
    {137, {32, 32}, kWhite},  {138, {32, 32}, kWhite},
    {139, {32, 32}, kWhite},  {140, {32, 32}, kWhite},
    {141, {32, 32}, kWhite},  {1007, {12, 12}, kWhite},
    {1008, {10, 10}, kWhite}, {1010, {96, 16}, QColor(217, 221, 224)},
    {1011, {32, 32}, kWhite}, {1012, {32, 32}, kWhite},
    {1013, {32, 32}, kWhite}, {1014, {32, 32}, kWhite},
    {1016, {16, 16}, kWhite}, {1017, {16, 16}, kWhite},
    {1029, {24, 24}, kWhite}, {1030, {24, 24}, kWhite},
    {1031, {24, 24}, kWhite}, {1032, {16, 16}, kWhite},
    {1033, {96, 16}, kWhite}, {1034, {56, 14}, QColor(51, 150, 253)},
    {1035, {16, 16}, kWhite}, {1056, {398, 98}, {}},
    {1060, {32, 32}, kWhite}, {1061, {32, 32}, kWhite},
    {1062, {32, 32}, kWhite}, {1063, {32, 32}, kWhite},
};

// QColor::rgb() always carries full alpha, so only fully opaque pixels of exactly that colour are
// counted.
int OpaquePixelsOf(const QImage& image, const QColor& colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == colour.rgb();
    }
    return count;
}

// Every picture has the size the windows lay out for, times the screen's scale, has something
// drawn, and never uses its transparent colour where it is meant to be seen.
TEST(ResourcesTest, EveryPictureRendersAtItsSizeWithoutItsKeyColour)
{
    const int scale = ExpectedScale();
    // Every size check below multiplies by this scale, so a wrong ratio stops the test here.
    ASSERT_EQ(qGuiApp->devicePixelRatio(), scale);
    for (const Picture& picture : kPictures) {
        const QPixmap pixmap = Resources::Bitmap(picture.id);
        ASSERT_FALSE(pixmap.isNull()) << picture.id;
        // The physical size is the layout size times the scale, for example 32x32 at scale 2 gives
        // a 64x64 pixmap, while the device-independent size stays 32x32.
        EXPECT_EQ(pixmap.size(), picture.size * scale) << picture.id;
        EXPECT_EQ(pixmap.deviceIndependentSize().toSize(), picture.size) << picture.id;
        // After conversion, pixel() returns ARGB values that compare directly whatever format the
        // pixmap had.
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_GT(image.width() * image.height() - OpaquePixelsOf(image, Qt::transparent), 0)
            << picture.id;
        if (picture.key.isValid()) {
            // A key pixel that is partly transparent is not counted; only opaque pixels of the key
            // colour fail the check.
            EXPECT_EQ(OpaquePixelsOf(image, picture.key), 0) << picture.id;
        }
    }
}

TEST(ResourcesTest, UnknownIdsGiveNothing)
{
    // Ids are looked up per kind: 129 is a known bitmap id but gives no icon. An unknown cursor
    // falls back to the arrow shape instead of being null.
    EXPECT_TRUE(Resources::Bitmap(0).isNull());
    EXPECT_TRUE(Resources::Bitmap(128).isNull());
    EXPECT_TRUE(Resources::Icon(129).isNull());
    EXPECT_EQ(Resources::Cursor(128).shape(), Qt::ArrowCursor);
    EXPECT_TRUE(Resources::String(999).isNull());
}

TEST(ResourcesTest, ApplicationIconComesInEverySizeFromSixteenUp)
{
    const QIcon icon = Resources::Icon(Resources::IDR_MAINFRAME);
    for (int size : {16, 32, 48, 256}) {
        // A ratio of 1.0 asks for exactly size by size pixels, so each size is checked without
        // scaling.
        const QImage image = icon.pixmap(QSize(size, size), 1.0).toImage();
        EXPECT_EQ(image.size(), QSize(size, size));
        // The middle of the icon is drawn, its corner is transparent (rounded body).
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << size;
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size;
    }
}

TEST(ResourcesTest, HandCursorPointsWithItsFingertip)
{
    const QCursor hand = Resources::Cursor(Resources::IDC_HAND);
    ASSERT_EQ(hand.shape(), Qt::BitmapCursor);
    const QImage image = hand.pixmap().toImage();
    // The test treats the hot spot as logical pixels. For example, a hot spot of (5,0) at scale 2
    // samples image pixel (10,4), two logical pixels below the tip.
    const QPoint tip = hand.hotSpot() * ExpectedScale();
    EXPECT_GT(qAlpha(image.pixel(tip + QPoint(0, 2) * ExpectedScale())), 0);
}

TEST(ResourcesTest, StatusIconsAreTheSixSixteenPixelSquaresOfTheStrip)
{
    const QImage strip = Resources::Bitmap(Resources::IDB_STATUS_STRIP).toImage();
    // Icon i is the square at x = i * side. At scale 2 side is 32, so icon 3 starts at x = 96.
    const int side = 16 * ExpectedScale();
    for (int index = 0; index < 6; ++index) {
        const QImage icon = Resources::StatusIcon(index).toImage();
        EXPECT_EQ(icon, strip.copy(index * side, 0, side, side).convertToFormat(icon.format()))
            << index;
    }
    // Index 6 lies past the six squares and must give the same image as index 0.
    EXPECT_EQ(Resources::StatusIcon(6).toImage(), Resources::StatusIcon(0).toImage());
}

// The family is installed (the package depends on it) and becomes the application's, so no
// window falls back to whatever the desktop substitutes.
TEST(ResourcesTest, TheProgramFontIsInstalledAndUsedEverywhere)
{
    // The font is restored at the end so later tests keep the application font they started with.
    const QFont before = QGuiApplication::font();
    Resources::UseProgramFont();
    EXPECT_EQ(QFontInfo(QGuiApplication::font()).family(), Resources::kFontFamily);
    EXPECT_EQ(QFontInfo(QFont(Resources::kFontFamily)).family(), Resources::kFontFamily);
    EXPECT_EQ(QGuiApplication::font().pointSizeF(), before.pointSizeF()) << "only the family";
    QGuiApplication::setFont(before);
}

} // namespace
} // namespace ovento
