/*
 * Renders CEnTabCtrl in its flat custom look with fixed colours and a 20 px font, grabs it as an
 * image and checks pixels. It covers the selected tab's raised face and edges, the main border,
 * label colour and boldness, the focus ring, elided and ampersand labels, an empty control,
 * accessible names and the colour helpers. The fixture turns the look on before each control is
 * made and off in TearDown. Text is found as any pixel that differs from the face colour, so
 * within a tab only the label may differ from kFace.
 */
#include "controls/CEnTabCtrl.h"

#include "controls/FocusRing.h"

#include <QAccessible>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace ovento;

namespace {

// kLight and kDark are the highlight and shadow expected from kFace: 200 × 1.5 = 300 is capped to
// 255, 160 × 1.5 = 240, and 200 × 0.75 = 150.
const QColor kFace(200, 160, 120);
const QColor kLight(255, 240, 180); // each channel x 1.5, at most 255
const QColor kDark(150, 120, 90);   // x 0.75
const QColor kWindow(20, 120, 20);  // what the control leaves unpainted shows this

class TabCtrlTest : public ::testing::Test
{
protected:
    // EnableCustomLook is static, so TearDown turns it off again. Tests that call SetUp themselves
    // replace m_tabs with a fresh control.
    void SetUp() override
    {
        CEnTabCtrl::EnableCustomLook(CEnTabCtrl::ETC_FLAT);
        m_tabs = std::make_unique<CEnTabCtrl>();
        QPalette palette = m_tabs->palette();
        palette.setColor(QPalette::Window, kWindow);
        palette.setColor(QPalette::WindowText, Qt::black);
        m_tabs->setPalette(palette);
        QFont font = m_tabs->font();
        font.setPixelSize(20);
        m_tabs->setFont(font);
        m_tabs->SetBkgndColor(kFace);
        m_tabs->SetDrawMode(2);
        m_tabs->resize(480, 200); // room for the three labels, the selected one bold
    }

    void TearDown() override { CEnTabCtrl::EnableCustomLook(0); }

    // Shows the control only once and waits until it is exposed, so the grab has the real layout;
    // RGB32 makes each pixel opaque, so colours compare on RGB alone.
    QImage Grab()
    {
        if (!m_tabs->isVisible()) {
            m_tabs->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(m_tabs.get()));
        }
        return m_tabs->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Bottom edge of the tab row: the main border's top line lies on it.
    int RowBottom() const { return m_tabs->DisplayRect().y() - 2; }

