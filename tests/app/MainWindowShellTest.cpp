/*
 * Tests the main window's shell as a user meets it: the controls' layout on the skin and its fixed
 * size, the title colour, the tab order, what a screen reader finds, hiding without a tray, being
 * brought back by a second start, the tray and context menus, the About box, the History and Help
 * commands, and the level meters. Most tests put the window on screen with MainWindowFixture's
 * Show. WindowWatcher reaches the popups and modal boxes that open in nested loops while the
 * test's call is still running. OpenedPages and HelpPageBesideProgram catch what the Help command
 * hands the desktop. The meter tests set the audio server's state directly and reset it to idle at
 * the end.
 */
#include "app/CAboutDlg.h"
#include "app/CKelvaroDlg.h"
#include "audio/CAudioServer.h"
#include "controls/CKCBusyProgressCtrl.h"
#include "controls/CLabelEx.h"
#include "history/CDlgRecHistory.h"
#include "platform/InstanceActivation.h"
#include "platform/InstanceLock.h"
#include "platform/MessageBox.h"
#include "settings/CGeneralProfile.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/support/EventLoop.h"
#include "tests/support/MessageBoxes.h"
#include "tests/support/ReaderTree.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace ovento;
using namespace std::chrono_literals;
using test::WindowWatcher;

namespace {

// Icon id and mouse-event values for the tray notifications sent below.
constexpr WPARAM kTrayIcon = 1;
constexpr LPARAM kLeftButtonUp = 514;
constexpr LPARAM kRightButtonUp = 517;
const QSize kSkin(398, 98);

// A right-button-up on the tray icon, which opens the tray menu.
void RightClickTrayIcon(CKelvaroDlg& dialog)
{
    SendMessage(&dialog, WM_TRAY_NOTIFY, kTrayIcon, kRightButtonUp);
}

// Checks what the About box shows, then closes it with its OK button.
void CheckAndConfirmAboutBox(QWidget& window)
{
    // For any other modal window the ASSERT returns with the window still open, and the watcher
    // closes it at its deadline.
    auto* about = qobject_cast<CAboutDlg*>(&window);
    ASSERT_NE(about, nullptr) << "a modal window other than the About box opened";
    EXPECT_EQ(about->windowTitle(), "About Ovento Recorder");
    QStringList texts;
    bool hasIcon = false;
    // The icon has no text of its own, so it is found as a label that carries a pixmap.
    for (QLabel* label : about->findChildren<QLabel*>()) {
        texts << label->text();
        hasIcon = hasIcon || !label->pixmap().isNull();
    }
    EXPECT_TRUE(texts.contains("Ovento Recorder, Version 2.0"));
    EXPECT_TRUE(hasIcon);
    // A real click on OK ends the box's modal loop, and control returns to the code that opened
    // it.
    QTest::mouseClick(about->OkButton(), Qt::LeftButton);
}

} // namespace

using MainWindowShell = test::MainWindowFixture;

