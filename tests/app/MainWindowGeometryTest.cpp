// Window placement needs a real window system: these run on a private X server.
#include "app/CKelvaroDlg.h"
#include "history/CDlgRecHistory.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/support/EventLoop.h"

#include <QGuiApplication>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace ovento;
using namespace std::chrono_literals;

namespace {

// The skin's fixed client size; every shown main window is expected to end up exactly this size.
const QSize kSkin(398, 98);

// The docked place is flush under the main window's frame, left edges aligned: a frame at
// (100,100) and 120 high gives (100,220).
QPoint DockedPlace(const CKelvaroDlg& dialog)
{
    const QRect main = dialog.frameGeometry();
    return {main.left(), main.top() + main.height()};
}

} // namespace

using MainWindowGeometry = test::MainWindowFixture;

TEST_F(MainWindowGeometry, RunsOnARealWindowSystem)
{
    EXPECT_EQ(QGuiApplication::platformName(), "xcb");
}

TEST_F(MainWindowGeometry, RestoresAStoredPositionOnlyWhenItHasFourNumbersNoneNegative)
{
    struct Case
    {
        QString stored;
        bool applied;
    };
    const Case cases[] = {
        {"120,140,518,238", true},
        {"300,200,1300,900", true}, // a larger stored size still gives the skin's size
        {"-398,140,0,238", false},  // a monitor left of the primary one
        {"120,-20,518,78", false},
        {"120,140,518", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        StorePosition(c.stored);
        CKelvaroDlg& dialog = Show();
        // The expected top-left is the first two comma fields; "120,140,518,238" gives (120,140).
        const QPoint stored(c.stored.section(',', 0, 0).toInt(),
                            c.stored.section(',', 1, 1).toInt());
        // The window system applies a move later, so an accepted position is waited for; a
        // rejected one must already differ.
        if (c.applied)
            EXPECT_TRUE(test::WaitUntil([&] { return dialog.frameGeometry().topLeft() == stored; }))
                << "at " << dialog.x() << "," << dialog.y();
        else
            EXPECT_NE(dialog.frameGeometry().topLeft(), stored);
        EXPECT_EQ(dialog.size(), kSkin);
        // Destroys this case's window so the next case builds a fresh one from its own stored
        // position.
        TearDown();
    }
}

TEST_F(MainWindowGeometry, HistoryWindowFollowsASidewaysDragAndStaysOnAStraightDownOne)
{
    StorePosition("100,100,498,198");
    CKelvaroDlg& dialog = Show();
    CDlgRecHistory& history = *dialog.History();
    // The History command opens the history window, which is then waited for on screen.
    SendMessage(&dialog, WM_COMMAND, CKelvaroDlg::IDC_HISTORY, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&history));
    EXPECT_TRUE(test::WaitUntil([&] {
        return history.frameGeometry().topLeft() == DockedPlace(dialog);
    })) << "docked under the main window from the start";

    dialog.move(260, 130);
    EXPECT_TRUE(test::WaitUntil([&] {
        return dialog.pos() == QPoint(260, 130) &&
               history.frameGeometry().topLeft() == DockedPlace(dialog);
    })) << "a sideways drag takes the history window along";

    // Only y changes from 130 to 400, so the history window is expected to keep its place.
    const QPoint before = history.frameGeometry().topLeft();
    dialog.move(260, 400);
    ASSERT_TRUE(test::WaitUntil([&] { return dialog.pos() == QPoint(260, 400); }));
    // The 200 ms spin gives a wrong follow move time to show before the check.
    test::SpinFor(200ms);
    EXPECT_EQ(history.frameGeometry().topLeft(), before)
        << "a straight-down drag leaves the history window where it was";

    // x changes from 260 to 200, so this move counts as sideways again.
    dialog.move(200, 400);
    EXPECT_TRUE(test::WaitUntil([&] {
        return history.frameGeometry().topLeft() == DockedPlace(dialog);
    })) << "the next sideways drag docks it again";
}
