/*
 * Tests CLabelEx by reading pixels back from the window. The fixture puts a 200x16 label reading
 * "HHHH" in a red owner colour into a skinned window and parks the mouse away from it. LeftmostOf
 * then scans the grabbed window inside the label's rectangle for one exact colour. Each test
 * changes a state (disabled, status icons, hover, tracking, focus) and checks which colours show
 * and where. It also checks the mouse grabber, the cursor shape and the clicked signal, which
 * carries the label's id 1008.
 */
#include "controls/CLabelEx.h"

#include "controls/FocusRing.h"
#include "tests/controls/SkinnedWindow.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace ovento {
namespace {

using test::SkinnedWindow;

const QColor kOwnerColour(226, 0, 0);

class LabelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFont font = m_window.font();
        font.setPixelSize(12);
        // Without antialiasing, glyph pixels carry exactly the text colour, which the exact QColor
        // comparison in LeftmostOf needs to find the first inked column.
        font.setStyleStrategy(QFont::NoAntialias);
        m_window.setFont(font);
        m_label = new CLabelEx(1008, &m_window);
        m_label->setGeometry(10, 40, 200, 16);
        m_label->setText(QStringLiteral("HHHH"));
        m_label->SetTextColor(kOwnerColour);
        m_window.ShowExposed();
        // kAway lies outside the label, which spans x 10..209 and y 40..55, so every test starts
        // with no hover.
        QTest::mouseMove(&m_window, kAway);
    }

    // The leftmost column of the label that holds a pixel of the colour, if any does.
    std::optional<int> LeftmostOf(const QColor& colour)
    {
        const QImage image = m_window.Grab();
        const qreal scale = image.devicePixelRatio();
        // The label's rectangle is in device pixels; at scale 1.5 the label at (10, 40), 200x16,
        // becomes (15, 60), 300x24.
        const QRect area(m_label->geometry().topLeft() * scale, m_label->size() * scale);
        // Columns form the outer loop, so the first match is the leftmost column. The offset is
        // divided back into label pixels: device column 21 at scale 1.5 gives (21 - 15) / 1.5 = 4.
        for (int x = area.left(); x <= area.right(); ++x) {
            for (int y = area.top(); y <= area.bottom(); ++y) {
                if (QColor(image.pixel(x, y)) == colour)
                    return int((x - area.left()) / scale);
            }
        }
        return std::nullopt;
    }

    bool Shows(const QColor& colour) { return LeftmostOf(colour).has_value(); }
    // The left bearing of 'H'. Adding it to the text start gives the column where ink first
    // appears, not where the text origin is.
    int InkStart() const { return QFontMetrics(m_label->font()).boundingRect(QChar('H')).left(); }

    static constexpr QPoint kAway{220, 100};
    SkinnedWindow m_window;
    CLabelEx* m_label = nullptr;
};

TEST_F(LabelTest, DisabledLabelDrawsItsTextInLightGrey)
{
    m_label->setEnabled(false);
    EXPECT_TRUE(Shows(QColor(CLabelEx::kDisabledText)));
    EXPECT_FALSE(Shows(kOwnerColour));
}

TEST_F(LabelTest, TextStartsFourPixelsInWithoutIconsAndTwentyWithThem)
{
    // The optional compares equal only if a pixel was found and sits at that column; no pixel
    // found fails the check.
    EXPECT_EQ(LeftmostOf(kOwnerColour), CLabelEx::kTextStart + InkStart());
    m_label->SetupStatusIcons();
    EXPECT_EQ(LeftmostOf(kOwnerColour), CLabelEx::kTextStartAfterIcon + InkStart());
}

TEST_F(LabelTest, StatusIconSitsAtTheTopLeftOnTheSkin)
{
    m_label->SetupStatusIcons();
    m_label->SetIconIndex(2);
    // The online icon is a green disc; its corners are the window's skin.
    const QColor disc = m_window.PixelAt(m_label, QPoint(8, 3));
    EXPECT_GT(disc.green(), 2 * disc.red());
    // The corner pixel is the skin, so the icon is drawn over the window's skin and not on an
    // opaque box.
    EXPECT_EQ(m_window.PixelAt(m_label, QPoint(0, 0)), QColor(SkinnedWindow::kSkin));
}