TEST_F(MainWindowShell, FirstPaintLaysTheControlsOutOnTheSkinAndAgainWhenMoved)
{
    CKelvaroDlg& dialog = Show();
    // Client-area rectangles every paint gives the controls; the Hide button, for one, spans x 377
    // to 396, inside the 398-pixel skin.
    const std::pair<int, QRect> expected[] = {
        {CKelvaroDlg::IDC_HIDE, {377, 1, 20, 20}},
        {CKelvaroDlg::IDC_RECORD, {10, 30, 32, 32}},
        {CKelvaroDlg::IDC_PAUSE, {50, 30, 32, 32}},
        {CKelvaroDlg::IDC_MIC_PICTURE, {99, 30, 20, 20}},
        {CKelvaroDlg::IDC_REMOTE_PICTURE, {99, 45, 20, 20}},
        {CKelvaroDlg::IDC_LEVEL_MINE, {119, 33, 80, 13}},
        {CKelvaroDlg::IDC_LEVEL_REMOTE, {119, 48, 80, 13}},
        {CKelvaroDlg::IDC_HISTORY, {225, 30, 36, 39}},
        {CKelvaroDlg::IDC_OPTIONS, {271, 30, 36, 39}},
        {CKelvaroDlg::IDC_HELP, {317, 30, 36, 39}},
        {CKelvaroDlg::IDC_USER_LABEL, {3, 82, 149, 16}},
        {CKelvaroDlg::IDC_STATUS_LABEL, {152, 82, 236, 16}},
    };
    const auto checkLayout = [&] {
        for (const auto& [id, rect] : expected)
            EXPECT_EQ(dialog.GetDlgItem(id)->geometry(), rect) << "control " << id;
    };
    // repaint paints at once, so the layout set by the paint is in place when checked.
    dialog.repaint();
    checkLayout();

    // Whatever moved a group of controls, the next paint puts the group back.
    for (int id : {CKelvaroDlg::IDC_HIDE, CKelvaroDlg::IDC_MIC_PICTURE, CKelvaroDlg::IDC_HISTORY,
                   CKelvaroDlg::IDC_USER_LABEL})
        dialog.GetDlgItem(id)->move(5, 5);
    // After one control of each group has been moved to (5,5), the same table must hold again.
    dialog.repaint();
    checkLayout();
}

TEST_F(MainWindowShell, ClientAreaNeverGrowsBeyondTheSkin)
{
    CKelvaroDlg& dialog = Show();
    // Four ways of asking for a larger window: a resize, a new geometry, maximising and fitting to
    // the size hint.
    const std::function<void()> growers[] = {
        [&] { dialog.resize(800, 300); },
        [&] { dialog.setGeometry(10, 10, 1000, 400); },
        [&] { dialog.showMaximized(); },
        [&] { dialog.adjustSize(); },
    };
    for (const auto& grow : growers) {
        grow();
        // Gives the window system's answer to the request time to arrive before the size is read.
        test::SpinFor(20ms);
        dialog.repaint();
        EXPECT_LE(dialog.width(), kSkin.width());
        EXPECT_LE(dialog.height(), kSkin.height());
    }
    // After all four attempts the size is exactly the skin, not smaller.
    EXPECT_EQ(dialog.size(), kSkin);
}

TEST_F(MainWindowShell, PaintsTheTitleInItsGreyInTheTitleBand)
{
    CKelvaroDlg& dialog = Show();
    // Reads the rendered window in one fixed 32-bit format so pixels compare by value.
    const QImage image = dialog.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The title band runs from x 21 to 337 (398 − 61) and from y 3 to 19, edges included.
    const QRect title(QPoint(21, 3), QPoint(kSkin.width() - 61, 19));
    int exact = 0;
    int firstColumn = image.width();
    int darkest = 255;
    for (int y = title.top(); y <= title.bottom(); ++y) {
        for (int x = title.left(); x <= title.right(); ++x) {
            const QColor colour(image.pixel(x, y));
            // The brightest channel is taken, so a pixel counts as dark only when all three
            // channels are low; grey 60 gives 60.
            const int darkness = std::max({colour.red(), colour.green(), colour.blue()});
            darkest = std::min(darkest, darkness);
            // Pixels under 140 count as ink, and the leftmost of them marks where the text begins.
            if (darkness < 140)
                firstColumn = std::min(firstColumn, x);
            if (colour == QColor(60, 60, 60))
                ++exact;
        }
    }
    // Antialiased glyphs blend into the band; their solid pixels are the pen's colour, and
    // nothing in the title is darker than it.
    EXPECT_GE(exact, 5) << "the title text is drawn in RGB(60,60,60)";
    // Nothing darker than 60 in the band, and at least five pixels exactly (60,60,60), ties the
    // text to that grey.
    EXPECT_EQ(darkest, 60);
    EXPECT_GE(firstColumn, 21);
    // The text must start within six pixels of the band's left edge at 21.
    EXPECT_LT(firstColumn, 21 + 6) << "the title starts at the left of its rectangle";
}

