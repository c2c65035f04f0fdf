#include "controls/CKCBusyProgressCtrl.h"

#include "tests/controls/SkinnedWindow.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace ovento {
namespace {

using test::SkinnedWindow;

// 250 pixels, 20 blocks and a gap of 1: blocks 11.5 pixels wide, starting every 12.5 pixels.
constexpr int kWidth = 250;
constexpr int kHeight = 10;
constexpr int kBlocks = 20;
constexpr double kBlockWidth = 11.5;

struct Reading
{
    int lit = 0;
    int partialPixels = 0;
    bool operator==(const Reading&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Reading& reading)
{
    return out << reading.lit << " lit, " << reading.partialPixels << " partial";
}

class MeterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_window.resize(480, 60);
        m_meter = new CKCBusyProgressCtrl(1005, &m_window);
        m_meter->setGeometry(0, 20, kWidth, kHeight);
        m_meter->SetNumSteps(kBlocks);
        m_meter->SetRange(0, 512);
        m_window.ShowExposed();
    }

    // Reads the blocks back from the screen along the middle row: a block whose whole inside is
    // lit counts as lit; in the first block that is not, the lit pixels inside its border are
    // the partial fill.
    Reading Read()
    {
        const QImage image = m_window.Grab();
        const int y = m_meter->y() + kHeight / 2;
        Reading reading;
        double left = 0;
        for (int i = 0; i < kBlocks; ++i, left += 1 + kBlockWidth) {
            const int first = int(left) + 1;
            const int last = int(left + kBlockWidth) - 2;
            int litPixels = 0;
            for (int x = first; x <= last; ++x)
                litPixels +=
                    (image.pixel(x, y) & RGB_MASK) == (CKCBusyProgressCtrl::kLitFace & RGB_MASK);
            if (litPixels == last - first + 1 && reading.partialPixels == 0 && i == reading.lit) {
                ++reading.lit;
            } else if (i == reading.lit) {
                reading.partialPixels = litPixels;
            } else {
                EXPECT_EQ(litPixels, 0) << "block " << i;
            }
        }
        return reading;
    }

    SkinnedWindow m_window;
    CKCBusyProgressCtrl* m_meter = nullptr;
};

struct Case
{
    int position;
    Reading expected;
};

TEST_F(MeterTest, LitAndPartialBlocksFollowThePosition)
{
    const Case cases[] = {
        {0, {0, 0}},    {256, {10, 0}}, {300, {11, int(0.71875 * kBlockWidth)}},
        {512, {20, 0}}, {513, {20, 0}}, {100000, {20, 0}},
        {-40, {0, 0}},
    };
    for (const Case& c : cases) {
        m_meter->SetPos(c.position);
        EXPECT_EQ(Read(), c.expected) << "position " << c.position;
    }
}

TEST_F(MeterTest, BlocksHaveTheirEdgeColoursAndTheGapsShowTheBackground)
{
    m_meter->SetPos(256);
    const QImage image = m_window.Grab();
    const int top = m_meter->y();
    auto at = [&](int x, int y) {
        return image.pixel(x, top + y) & RGB_MASK;
    };
    // Block 10 (unlit) spans 125..135, block 9 (lit) 112..123; the gap after it is 124.
    EXPECT_EQ(at(125, 0), CKCBusyProgressCtrl::kBlockEdge & RGB_MASK);
    EXPECT_EQ(at(135, 5), CKCBusyProgressCtrl::kBlockEdge & RGB_MASK);
    EXPECT_EQ(at(130, 5), CKCBusyProgressCtrl::kBlockFace & RGB_MASK);
    EXPECT_EQ(at(112, 0), CKCBusyProgressCtrl::kLitEdge & RGB_MASK);
    EXPECT_EQ(at(124, 5), m_meter->palette().color(QPalette::Button).rgb() & RGB_MASK);
}

