#include "controls/ColourKey.h"

#include <gtest/gtest.h>

namespace ovento {
namespace {

TEST(ColourKeyTest, OpaqueKeyPixelsVanishOtherPixelsAndTheirAlphaStay)
{
    QImage source(3, 1, QImage::Format_ARGB32);
    source.setPixel(0, 0, qRgba(255, 255, 255, 255));
    source.setPixel(1, 0, qRgba(255, 255, 255, 128));
    source.setPixel(2, 0, qRgba(10, 20, 30, 255));
    const QImage keyed = ApplyColourKey(QPixmap::fromImage(source), Qt::white)
                             .convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(keyed.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(keyed.pixel(1, 0)), 128);
    EXPECT_EQ(keyed.pixel(2, 0), qRgba(10, 20, 30, 255));
}

} // namespace
} // namespace ovento
