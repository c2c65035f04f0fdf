/*
 * Tests CMyButtonST, a picture button, by reading window pixels at its centre and at chosen
 * points. SetStateImages takes hover, normal and pressed pictures, each with a key colour. The
 * tests draw 12x12 pictures whose white key frame is transparent, leaving an 8x8 coloured square
 * that shows which picture is on screen. They move, press and release the mouse, move the focus,
 * disable the button and raise another window, then check the picture shown. Disabled pictures are
 * compared to greys faded over the panel, computed with Faded and Near. Further tests cover
 * tooltips, the focus ring, key presses and double clicks.
 */
#include "controls/CMyButtonST.h"

#include "controls/FocusRing.h"
#include "tests/controls/SkinnedWindow.h"

#include <QApplication>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <cstdlib>
#include <gtest/gtest.h>

namespace ovento {
namespace {

using test::SkinnedWindow;

const QColor kHoverColour(200, 40, 40);
const QColor kNormalColour(40, 160, 40);
const QColor kPressedColour(40, 40, 200);
const QColor kKey(Qt::white);

// A 12x12 picture of one colour with a white (key) frame two pixels wide.
QPixmap Picture(const QColor& colour)
{
    QPixmap picture(12, 12);
    picture.fill(kKey);
    // The temporary painter is destroyed at the end of this statement, so painting is finished
    // before the pixmap is returned.
    QPainter(&picture).fillRect(2, 2, 8, 8, colour);
    return picture;
}

class ButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_button = new CMyButtonST(1001, &m_window);
        // In a 24x24 button the centred 12x12 picture spans 6..17 and its coloured square 8..15.
        m_button->setGeometry(20, 20, 24, 24);
        m_window.ShowExposed();
        // Park the mouse away from the button.
        QTest::mouseMove(&m_window, kAway);
    }

    // Point (12, 12) falls inside the coloured square, so it shows which picture is drawn.
    QColor Centre() { return m_window.PixelAt(m_button, QPoint(12, 12)); }
    void MoveOnto() { QTest::mouseMove(m_button, QPoint(12, 12)); }

    // kAway is outside the button, which covers window pixels 20..43.
    static constexpr QPoint kAway{200, 100};
    SkinnedWindow m_window;
    CMyButtonST* m_button = nullptr;
};

TEST_F(ButtonTest, OnlyAHoverPictureShowsInEveryState)
{
    // With only a hover picture given, that picture stands for the normal and pressed states too.
    ASSERT_EQ(m_button->SetStateImages(Picture(kHoverColour), kKey), CMyButtonST::kImagesSet);
    EXPECT_EQ(Centre(), kHoverColour);
    MoveOnto();
    EXPECT_EQ(Centre(), kHoverColour);
    QTest::mousePress(m_button, Qt::LeftButton, {}, QPoint(12, 12));
    EXPECT_EQ(Centre(), kHoverColour);
    // The release is sent so the button does not stay pressed into teardown.
    QTest::mouseRelease(m_button, Qt::LeftButton, {}, QPoint(12, 12));
}

TEST_F(ButtonTest, KeyColourLetsTheSkinShowThroughAndThePictureIsCentred)
{
    m_button->SetStateImages(Picture(kHoverColour), kKey);
    // The picture spans 6..17 of the 24 pixel button; its white frame is transparent.
    EXPECT_EQ(m_window.PixelAt(m_button, QPoint(6, 6)), QColor(SkinnedWindow::kSkin));
    EXPECT_EQ(m_window.PixelAt(m_button, QPoint(8, 8)), kHoverColour);
    EXPECT_EQ(m_window.PixelAt(m_button, QPoint(15, 15)), kHoverColour);
    // Pixel 16 is in the key frame (16..17), so the skin shows there again.
    EXPECT_EQ(m_window.PixelAt(m_button, QPoint(16, 16)), QColor(SkinnedWindow::kSkin));
}

TEST_F(ButtonTest, HoverPictureWhileTheMouseIsOverNormalPictureAfterItLeaves)
{
    m_button->SetStateImages(Picture(kHoverColour), kKey, Picture(kNormalColour), kKey);
    EXPECT_EQ(Centre(), kNormalColour);
    MoveOnto();
    EXPECT_EQ(Centre(), kHoverColour);
    QTest::mouseMove(&m_window, kAway);
    EXPECT_EQ(Centre(), kNormalColour);
}