// The pictures beside the meters are no stops; Enter presses the focused button instead of
// ending the program.
TEST_F(MainWindowShell, TabWalksTheControlsAsTheEyeReadsThemAndEnterPressesTheFocusedOne)
{
    CKelvaroDlg& dialog = Show();
    // The recording buttons start disabled, so they are enabled here to take part in the walk.
    dialog.GetDlgItem(CKelvaroDlg::IDC_RECORD)->setEnabled(true);
    dialog.GetDlgItem(CKelvaroDlg::IDC_PAUSE)->setEnabled(true);
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // The walk starts at Record; each Tab must land on the next listed control, and the last one
    // wraps back to Record.
    dialog.GetDlgItem(CKelvaroDlg::IDC_RECORD)->setFocus(Qt::TabFocusReason);
    // Hide is not offered: the offscreen desktop has no tray.
    const int walk[] = {CKelvaroDlg::IDC_PAUSE,      CKelvaroDlg::IDC_HISTORY,
                        CKelvaroDlg::IDC_OPTIONS,    CKelvaroDlg::IDC_HELP,
                        CKelvaroDlg::IDC_USER_LABEL, CKelvaroDlg::IDC_RECORD};
    for (const int id : walk) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), dialog.GetDlgItem(id)) << id;
    }
    // The pictures and meters take no focus, which keeps them out of the walk.
    for (const int id : {CKelvaroDlg::IDC_MIC_PICTURE, CKelvaroDlg::IDC_REMOTE_PICTURE,
                         CKelvaroDlg::IDC_LEVEL_MINE, CKelvaroDlg::IDC_LEVEL_REMOTE})
        EXPECT_EQ(dialog.GetDlgItem(id)->focusPolicy(), Qt::NoFocus) << id;

    dialog.GetDlgItem(CKelvaroDlg::IDC_HISTORY)->setFocus(Qt::TabFocusReason);
    // Return on the focused History button opens the history window, while the dialog stays up
    // with its result still 0.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(dialog.History()->isVisible());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);
}

// What a screen reader meets in the main window: each shown control by role and name, the
// meters as level indicators with their level and nothing a reader could set; neither the
// pictures that mark the meters nor a hidden control, and nothing without a name.
TEST_F(MainWindowShell, ScreenReadersMeetEveryShownControlByRoleAndName)
{
    CKelvaroDlg& dialog = Show();
    // The window's accessibility tree; Find gives null for a control that has no node in it.
    const test::ReaderTree reader(&dialog);
    struct Met
    {
        int id;
        QAccessible::Role role;
        const char* name;
        const char* value;
    };
    const Met met[] = {
        {CKelvaroDlg::IDC_RECORD, QAccessible::Button, "Start Recording", ""},
        {CKelvaroDlg::IDC_PAUSE, QAccessible::Button, "Pause Recording", ""},
        {CKelvaroDlg::IDC_LEVEL_MINE, QAccessible::ProgressBar, "My side level", "0%"},
        {CKelvaroDlg::IDC_LEVEL_REMOTE, QAccessible::ProgressBar, "Remote side level", "0%"},
        {CKelvaroDlg::IDC_HISTORY, QAccessible::Button, "History", ""},
        {CKelvaroDlg::IDC_OPTIONS, QAccessible::Button, "Options", ""},
        {CKelvaroDlg::IDC_HELP, QAccessible::Button, "Help", ""},
        {CKelvaroDlg::IDC_USER_LABEL, QAccessible::StaticText, "Searching for Skype", ""},
    };
    for (const Met& m : met) {
        const test::ReaderTree::Node* node = reader.Find(dialog.GetDlgItem(m.id));
        ASSERT_NE(node, nullptr) << m.name;
        EXPECT_EQ(node->role, m.role) << m.name;
        EXPECT_EQ(node->name, m.name);
        EXPECT_EQ(node->value, m.value) << m.name;
        // An increase action or a value interface would let a reader set the control, and no
        // listed control may offer either.
        EXPECT_FALSE(node->actions.contains(QAccessibleActionInterface::increaseAction()) ||
                     node->hasValueInterface)
            << m.name << ": nothing here is set by a reader";
    }
    // Hide too is hidden: there is no tray here.
    for (const int id : {CKelvaroDlg::IDC_MIC_PICTURE, CKelvaroDlg::IDC_REMOTE_PICTURE,
                         CKelvaroDlg::IDC_UNUSED_BUTTON, CKelvaroDlg::IDC_HIDE})
        EXPECT_EQ(reader.Find(dialog.GetDlgItem(id)), nullptr) << id;
    // Every node in the tree, listed above or not, must have a name.
    for (const test::ReaderTree::Node& node : reader.Nodes())
        EXPECT_FALSE(node.name.isEmpty()) << "role " << node.role;
    // Any warnings met while building the tree are printed one per line.
    EXPECT_TRUE(reader.Warnings().isEmpty()) << reader.Warnings().join('\n').toStdString();
}

