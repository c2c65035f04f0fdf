// The tray icon as the desktop sees it: an item on the session bus, registered with the tray
// host, clicked by it. Runs on a private X server beside a tray host on the test's own bus.
#include "app/CKelvaroDlg.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/app/TrayHost.h"
#include "tests/support/EventLoop.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace ovento;
using test::TrayHost;

namespace {

// The host must be on the bus before the program first asks whether there is a tray.
class TrayHostEnvironment : public ::testing::Environment
{
public:
    // Runs once before the first test of the binary, so the tray host is already on the test bus
    // when any window first checks for a tray; TearDown after the last test removes it.
    void SetUp() override { s_host = std::make_unique<TrayHost>(); }
    void TearDown() override { s_host.reset(); }
    static TrayHost& Host() { return *s_host; }

private:
    // Shared by every test in the binary, and Host() dereferences it, so it holds a host only
    // between the environment's SetUp and TearDown.
    static inline std::unique_ptr<TrayHost> s_host;
};

// Registering during static initialisation hands the environment to gtest, which owns it from then
// on; the pointer is kept only so that the call runs.
[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new TrayHostEnvironment);

// The one host outlives each test and keeps the items that earlier windows registered, so this
// fixture records how many were there before the test's own window.
class MainWindowTray : public test::MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(TrayHostEnvironment::Host().IsRunning());
        // If earlier tests left 2 items, this is 2, and NewItems() becomes Items().mid(2), which
        // holds only this window's items.
        m_itemsBefore = TrayHostEnvironment::Host().Items().size();
    }
    // The items this test's window registered.
    QStringList NewItems() const { return TrayHostEnvironment::Host().Items().mid(m_itemsBefore); }
    // Waits for exactly one new item. On a timeout the expectation fails and value(0) gives an
    // empty string instead of indexing past the list's end.
    QString Item()
    {
        EXPECT_TRUE(test::WaitUntil([&] { return NewItems().size() == 1; }));
        return NewItems().value(0);
    }

    qsizetype m_itemsBefore = 0;
};

} // namespace

TEST_F(MainWindowTray, IconIsAddedOnceWithItsTipAndRemovedOnceAtTheEnd)
{
    CKelvaroDlg& dialog = Show();
    const QString item = Item();
    ASSERT_FALSE(item.isEmpty());
    EXPECT_TRUE(TrayHost::IsOnBus(item));
    auto* icon = dialog.findChild<QSystemTrayIcon*>();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->toolTip(), "Ovento Recorder");

    // Hiding and then activating the item checks that the same registered item brings the window
    // back, with no new registration along the way.
    SendMessage(&dialog, WM_COMMAND, CKelvaroDlg::IDC_HIDE, 0);
    TrayHost::Activate(item);
    ASSERT_TRUE(test::WaitUntil([&] { return dialog.isVisible(); }));

    // Destroying the window must take its item off the bus. The next check confirms that no other
    // item was added between start and end.
    dialog.DestroyWindow();
    EXPECT_TRUE(test::WaitUntil([&] { return !TrayHost::IsOnBus(item); }));
    EXPECT_EQ(NewItems(), QStringList{item}) << "never added again in between";
}

// Hiding a dialog ends its own exec(): the window's run must not be that, or Hide would end
// the program.
TEST_F(MainWindowTray, HidingToTheTrayKeepsTheRunGoingUntilExit)
{
    // Init rather than Show, so that the test itself runs exec() and can see whether the run
    // outlives Hide.
    CKelvaroDlg& dialog = Init();
    ASSERT_NE(dialog.findChild<QSystemTrayIcon*>(), nullptr);
    bool ranOnWhileHidden = false;
    bool endedByWatchdog = false;
    // Queued before exec() so it fires inside that loop: Hide at once, then 200 ms later record
    // that the window is still hidden while the loop still runs, then Exit.
    QTimer::singleShot(0, &dialog, [&] {
        SendMessage(&dialog, WM_COMMAND, CKelvaroDlg::IDC_HIDE, 0);
        QTimer::singleShot(200, &dialog, [&] {
            ranOnWhileHidden = !dialog.isVisible();
            SendMessage(&dialog, WM_COMMAND, CKelvaroDlg::ID_TRAY_EXIT, 0);
        });
    });
    // Watchdog. If Exit fails to end the run within 10 s, done(Accepted) ends it, and the Accepted
    // result and endedByWatchdog tell that apart from an Exit, which gives Rejected.
    QTimer::singleShot(10000, &dialog, [&] {
        endedByWatchdog = true;
        dialog.done(QDialog::Accepted);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(ranOnWhileHidden) << "hiding the window ended the run";
    EXPECT_FALSE(endedByWatchdog);
}

TEST_F(MainWindowTray, HiddenWindowComesBackInFrontOnALeftClickOnTheTrayIcon)
{
    CKelvaroDlg& dialog = Show();
    const QString item = Item();
    // A second window away from the dialog takes the focus, so the tray click must raise and
    // activate the dialog, not merely show it.
    QWidget other;
    other.setGeometry(600, 600, 100, 100);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));

    SendMessage(&dialog, WM_COMMAND, CKelvaroDlg::IDC_HIDE, 0);
    ASSERT_FALSE(dialog.isVisible()) << "with a tray, Hide hides the window";
    other.activateWindow();
    ASSERT_TRUE(test::WaitUntil([&] { return QApplication::activeWindow() == &other; }));

    TrayHost::Activate(item);
    EXPECT_TRUE(test::WaitUntil([&] {
        return dialog.isVisible() && !dialog.isMinimized() &&
               QApplication::activeWindow() == &dialog;
    }));
}

TEST_F(MainWindowTray, RightClickOnTheTrayIconOpensTheMenuAndAClickElsewhereClosesIt)
{
    CKelvaroDlg& dialog = Show();
    const QString item = Item();
    // Runs when a popup menu appears: it expects three actions and clicks outside the popup, above
    // and to the left, which must close it without choosing an action.
    test::WindowWatcher menu(test::WindowWatcher::Kind::PopupMenu, [](QWidget& popup) {
        EXPECT_EQ(qobject_cast<QMenu*>(&popup)->actions().size(), 3);
        QTest::mouseClick(&popup, Qt::LeftButton, {}, QPoint(-20, -20));
    });
    TrayHost::ContextMenu(item);
    EXPECT_TRUE(test::WaitUntil([&] { return menu.Seen() == 1; }));
    EXPECT_TRUE(test::WaitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    // No action ran, so the dialog is still shown.
    EXPECT_TRUE(dialog.isVisible());
}