TEST_F(LabelTest, HoverLightsTheTextBlueWithAHandCursorAndLeavingRestoresIt)
{
    QSignalSpy clicks(m_label, &CLabelEx::clicked);
    QTest::mouseMove(m_label, QPoint(30, 8));
    EXPECT_TRUE(Shows(QColor(CLabelEx::kHighlightText)));
    EXPECT_FALSE(Shows(kOwnerColour));
    // The hover cursor is a bitmap cursor, not one of Qt's standard shapes.
    EXPECT_EQ(m_label->cursor().shape(), Qt::BitmapCursor);
    // The label holds the mouse while hovered; this is how it still sees the pointer leave, after
    // which the grab is released.
    EXPECT_EQ(QWidget::mouseGrabber(), m_label);

    QTest::mouseClick(m_label, Qt::LeftButton, {}, QPoint(30, 8));
    EXPECT_EQ(clicks.count(), 1);
    // The clicked signal carries the id passed to the constructor.
    EXPECT_EQ(clicks.value(0).value(0).toInt(), 1008);

    QTest::mouseMove(&m_window, kAway);
    EXPECT_TRUE(Shows(kOwnerColour));
    EXPECT_FALSE(Shows(QColor(CLabelEx::kHighlightText)));
    EXPECT_NE(m_label->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST_F(LabelTest, WithHoverTrackingOffNothingChangesAndTheMouseIsNeverHeld)
{
    m_label->SetHoverTracking(false);
    QTest::mouseMove(m_label, QPoint(30, 8));
    QTest::mouseMove(m_label, QPoint(40, 8));
    EXPECT_TRUE(Shows(kOwnerColour));
    EXPECT_FALSE(Shows(QColor(CLabelEx::kHighlightText)));
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_NE(m_label->cursor().shape(), Qt::BitmapCursor);
}

TEST_F(LabelTest, AnotherWindowComingToTheFrontEndsTheHover)
{
    QTest::mouseMove(m_label, QPoint(30, 8));
    ASSERT_EQ(QWidget::mouseGrabber(), m_label);
    QWidget dialog;
    dialog.show();
    dialog.activateWindow();
    // Waiting for activation makes sure the label has handled losing the active window before the
    // grabber and colour are checked.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_TRUE(Shows(kOwnerColour));
}

// The user becomes known while the pointer rests on the label: tracking goes off and the
// owner's new colour shows, not the colour from before the hover.
TEST_F(LabelTest, TrackingSwitchedOffDuringHoverKeepsTheOwnersNewColour)
{
    QTest::mouseMove(m_label, QPoint(30, 8));
    m_label->SetHoverTracking(false);
    // The colour is set while the pointer is still on the label. It must survive the leave and not
    // be replaced by the colour saved before the hover.
    m_label->SetTextColor(Qt::black);
    QTest::mouseMove(&m_window, kAway);
    EXPECT_TRUE(Shows(Qt::black));
    EXPECT_FALSE(Shows(kOwnerColour));
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST_F(LabelTest, ColourSetDuringHoverShowsOnceTheMouseLeaves)
{
    QTest::mouseMove(m_label, QPoint(30, 8));
    m_label->SetTextColor(Qt::black);
    // While hovered the highlight still wins; the new colour only takes effect after the leave.
    EXPECT_TRUE(Shows(QColor(CLabelEx::kHighlightText)));
    QTest::mouseMove(&m_window, kAway);
    EXPECT_TRUE(Shows(Qt::black));
}

// The owner makes the label a keyboard stop; it then shows the focus and takes keys as a click.
TEST_F(LabelTest, FocusedLabelShowsTheRingAndTakesEnterOrSpaceAsAClick)
{
    const QColor ring(kFocusRingColour);
    m_label->setFocusPolicy(Qt::TabFocus);
    EXPECT_FALSE(Shows(ring));
    m_label->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(m_label->hasFocus());
    // Column 0: the ring starts at the label's own left edge.
    EXPECT_EQ(LeftmostOf(ring), 0);
    EXPECT_TRUE(Shows(kOwnerColour)); // the text stays readable inside the ring

    // Qt reports the keypad Enter key with KeypadModifier, so both Enter keys are covered.
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_Return, Qt::NoModifier},
        {Qt::Key_Enter, Qt::KeypadModifier},
        {Qt::Key_Space, Qt::NoModifier},
    };
    for (const auto& [key, modifiers] : keys) {
        // A fresh spy per key, so each count starts at zero.
        QSignalSpy clicks(m_label, &CLabelEx::clicked);
        QTest::keyClick(m_label, key, modifiers);
        ASSERT_EQ(clicks.count(), 1) << key;
        EXPECT_EQ(clicks.front().front().toInt(), 1008);
    }
    m_label->clearFocus();
    EXPECT_FALSE(Shows(ring));
}

} // namespace
} // namespace ovento