TEST_F(ButtonTest, PressedPictureWhileHeldOverTheButtonNormalWhenDraggedOff)
{
    m_button->SetStateImages(Picture(kHoverColour), kKey, Picture(kNormalColour), kKey,
                             Picture(kPressedColour), kKey);
    MoveOnto();
    QTest::mousePress(m_button, Qt::LeftButton, {}, QPoint(12, 12));
    EXPECT_EQ(Centre(), kPressedColour);
    // (60, 60) is outside the 24x24 button; while the mouse is held off it, the normal picture
    // shows.
    QTest::mouseMove(m_button, QPoint(60, 60));
    EXPECT_EQ(Centre(), kNormalColour);
    QTest::mouseRelease(m_button, Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_EQ(Centre(), kNormalColour);
}

TEST_F(ButtonTest, MouseEnteringWithTheButtonHeldDoesNotStartHover)
{
    m_button->SetStateImages(Picture(kHoverColour), kKey, Picture(kNormalColour), kKey);
    // The press starts on the window, so the button sees the mouse arrive already held.
    QTest::mousePress(&m_window, Qt::LeftButton, {}, kAway);
    MoveOnto();
    EXPECT_EQ(Centre(), kNormalColour);
    QTest::mouseRelease(&m_window, Qt::LeftButton, {}, kAway);
}

TEST_F(ButtonTest, HoverEndsWhenTheButtonIsDisabledOrLosesTheFocus)
{
    m_button->SetStateImages(Picture(kHoverColour), kKey, Picture(kNormalColour), kKey);
    auto* other = new CMyButtonST(1002, &m_window);
    other->setGeometry(100, 20, 24, 24);
    other->show();

    MoveOnto();
    m_button->setFocus();
    // Moving the focus to another button ends the hover, though the pointer never left.
    other->setFocus();
    EXPECT_EQ(Centre(), kNormalColour);

    MoveOnto();
    QTest::mouseMove(m_button, QPoint(13, 12));
    // A disable and enable cycle ends the hover even with the pointer still over the button.
    m_button->setEnabled(false);
    m_button->setEnabled(true);
    EXPECT_EQ(Centre(), kNormalColour);
}

TEST_F(ButtonTest, HoverEndsWhenAnotherWindowComesToTheFront)
{
    m_button->SetStateImages(Picture(kHoverColour), kKey, Picture(kNormalColour), kKey);
    MoveOnto();
    ASSERT_EQ(Centre(), kHoverColour);
    QWidget dialog;
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(Centre(), kNormalColour);
}

TEST_F(ButtonTest, DisablingTheFocusedButtonMovesTheFocusToTheNextOne)
{
    auto* next = new CMyButtonST(1002, &m_window);
    next->setGeometry(100, 20, 24, 24);
    next->show();
    m_button->setFocus();
    ASSERT_TRUE(m_button->hasFocus());
    m_button->setEnabled(false);
    // The focus passes to the other button on the window.
    EXPECT_TRUE(next->hasFocus());
}

TEST_F(ButtonTest, DoubleClickCountsAsTwoClicks)
{
    m_button->SetStateImages(Picture(kHoverColour), kKey);
    QSignalSpy clicks(m_button, &QAbstractButton::clicked);
    // Through the window, so the application turns the second press into a double click.
    QTest::mouseDClick(m_window.windowHandle(), Qt::LeftButton, {},
                       m_button->mapTo(&m_window, QPoint(12, 12)));
    // Each of the two presses produces its own clicked signal.
    EXPECT_EQ(clicks.count(), 2);
}

// What a disabled button shows for a picture pixel over the panel: its grey, faded.
QColor Faded(const QColor& grey, const QColor& panel)
{
    // Blends one channel: the picture's weight is kDisabledOpacity and the backdrop's is the rest.
    // Adding 0.5 before truncating rounds to the nearest value.
    const auto mix = [](int picture, int behind) {
        return int(picture * CMyButtonST::kDisabledOpacity +
                   behind * (1 - CMyButtonST::kDisabledOpacity) + 0.5);
    };
    return QColor(mix(grey.red(), panel.red()), mix(grey.green(), panel.green()),
                  mix(grey.blue(), panel.blue()));
}

// Within a step of rounding.
bool Near(const QColor& shown, const QColor& expected)
{
    // One step per channel covers rounding differences between this blend and the painter's.
    return std::abs(shown.red() - expected.red()) <= 1 &&
           std::abs(shown.green() - expected.green()) <= 1 &&
           std::abs(shown.blue() - expected.blue()) <= 1;
}

// Black, the colour at the button's origin (the skin) and everything outside the picture's
// reach keep their colour; any other colour turns into its grey; the picture is faded, so one in
// black and greys too looks disabled.
TEST_F(ButtonTest, DisabledPictureTurnsGreyExceptBlackAndTheReferenceColour)
{
    QPixmap picture(12, 12);
    picture.fill(QColor(200, 100, 50));
    QPainter painter(&picture);
    painter.fillRect(0, 0, 4, 12, Qt::black);
    // Columns 0..3 are black, 4..7 the skin colour and 8..11 the orange. Centred at 6..17, these
    // cover button columns 6..9, 10..13 and 14..17.
    painter.fillRect(4, 0, 4, 12, QColor(SkinnedWindow::kSkin));
    painter.end();
    m_button->SetStateImages(picture, kKey);
    m_button->setEnabled(false);

    // Luma weights: 0.59 * 100 + 0.30 * 200 + 0.11 * 50 = 124.5, which truncates to 124.
    const int grey = int(0.59 * 100 + 0.30 * 200 + 0.11 * 50);
    const QColor skin(SkinnedWindow::kSkin);
    EXPECT_TRUE(Near(m_window.PixelAt(m_button, QPoint(7, 12)), Faded(Qt::black, skin)));
    // Column 11 holds the skin-coloured strip, which keeps its colour and matches the panel
    // exactly.
    EXPECT_TRUE(Near(m_window.PixelAt(m_button, QPoint(11, 12)), skin));
    EXPECT_TRUE(
        Near(m_window.PixelAt(m_button, QPoint(15, 12)), Faded(QColor(grey, grey, grey), skin)));
    // The origin lies outside the picture and shows the plain skin.
    EXPECT_EQ(m_window.PixelAt(m_button, QPoint(0, 0)), QColor(SkinnedWindow::kSkin));

    m_button->setEnabled(true);
    // Enabling the button again restores the picture's own colour exactly.
    EXPECT_EQ(m_window.PixelAt(m_button, QPoint(15, 12)), QColor(200, 100, 50));
}

// A button more than three times its picture's size still greys the whole picture.
TEST_F(ButtonTest, DisabledPictureInAWideButtonIsGreyToItsRightEdge)
{
    // A 60 pixel width puts the picture at (60 - 12) / 2 = 24, so its square spans 26..33 and 24 +
    // 7 = 31 falls inside it.
    m_button->setGeometry(20, 20, 60, 24);
    m_button->SetStateImages(Picture(kNormalColour), kKey);
    m_button->setEnabled(false);
    // 0.59 * 160 + 0.30 * 40 + 0.11 * 40 = 110.8, which truncates to 110.
    const int grey = int(0.59 * 160 + 0.30 * 40 + 0.11 * 40);
    EXPECT_TRUE(Near(m_window.PixelAt(m_button, QPoint(24 + 7, 12)),
                     Faded(QColor(grey, grey, grey), SkinnedWindow::kSkin)));
}

// A panel whose colour changes across the button, as the skin's shaded panels do.
class ShadedPanel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Each column gets its own colour, red rising and blue falling with x. A pixel blended
        // over the wrong backdrop then differs from the panel alone.
        for (int x = 0; x < width(); ++x)
            painter.fillRect(x, 0, 1, height(), QColor(120 + x, 180, 230 - x));
    }
};

