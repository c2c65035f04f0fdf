// The tray icon follows the desktop's tray as it comes and goes after the program started (a
// panel restarted, a desktop extension loaded late). No tray host runs at start here, unlike the
// tray tests beside this one.
#include "app/CKelvaroDlg.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/app/TrayHost.h"
#include "tests/support/EventLoop.h"

#include <QSystemTrayIcon>
#include <gtest/gtest.h>
#include <memory>

using namespace ovento;
using test::TrayHost;

using MainWindowTrayFollow = test::MainWindowFixture;

TEST_F(MainWindowTrayFollow, TheIconAndHideFollowTheTrayAndAWindowHiddenInAGoneTrayComesBack)
{
    CKelvaroDlg& dialog = Show();
    QWidget* hide = dialog.GetDlgItem(CKelvaroDlg::IDC_HIDE);
    EXPECT_EQ(dialog.findChild<QSystemTrayIcon*>(), nullptr);
    EXPECT_TRUE(hide->isHidden()) << "no Hide without a tray to bring the window back";

    auto host = std::make_unique<TrayHost>();
    ASSERT_TRUE(host->IsRunning());
    EXPECT_TRUE(test::WaitUntil([&] { return host->Items().size() == 1; }))
        << "the icon goes to a tray that came later";
    EXPECT_FALSE(hide->isHidden());
    SendMessage(&dialog, WM_COMMAND, CKelvaroDlg::IDC_HIDE, 0);
    ASSERT_FALSE(dialog.isVisible());

    host.reset();
    EXPECT_TRUE(test::WaitUntil([&] { return dialog.isVisible() && !dialog.isMinimized(); }))
        << "the window hidden in the tray that left comes back";
    EXPECT_TRUE(hide->isHidden());
    EXPECT_EQ(dialog.findChild<QSystemTrayIcon*>(), nullptr);

    host = std::make_unique<TrayHost>();
    ASSERT_TRUE(host->IsRunning());
    EXPECT_TRUE(test::WaitUntil([&] { return host->Items().size() == 1; }))
        << "and to the tray that came back";
    EXPECT_FALSE(hide->isHidden());
}