TEST_F(MainWindowShell, WithoutATrayHideKeepsTheWindowReachableAndATrayClickRestoresIt)
{
    CKelvaroDlg& dialog = Show();
    // With no tray icon object, hiding must still leave the window reachable.
    ASSERT_EQ(dialog.findChild<QSystemTrayIcon*>(), nullptr) << "the offscreen desktop has no tray";
    QWidget other;
    other.show();
    other.activateWindow();
    // Another window is made active first, so the final check shows that the tray click itself
    // activates the main window.
    ASSERT_TRUE(test::WaitUntil([&] { return QApplication::activeWindow() == &other; }));

    SendMessage(&dialog, WM_COMMAND, CKelvaroDlg::IDC_HIDE, 0);
    EXPECT_TRUE(dialog.isMinimized()) << "in the taskbar, not gone";

    // Other tray events, and a left click on another icon, change nothing.
    const std::pair<WPARAM, LPARAM> ignored[] = {
        {kTrayIcon, 512}, {kTrayIcon, 513}, {kTrayIcon, 515}, {2, kLeftButtonUp}};
    // Each pair is an icon id and a mouse event: three other events on the tray icon, and the
    // restoring event on icon 2; none may restore the window.
    for (const auto& [icon, mouse] : ignored) {
        SendMessage(&dialog, WM_TRAY_NOTIFY, icon, mouse);
        EXPECT_TRUE(dialog.isMinimized()) << "icon " << icon << " event " << mouse;
    }

    // Only a left-button-up on icon 1 restores, shows and activates the window.
    SendMessage(&dialog, WM_TRAY_NOTIFY, kTrayIcon, kLeftButtonUp);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.isMinimized());
    EXPECT_TRUE(test::WaitUntil([&] { return QApplication::activeWindow() == &dialog; }));
}