    std::unique_ptr<CEnTabCtrl> m_tabs;
};

QColor At(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

// Edge lines count as ink too, so callers scan only Inside a tab.
bool IsInk(const QImage& image, int x, int y)
{
    return At(image, x, y) != kFace;
}

// Columns of the rectangle that hold text ink, as runs [first, last].
std::vector<std::pair<int, int>> InkRuns(const QImage& image, const QRect& area)
{
    std::vector<std::pair<int, int>> runs;
    for (int x = area.left(); x <= area.right(); ++x) {
        bool ink = false;
        for (int y = area.top(); y <= area.bottom() && !ink; ++y)
            ink = IsInk(image, x, y);
        if (!ink)
            continue;
        // A column next to the previous run extends it; one or more clean columns start a new run.
        if (!runs.empty() && runs.back().second == x - 1)
            runs.back().second = x;
        else
            runs.emplace_back(x, x);
    }
    return runs;
}

// Height from the topmost to the lowest ink pixel over the run's columns; runs from InkRuns always
// hold ink, so this is at least 1.
int InkHeight(const QImage& image, const QRect& area, std::pair<int, int> run)
{
    int top = area.bottom() + 1;
    int bottom = area.top() - 1;
    for (int x = run.first; x <= run.second; ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (IsInk(image, x, y)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return bottom - top + 1;
}

// The inside of a tab, clear of its edge lines.
QRect Inside(const QRect& tab)
{
    return tab.adjusted(2, 0, -2, -1);
}

} // namespace

TEST_F(TabCtrlTest, SelectedTabStandsTallerAndCoversTheBorderLine)
{
    m_tabs->addTab(QStringLiteral("General"));
    m_tabs->addTab(QStringLiteral("Call Recording"));
    m_tabs->addTab(QStringLiteral("MP3 Quality"));
    m_tabs->setCurrentIndex(1);
    const QImage image = Grab();
    const QRect selected = m_tabs->GetItemRect(1);
    const QRect other = m_tabs->GetItemRect(2);
    const int border = RowBottom();
    const int midSelected = selected.center().x();
    const int midOther = other.center().x();
    // The selected tab starts 2 px down and ends on the row bottom; rows 0 and 1 above it hold its
    // raised top.
    ASSERT_EQ(selected.y(), 2);
    ASSERT_EQ(selected.bottom() + 1, border);

    // Above the other tabs is background; the selected tab's top line is 2 pixels higher.
    EXPECT_EQ(At(image, midSelected, 0), kLight);
    EXPECT_EQ(At(image, midOther, 0), kFace);
    EXPECT_EQ(At(image, midOther, 2), kFace);
    // Where the others meet the border line, the selected tab's face runs over it.
    EXPECT_EQ(At(image, midOther, border), kLight);
    EXPECT_EQ(At(image, midSelected, border), kFace);
    EXPECT_EQ(At(image, midSelected, border + 1), kWindow) << "the page area is left alone";

    // Edges: the selected tab light left, dark right; the others dark on both sides.
    EXPECT_EQ(At(image, selected.x(), 5), kLight);
    EXPECT_EQ(At(image, selected.right(), 5), kDark);
    EXPECT_EQ(At(image, other.right(), 5), kDark);
    EXPECT_EQ(At(image, other.x() - 1, 5), kDark);

    // The main border: light top and left, dark right and bottom, the page area untouched.
    const int right = m_tabs->width() - 1;
    const int bottom = m_tabs->height() - 1;
    EXPECT_EQ(At(image, right - 20, border), kLight);
    EXPECT_EQ(At(image, 0, border + 20), kLight);
    EXPECT_EQ(At(image, right, border + 20), kDark);
    EXPECT_EQ(At(image, 200, bottom), kDark);
    EXPECT_EQ(At(image, 200, border + 40), kWindow);
    // Right of the tabs the strip is background.
    EXPECT_EQ(At(image, right - 20, 10), kFace);
}

// No tab looks disabled: every label is in the window text colour; the selected one is bold.
TEST_F(TabCtrlTest, EveryTabTextInWindowTextTheSelectedOneBold)
{
    m_tabs->setFocusPolicy(Qt::NoFocus); // no focus ring among the ink
    m_tabs->addTab(QStringLiteral("General"));
    // Two tabs with the same label, so the second one's ink can be measured plain and then bold in
    // the same place.
    m_tabs->addTab(QStringLiteral("General"));
    // Black as the darkest pixel shows the label is drawn in WindowText, not in a greyed colour.
    const auto darkest = [](const QImage& image, const QRect& area) {
        QColor found = kFace;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor pixel = At(image, x, y);
                if (pixel.lightness() < found.lightness())
                    found = pixel;
            }
        return found;
    };
    const auto inkWidth = [](const QImage& image, const QRect& area) {
        const auto runs = InkRuns(image, area);
        // Width from the first ink column to the last, which grows when the same label is drawn
        // bold.
        return runs.empty() ? 0 : runs.back().second - runs.front().first;
    };
    m_tabs->setCurrentIndex(0);
    QImage image = Grab();
    const QRect second = Inside(m_tabs->GetItemRect(1));
    EXPECT_EQ(darkest(image, Inside(m_tabs->GetItemRect(0))), QColor(Qt::black));
    EXPECT_EQ(darkest(image, second), QColor(Qt::black));
    const int plain = inkWidth(image, second);

    m_tabs->setCurrentIndex(1);
    image = Grab();
    EXPECT_GT(inkWidth(image, second), plain) << "the selected label is bold";
}

TEST_F(TabCtrlTest, FocusedRowRingsTheSelectedTabOnly)
{
    m_tabs->addTab(QStringLiteral("General"));
    m_tabs->addTab(QStringLiteral("Quality"));
    m_tabs->setCurrentIndex(1);
    // The ring is found by its exact colour anywhere in a tab's rectangle.
    const QColor ring(kFocusRingColour);
    const auto ringIn = [&](const QImage& image, int tab) {
        const QRect area = m_tabs->GetItemRect(tab);
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (At(image, x, y) == ring)
                    return true;
        return false;
    };
    m_tabs->show();
    m_tabs->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_tabs.get()));
    // The window is active but the control has no focus, so neither tab may show the ring.
    m_tabs->clearFocus();
    QImage image = Grab();
    EXPECT_FALSE(ringIn(image, 0));
    EXPECT_FALSE(ringIn(image, 1));

    m_tabs->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(m_tabs->hasFocus());
    image = Grab();
    EXPECT_FALSE(ringIn(image, 0));
    EXPECT_TRUE(ringIn(image, 1));
    // Left arrow moves the selection to tab 0, and the ring follows it.
    QTest::keyClick(m_tabs.get(), Qt::Key_Left);
    EXPECT_EQ(m_tabs->currentIndex(), 0);
    image = Grab();
    EXPECT_TRUE(ringIn(image, 0));
    EXPECT_FALSE(ringIn(image, 1));
}