TEST_F(ButtonTest, DisabledButtonGreysItsPictureAndLeavesThePanelBehindAsItIs)
{
    auto* panel = new ShadedPanel(&m_window);
    panel->setGeometry(100, 20, 60, 60);
    panel->show();
    auto* button = new CMyButtonST(1002, panel);
    // The picture sits at (32 - 12) / 2 = 10, so its square covers 12..19 in both directions.
    button->setGeometry(10, 10, 32, 32);
    button->SetStateImages(Picture(kNormalColour), kKey);
    button->show();
    button->setEnabled(false);

    const QImage shown = m_window.Grab();
    button->hide();
    // Grabbed again with the button hidden, this image gives the exact panel pixel behind every
    // point of the button.
    const QImage panelAlone = m_window.Grab();
    const int grey = int(0.59 * 160 + 0.30 * 40 + 0.11 * 40);
    const QPoint origin = button->mapTo(&m_window, QPoint(0, 0));
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // One sample per logical pixel, scaled into the grab's device pixels.
            const QPoint at = (origin + QPoint(x, y)) * shown.devicePixelRatio();
            // The picture's coloured square: (10, 10) plus the key frame of two, eight wide.
            const bool picture = x >= 12 && x < 20 && y >= 12 && y < 20;
            const QColor behind(panelAlone.pixel(at));
            ASSERT_TRUE(Near(QColor(shown.pixel(at)),
                             picture ? Faded(QColor(grey, grey, grey), behind) : behind))
                << x << "," << y;
        }
    }
}

TEST_F(ButtonTest, NullFirstPictureEmptiesTheButton)
{
    m_button->SetStateImages(Picture(kHoverColour), kKey, Picture(kNormalColour), kKey);
    // A null first picture is still accepted and leaves nothing drawn, even over a later normal
    // picture.
    EXPECT_EQ(m_button->SetStateImages(QPixmap(), kKey, Picture(kNormalColour), kKey),
              CMyButtonST::kImagesSet);
    EXPECT_EQ(Centre(), QColor(SkinnedWindow::kSkin));
    MoveOnto();
    EXPECT_EQ(Centre(), QColor(SkinnedWindow::kSkin));
}