// A second start finds the running instance's window, minimised or hidden, and brings it in
// front; the second copy itself ends at once, silently.
TEST_F(MainWindowShell, ASecondStartShowsTheRunningInstancesWindowInFront)
{
    CKelvaroDlg& dialog = Show();
    // Taking the single-instance lock here makes the copy started below find it taken.
    InstanceLock lock(QStringLiteral("Ovento_RECORDER"));
    ASSERT_TRUE(lock.TryAcquire());
    // This process serves activation requests, and each request posts WM_SHOW_ASKED to the window.
    const InstanceActivation door([&dialog] { PostMessage(&dialog, WM_SHOW_ASKED, 0, 0); });
    ASSERT_TRUE(door.IsServing());
    QWidget other;
    other.show();
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"minimised",
         [&] {
             dialog.showMinimized();
         }},
        {"hidden",
         [&] {
             dialog.hide();
         }},
    };
    // The same check runs for a minimised and for a hidden window, each time with the other window
    // made active first.
    for (const auto& [way, sendAway] : ways) {
        other.activateWindow();
        ASSERT_TRUE(test::WaitUntil([&] { return QApplication::activeWindow() == &other; }));
        sendAway();
        QProcess second;
        // The program to start comes from the OVENTO_RECORDER environment variable.
        second.start(qEnvironmentVariable("OVENTO_RECORDER"), {});
        ASSERT_TRUE(second.waitForStarted());
        // The event loop runs meanwhile: this process is the one that answers.
        EXPECT_TRUE(test::WaitUntil([&] { return second.state() == QProcess::NotRunning; })) << way;
        // The second copy must end with exit code 0 after its request.
        EXPECT_EQ(second.exitCode(), 0) << way;
        EXPECT_TRUE(test::WaitUntil([&] {
            return dialog.isVisible() && !dialog.isMinimized() &&
                   QApplication::activeWindow() == &dialog;
        })) << way;
    }
}

TEST_F(MainWindowShell, TrayMenuClosedByAClickElsewhereDoesNothing)
{
    CKelvaroDlg& dialog = Show();
    QStringList entries;
    // Records the entries, with "-" for a separator, then clicks at (-20,-20), outside the menu,
    // which closes it without choosing anything.
    WindowWatcher menu(WindowWatcher::Kind::PopupMenu, [&](QWidget& popup) {
        for (QAction* action : qobject_cast<QMenu*>(&popup)->actions())
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QTest::mouseClick(&popup, Qt::LeftButton, {}, QPoint(-20, -20));
    });
    // Any modal box would be closed and counted, and none may open.
    WindowWatcher boxes(WindowWatcher::Kind::ModalDialog, [](QWidget& box) { box.close(); });

    RightClickTrayIcon(dialog);
    // Time for any effect of the closed menu to show before the checks.
    test::SpinFor(100ms);

    EXPECT_EQ(menu.Seen(), 1);
    EXPECT_EQ(entries, QStringList({"About", "-", "Exit"}));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(boxes.Seen(), 0);
    EXPECT_TRUE(dialog.isVisible()) << "the program goes on";
}

TEST_F(MainWindowShell, ExitInTheTrayMenuEndsTheProgramWithTheSettingsSaved)
{
    // Built and run modally here rather than with Show, so Exit can end the DoModal run; m_dialog
    // still owns it for TearDown.
    m_dialog = std::make_unique<CKelvaroDlg>();
    CKelvaroDlg& dialog = *m_dialog;
    WindowWatcher menu(WindowWatcher::Kind::PopupMenu, [](QWidget& popup) {
        test::ClickMenuEntry(*qobject_cast<QMenu*>(&popup), "Exit");
    });
    // Once the loop runs, the window is moved to (40,50) and the tray menu is asked for by a
    // posted message, so the menu opens from the event loop.
    QTimer::singleShot(0, &dialog, [&] {
        dialog.move(40, 50);
        PostMessage(&dialog, WM_TRAY_NOTIFY, kTrayIcon, kRightButtonUp);
    });
    dialog.DoModal();
    EXPECT_EQ(menu.Seen(), 1);
    // The size is read before the window is destroyed, to build the expected string: a 398 by 98
    // window at (40,50) gives "40,50,438,148".
    const QRect geometry = dialog.geometry();
    dialog.DestroyWindow();

    EXPECT_EQ(SavedPosition(),
              QStringLiteral("40,50,%1,%2").arg(40 + geometry.width()).arg(50 + geometry.height()));
}