TEST_F(TabCtrlTest, TextTooLongForItsTabEndsInAnEllipsis)
{
    struct Case
    {
        QString text;
        bool ellipsis;
    } const cases[] = {
        {QStringLiteral("Call Recording settings for everyone"), true},
        {QStringLiteral("Go"), false},
    };
    for (const Case& c : cases) {
        // Each case runs SetUp and TearDown itself for a fresh control; the fixture's own calls
        // still wrap the whole test.
        SetUp();
        m_tabs->addTab(c.text);
        m_tabs->addTab(QStringLiteral("Other"));
        // Grabbing first lays the tabs out at their natural size before SetItemSize.
        Grab();
        m_tabs->SetItemSize(QSize(110, 32)); // tabs already laid out are laid out again
        // Selecting tab 1 keeps tab 0's label plain, not bold.
        m_tabs->setCurrentIndex(1);
        const QImage image = Grab();
        const QRect tab = m_tabs->GetItemRect(0);
        ASSERT_EQ(tab.width(), 110);
        const QRect area = Inside(tab);
        const auto runs = InkRuns(image, area);
        ASSERT_GE(runs.size(), 2u) << c.text.toStdString();
        EXPECT_LE(runs.back().second, tab.right() - 3) << "text stays inside its area";

        // An ellipsis is three dots: three short pieces of ink at the end of the line.
        const int dotHeight = m_tabs->fontMetrics().height() / 5;
        bool threeDots = runs.size() >= 3;
        // Starts at the third run from the end, or at 0 when there are fewer; threeDots is already
        // false then.
        for (std::size_t i = runs.size() - std::min<std::size_t>(3, runs.size()); i < runs.size();
             ++i)
            threeDots = threeDots && InkHeight(image, area, runs[i]) <= dotHeight;
        EXPECT_EQ(threeDots, c.ellipsis) << c.text.toStdString();
        TearDown();
    }
}

TEST_F(TabCtrlTest, AmpersandIsShownAsItself)
{
    // Renders text in a 150 px tab and returns its ink width, counting both end columns.
    const auto inkWidth = [this](const QString& text) {
        SetUp();
        m_tabs->SetItemSize(QSize(150, 32));
        m_tabs->addTab(text);
        m_tabs->addTab(QStringLiteral("x"));
        m_tabs->setCurrentIndex(1);
        const QImage image = Grab();
        const auto runs = InkRuns(image, Inside(m_tabs->GetItemRect(0)));
        return runs.empty() ? 0 : runs.back().second - runs.front().first + 1;
    };
    const int withAmpersand = inkWidth(QStringLiteral("A&B"));
    const int without = inkWidth(QStringLiteral("AB"));
    const int ampersand = m_tabs->fontMetrics().horizontalAdvance(QLatin1Char('&'));
    // Qt takes & in a label as a mnemonic marker that is not drawn. At least half an ampersand's
    // advance of extra ink shows it was drawn as a character.
    EXPECT_GE(withAmpersand - without, ampersand / 2);
}

TEST_F(TabCtrlTest, WithoutTabsOnlyTheBorderAndTheStripsArePainted)
{
    const QImage image = Grab();
    const int border = RowBottom();
    const int right = m_tabs->width() - 1;
    // Rows 0 and 1 across the whole strip are face. Below them, down to the border, the control
    // paints nothing and kWindow shows.
    for (int x : {0, 1, 50, right})
        for (int y : {0, 1})
            EXPECT_EQ(At(image, x, y), kFace) << x << "," << y;
    for (int y = 2; y < border; ++y)
        EXPECT_EQ(At(image, 50, y), kWindow) << y;
    EXPECT_EQ(At(image, 50, border), kLight);
    EXPECT_EQ(At(image, right, border + 10), kDark);
    EXPECT_EQ(At(image, 50, border + 10), kWindow);
}

TEST_F(TabCtrlTest, ScreenReaderNamesEachTab)
{
    m_tabs->addTab(QStringLiteral("General"));
    m_tabs->addTab(QStringLiteral("MP3 Quality"));
    Grab();
    // Each tab's label must appear among the Name texts of the control's accessible children.
    QAccessibleInterface* control = QAccessible::queryAccessibleInterface(m_tabs.get());
    ASSERT_NE(control, nullptr);
    QStringList names;
    for (int i = 0; i < control->childCount(); ++i)
        names << control->child(i)->text(QAccessible::Name);
    EXPECT_TRUE(names.contains(QStringLiteral("General"))) << names.join(',').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("MP3 Quality")));
}

// Lighter and Darker multiply each channel and truncate: 3 × 1.5 = 4.5 gives 4, 255 × 0.75 =
// 191.25 gives 191, and 255 × 0.5 = 127.5 gives 127. Results are capped at 255, and a factor that
// would move the colour the wrong way leaves it unchanged.
TEST(TabColours, DarkenAndLightenTruncateAndLimit)
{
    struct Case
    {
        QColor in;
        double f;
        bool lighten;
        QColor out;
    } const cases[] = {
        {QColor(240, 240, 240), 1.5, true, QColor(255, 255, 255)},
        {QColor(101, 3, 170), 1.5, true, QColor(151, 4, 255)},
        {QColor(101, 3, 255), 0.75, false, QColor(75, 2, 191)},
        {QColor(101, 3, 255), 0.5, false, QColor(50, 1, 127)},
        {QColor(10, 20, 30), 2.0, false, QColor(10, 20, 30)}, // darkening never brightens
        {QColor(10, 20, 30), 0.5, true, QColor(10, 20, 30)},  // lightening never darkens
    };
    for (const Case& c : cases) {
        const QColor out =
            c.lighten ? CEnTabCtrl::Lighter(c.in, c.f) : CEnTabCtrl::Darker(c.in, c.f);
        EXPECT_EQ(out, c.out) << c.in.name().toStdString() << " x" << c.f;
    }
}