// At any scale (the test runs at 1, 1.5 and 2) every screen pixel of the row is a block's edge or
// face or the background: no edge blurs into a fringe, no gap closes up, and every block shows.
TEST_F(MeterTest, BlocksAndGapsFallOnWholeScreenPixels)
{
    m_meter->SetPos(256);
    const QImage image = m_meter->grab().toImage();
    const QRgb background = m_meter->palette().color(QPalette::Button).rgb() & RGB_MASK;
    const QRgb painted[] = {CKCBusyProgressCtrl::kBlockEdge & RGB_MASK,
                            CKCBusyProgressCtrl::kBlockFace & RGB_MASK,
                            CKCBusyProgressCtrl::kLitFace & RGB_MASK, background};
    int strays = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            strays += std::count(std::begin(painted), std::end(painted),
                                 image.pixel(x, y) & RGB_MASK) == 0;
    EXPECT_EQ(strays, 0) << "pixels of blended colours at scale " << image.devicePixelRatio();
    int blocks = 0;
    bool inGap = true;
    for (int x = 0, y = image.height() / 2; x < image.width(); ++x) {
        const bool gap = (image.pixel(x, y) & RGB_MASK) == background;
        blocks += inGap && !gap;
        inGap = gap;
    }
    EXPECT_EQ(blocks, kBlocks) << "at scale " << image.devicePixelRatio();
}

TEST_F(MeterTest, BackgroundFollowsThePalettesButtonColour)
{
    QPalette palette = m_meter->palette();
    palette.setColor(QPalette::Button, QColor(1, 2, 3));
    m_meter->setPalette(palette);
    const QImage image = m_window.Grab();
    EXPECT_EQ(image.pixel(124, m_meter->y() + 5) & RGB_MASK, qRgb(1, 2, 3) & RGB_MASK);
}

TEST_F(MeterTest, EmptyRangeLightsNothing)
{
    m_meter->SetRange(0, 0);
    m_meter->SetPos(300);
    EXPECT_EQ(Read(), Reading{});
}

TEST_F(MeterTest, ResizedMeterSpreadsItsBlocksOverTheNewWidth)
{
    m_meter->resize(450, kHeight);
    m_meter->SetPos(512);
    EXPECT_DOUBLE_EQ(m_meter->BlockWidth(), (450 - kBlocks) / double(kBlocks));
    const QImage image = m_window.Grab();
    EXPECT_EQ(image.pixel(448, m_meter->y() + 5) & RGB_MASK,
              CKCBusyProgressCtrl::kLitFace & RGB_MASK);
}

class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

TEST_F(MeterTest, RepaintsOnlyWhenTheLitBlocksChange)
{
    PaintCounter counter;
    m_meter->installEventFilter(&counter);
    auto paintsAfter = [&](int position) {
        counter.paints = 0;
        m_meter->SetPos(position);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return counter.paints;
    };
    EXPECT_EQ(paintsAfter(256), 1);
    EXPECT_EQ(paintsAfter(257), 0) << "same ten blocks, no partial pixel yet";
    EXPECT_EQ(paintsAfter(300), 1);
    EXPECT_EQ(paintsAfter(600), 1);
    EXPECT_EQ(paintsAfter(700), 0) << "all blocks lit either way";
}

// Levels keep coming while the window is hidden (to the tray): they cost no painting, and the
// window shows the latest one as soon as it is back.
TEST_F(MeterTest, AHiddenWindowPaintsNoLevelsAndShowsTheLastOneWhenShownAgain)
{
    PaintCounter counter;
    m_meter->installEventFilter(&counter);
    m_window.hide();
    QCoreApplication::processEvents();
    counter.paints = 0;
    for (int position : {100, 300, 500}) {
        m_meter->SetPos(position);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(counter.paints, 0);
    m_window.ShowExposed();
    EXPECT_EQ(Read().lit, 19) << "500 of 512 lights 19 of 20 blocks";
}

// A screen reader reads the meter as a named level indicator whose value is the level, with
// nothing a reader could set: the bridges add Increase and Decrease to anything with a value
// interface.
TEST_F(MeterTest, ScreenReadersReadTheLevelAsTheMetersValueAndCannotChangeIt)
{
    m_meter->setAccessibleName(QStringLiteral("My side level"));
    QAccessibleInterface* meter = QAccessible::queryAccessibleInterface(m_meter);
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter->role(), QAccessible::ProgressBar);
    EXPECT_EQ(meter->text(QAccessible::Name), QStringLiteral("My side level"));
    EXPECT_EQ(meter->valueInterface(), nullptr);
    const std::pair<int, const char*> levels[] = {{0, "0%"}, {256, "50%"}, {600, "100%"}};
    for (const auto& [position, heard] : levels) {
        m_meter->SetPos(position);
        EXPECT_EQ(meter->text(QAccessible::Value), heard);
        EXPECT_EQ(meter->text(QAccessible::Description), heard);
    }
}

} // namespace
} // namespace ovento