TEST_F(MainWindowShell, AboutBoxOpensFromTheTrayMenuTheSystemMenuAndItsCommand)
{
    CKelvaroDlg& dialog = Show();
    struct Opener
    {
        const char* how;
        std::function<void()> open;
        const char* menuEntry; // the popup entry to click first, if any
    };
    // Four ways in: the tray menu's About entry, the tray command, the system command with its low
    // four bits set, which must still open the box, and the context menu on the window body.
    const Opener openers[] = {
        {"tray menu", [&] { RightClickTrayIcon(dialog); }, "About"},
        {"tray command", [&] { SendMessage(&dialog, WM_COMMAND, CKelvaroDlg::ID_TRAY_ABOUT, 0); },
         nullptr},
        {"system menu id with low bits set",
         [&] { SendMessage(&dialog, WM_SYSCOMMAND, CKelvaroDlg::IDM_ABOUTBOX | 0xF, 0); }, nullptr},
        {"right click on the window body",
         [&] {
             QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(200, 60),
                                     dialog.mapToGlobal(QPoint(200, 60)));
             QApplication::sendEvent(&dialog, &event);
         },
         "&About Ovento Recorder..."},
    };
    for (const Opener& opener : openers) {
        SCOPED_TRACE(opener.how);
        // Only openers that go through a menu get a popup watcher; it clicks the named entry,
        // which opens the About box.
        std::unique_ptr<WindowWatcher> menu;
        if (opener.menuEntry) {
            menu = std::make_unique<WindowWatcher>(
                WindowWatcher::Kind::PopupMenu, [&](QWidget& popup) {
                    test::ClickMenuEntry(*qobject_cast<QMenu*>(&popup), opener.menuEntry);
                });
        }
        // A fresh About watcher for each opener, so Seen counts only this opener's box.
        WindowWatcher about(WindowWatcher::Kind::ModalDialog, CheckAndConfirmAboutBox);
        // open returns once the box's modal loop has ended, so the checks below see its outcome.
        opener.open();
        EXPECT_EQ(about.Seen(), 1);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "OK closed the box";
        EXPECT_TRUE(dialog.isVisible());
    }

    WindowWatcher none(WindowWatcher::Kind::ModalDialog, [](QWidget& box) { box.close(); });
    // A system command other than the About one must open no box.
    SendMessage(&dialog, WM_SYSCOMMAND, 0x20, 0);
    test::SpinFor(50ms);
    EXPECT_EQ(none.Seen(), 0) << "other system commands do not open the About box";
}

TEST_F(MainWindowShell, HistoryButtonTogglesTheHistoryWindowAndTheQuietCommandsDoNothing)
{
    CKelvaroDlg& dialog = Show();
    CDlgRecHistory* history = dialog.History();
    ASSERT_FALSE(history->isVisible()) << "the history window starts hidden";

    // Each History command flips the history window's visibility.
    SendMessage(&dialog, WM_COMMAND, CKelvaroDlg::IDC_HISTORY, 0);
    EXPECT_TRUE(history->isVisible());
    SendMessage(&dialog, WM_COMMAND, CKelvaroDlg::IDC_HISTORY, 0);
    EXPECT_FALSE(history->isVisible());

    WindowWatcher boxes(WindowWatcher::Kind::ModalDialog, [](QWidget& box) { box.close(); });
    // Commands from the status label and the unused button must have no effect: no box opens, the
    // window stays shown and the history stays hidden.
    for (int id : {CKelvaroDlg::IDC_STATUS_LABEL, CKelvaroDlg::IDC_UNUSED_BUTTON})
        SendMessage(&dialog, WM_COMMAND, WPARAM(id), 0);
    test::SpinFor(50ms);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(history->isVisible());
    EXPECT_EQ(boxes.Seen(), 0);
}