TEST_F(ButtonTest, NullNormalPictureLeavesOnlyTheHoverPicture)
{
    // A null normal picture is passed between a hover and a pressed picture.
    m_button->SetStateImages(Picture(kHoverColour), kKey, QPixmap(), kKey, Picture(kPressedColour),
                             kKey);
    MoveOnto();
    QTest::mousePress(m_button, Qt::LeftButton, {}, QPoint(12, 12));
    // Pressed, the hover picture still shows rather than the given pressed picture.
    EXPECT_EQ(Centre(), kHoverColour);
    QTest::mouseRelease(m_button, Qt::LeftButton, {}, QPoint(12, 12));
}

TEST_F(ButtonTest, SecondTooltipReplacesTheFirstAndNamesTheButton)
{
    m_button->SetTooltip(QStringLiteral("Start Recording"));
    m_button->SetTooltip(QStringLiteral("Stop Recording"));
    // An empty tooltip is ignored; the one before it stays.
    m_button->SetTooltip(QString());
    EXPECT_EQ(m_button->toolTip(), "Stop Recording");
    // The accessible name follows the tooltip.
    EXPECT_EQ(m_button->accessibleName(), "Stop Recording");

    // The help event is sent directly, so the tooltip shows without waiting for a hover delay.
    QHelpEvent help(QEvent::ToolTip, QPoint(12, 12), m_button->mapToGlobal(QPoint(12, 12)));
    QApplication::sendEvent(m_button, &help);
    EXPECT_EQ(QToolTip::text(), "Stop Recording");
    // The tooltip is hidden so it does not carry into later tests.
    QToolTip::hideText();
}

// Two of the window's pixels wide on every screen scale (the scaled run of these tests checks
// four device pixels), inside the button's edge, around the picture.
TEST_F(ButtonTest, KeyboardFocusShowsABlueRingInsideTheButtonsEdge)
{
    m_button->SetStateImages(Picture(kHoverColour), kKey);
    const QColor skin(SkinnedWindow::kSkin);
    const QColor ring(kFocusRingColour);
    m_button->clearFocus(); // the window gave its only stop the focus when it came up
    EXPECT_EQ(m_window.PixelAt(m_button, QPoint(1, 12)), skin);
    m_button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(m_button->hasFocus());
    // Columns 0 and 1, 22 and 23, and rows 1 and 22 are ring pixels: two pixels inside each edge.
    for (const QPoint edge : {QPoint(0, 12), QPoint(1, 12), QPoint(12, 1), QPoint(22, 12),
                              QPoint(23, 12), QPoint(12, 22)})
        EXPECT_EQ(m_window.PixelAt(m_button, edge), ring) << edge.x() << "," << edge.y();
    // Column 2 is the skin again, so the ring is exactly two pixels wide and leaves the picture
    // clear.
    EXPECT_EQ(m_window.PixelAt(m_button, QPoint(2, 12)), skin);
    EXPECT_EQ(Centre(), kHoverColour);
    m_button->clearFocus();
    EXPECT_EQ(m_window.PixelAt(m_button, QPoint(1, 12)), skin);
}

TEST_F(ButtonTest, EnterOrSpacePressesTheFocusedButton)
{
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_Return, Qt::NoModifier},
        {Qt::Key_Enter, Qt::KeypadModifier},
        {Qt::Key_Space, Qt::NoModifier},
    };
    m_button->setFocus(Qt::TabFocusReason);
    for (const auto& [key, modifiers] : keys) {
        QSignalSpy clicks(m_button, &QAbstractButton::clicked);
        QTest::keyClick(m_button, key, modifiers);
        EXPECT_EQ(clicks.count(), 1) << key;
    }
}

// Tab reaches the button; a click presses it but leaves the focus (and its ring) where it was.
TEST_F(ButtonTest, AClickDoesNotTakeTheFocus)
{
    m_button->SetStateImages(Picture(kHoverColour), kKey);
    auto* other = new CMyButtonST(1002, &m_window);
    other->setGeometry(100, 20, 24, 24);
    other->show();
    other->setFocus(Qt::TabFocusReason);
    QSignalSpy clicks(m_button, &QAbstractButton::clicked);
    QTest::mouseClick(m_button, Qt::LeftButton, {}, QPoint(12, 12));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_TRUE(other->hasFocus());
    // The button still takes tab focus; only the click leaves the focus where it was.
    EXPECT_TRUE(m_button->focusPolicy() & Qt::TabFocus);
}

} // namespace
} // namespace ovento