namespace {

// Takes the pages the program asks the desktop to open, instead of starting a browser.
class OpenedPages : public QObject
{
    Q_OBJECT
public:
    // Registers this object for file URLs, so QDesktopServices::openUrl calls Open instead of
    // starting a viewer; the destructor removes the handler again.
    OpenedPages() { QDesktopServices::setUrlHandler("file", this, "Open"); }
    ~OpenedPages() override { QDesktopServices::unsetUrlHandler("file"); }
    QList<QUrl> urls;

public slots:
    void Open(const QUrl& url) { urls.append(url); }
};

// A help page beside the running executable, where a build tree keeps it, for the test's life.
class HelpPageBesideProgram
{
public:
    // The page is help.htm in the folder of the running executable.
    HelpPageBesideProgram() : m_file(QCoreApplication::applicationDirPath() + "/help.htm")
    {
        // A page already there is kept and never removed; only a page created here is removed at
        // the end.
        m_created = !m_file.exists() && m_file.open(QIODevice::WriteOnly);
        m_file.close();
    }
    ~HelpPageBesideProgram()
    {
        if (m_created)
            m_file.remove();
    }
    bool Present() const { return m_file.exists(); }
    // The canonical path resolves links, so the expected URL does not depend on how the folder was
    // reached.
    QString Path() const { return QFileInfo(m_file).canonicalFilePath(); }

private:
    QFile m_file;
    bool m_created = false;
};

} // namespace

TEST_F(MainWindowShell, HelpButtonAndUserLineOpenTheShippedHelpPage)
{
    CKelvaroDlg& dialog = Show();
    OpenedPages opened;
    {
        HelpPageBesideProgram page;
        ASSERT_TRUE(page.Present());
        for (int id : {CKelvaroDlg::IDC_HELP, CKelvaroDlg::IDC_USER_LABEL})
            SendMessage(&dialog, WM_COMMAND, WPARAM(id), 0);
        // The Help button and the user line must each open the same local file URL once.
        EXPECT_EQ(opened.urls, QList<QUrl>(2, QUrl::fromLocalFile(page.Path())));
    }
    opened.urls.clear();
    // While a page of the build stays in place the no-page case cannot be set up, so the rest is
    // skipped.
    if (QFile::exists(QCoreApplication::applicationDirPath() + "/help.htm"))
        GTEST_SKIP() << "a help page of the build stays beside the test program";
    SendMessage(&dialog, WM_COMMAND, CKelvaroDlg::IDC_HELP, 0);
    EXPECT_TRUE(opened.urls.isEmpty()) << "no page: the click is ignored";
    EXPECT_TRUE(dialog.isVisible());
}

// A meter shows a side only while it is recorded and not paused, and goes dark once levels stop.
struct MeterCase
{
    // The audio server's recording state for this case.
    int state;
    // The recorded side as the cases use it: 0 both, 1 my side only, 2 the remote side only.
    int recSide;
    // Whether each meter should take the level sent to it.
    bool mineLit;
    bool remoteLit;
};

class MainWindowMeters : public test::MainWindowFixture,
                         public ::testing::WithParamInterface<MeterCase>
{};

TEST_P(MainWindowMeters, ShowOnlyWhatIsRecordedAndGoDarkWhenTheSoundStops)
{
    const MeterCase& c = GetParam();
    CKelvaroDlg& dialog = Init();
    // Side and state are written straight into the singletons after Init, so no real recording is
    // needed.
    CGeneralProfile::GetInstance()->m_nRecSide = c.recSide;
    CAudioServer::GetInstance()->m_state = c.state;
    auto* mine = static_cast<CKCBusyProgressCtrl*>(dialog.GetDlgItem(CKelvaroDlg::IDC_LEVEL_MINE));
    auto* remote =
        static_cast<CKCBusyProgressCtrl*>(dialog.GetDlgItem(CKelvaroDlg::IDC_LEVEL_REMOTE));

    // 300 for my side and 400 for the remote side go to the window the audio server notifies; a
    // lit meter takes its value and a dark one stays at 0.
    SendMessage(CAudioServer::GetInstance()->m_hNotifyWnd, WM_AUDIO_LEVEL_MINE, 300, 0);
    SendMessage(CAudioServer::GetInstance()->m_hNotifyWnd, WM_AUDIO_LEVEL_REMOTE, 400, 0);
    EXPECT_EQ(mine->GetPos(), c.mineLit ? 300 : 0);
    EXPECT_EQ(remote->GetPos(), c.remoteLit ? 400 : 0);
    // No more levels: the sound has stopped.
    EXPECT_TRUE(test::WaitUntil([&] { return mine->GetPos() == 0 && remote->GetPos() == 0; }));
    // Back to idle so the state set here does not carry over to later tests through the singleton.
    CAudioServer::GetInstance()->m_state = REC_STATE_IDLE;
}

// Recording and resumed light the recorded sides; paused, stopped and idle light neither.
INSTANTIATE_TEST_SUITE_P(StatesAndSides, MainWindowMeters,
                         ::testing::Values(MeterCase{REC_STATE_RECORDING, 0, true, true},
                                           MeterCase{REC_STATE_RESUMED, 1, true, false},
                                           MeterCase{REC_STATE_RECORDING, 2, false, true},
                                           MeterCase{REC_STATE_PAUSED, 0, false, false},
                                           MeterCase{REC_STATE_STOPPED, 0, false, false},
                                           MeterCase{REC_STATE_IDLE, 0, false, false}));

TEST_F(MainWindowShell, PauseTurnsBothMetersDarkAtOnce)
{
    CKelvaroDlg& dialog = Init();
    CAudioServer::GetInstance()->m_state = REC_STATE_RECORDING;
    auto* mine = static_cast<CKCBusyProgressCtrl*>(dialog.GetDlgItem(CKelvaroDlg::IDC_LEVEL_MINE));
    auto* remote =
        static_cast<CKCBusyProgressCtrl*>(dialog.GetDlgItem(CKelvaroDlg::IDC_LEVEL_REMOTE));
    SendMessage(CAudioServer::GetInstance()->m_hNotifyWnd, WM_AUDIO_LEVEL_MINE, 300, 0);
    SendMessage(CAudioServer::GetInstance()->m_hNotifyWnd, WM_AUDIO_LEVEL_REMOTE, 400, 0);
    ASSERT_EQ(mine->GetPos(), 300);
    // Pause clears both meters at once, without waiting for the levels to stop.
    SendMessage(&dialog, WM_COMMAND, CKelvaroDlg::IDC_PAUSE, 0);
    EXPECT_EQ(mine->GetPos(), 0);
    EXPECT_EQ(remote->GetPos(), 0);
    CAudioServer::GetInstance()->m_state = REC_STATE_IDLE;
}

// With no program to show it (none is installed here), the help page is pointed out in a box.
TEST_F(MainWindowShell, HelpWithNothingToShowItSaysWhereThePageIs)
{
    CKelvaroDlg& dialog = Show();
    HelpPageBesideProgram page;
    ASSERT_TRUE(page.Present());
    // The real box, with its own event loop, until the test ends.
    SetMessageBoxHandler({});
    // The deleter runs PassOverMessageBoxes when the test ends, even when an ASSERT returns early.
    const std::shared_ptr<void> passOverAgain(nullptr, [](void*) { test::PassOverMessageBoxes(); });
    QStringList told;
    // Keeps the message box's text and closes the box, ending its loop.
    WindowWatcher boxes(WindowWatcher::Kind::ModalDialog, [&](QWidget& box) {
        if (auto* message = qobject_cast<QMessageBox*>(&box))
            told << message->text();
        box.close();
    });
    SendMessage(&dialog, WM_COMMAND, CKelvaroDlg::IDC_HELP, 0);
    // The box may open after the command returns, so the test waits for the watcher to see it.
    ASSERT_TRUE(test::WaitUntil([&] { return boxes.Seen() == 1; }));
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QStringLiteral("Could not open the help page")));
    // The text must give the page's path, so the user can open the page by hand.
    EXPECT_TRUE(told[0].contains(page.Path())) << told[0].toStdString();
}

#include "MainWindowShellTest.moc"
