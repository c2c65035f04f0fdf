/*
 * Tests the main window's life from start to end: the order of its start-up and shutdown steps,
 * when the history is read, how record-store problems are reported, its first look, which keys and
 * commands end its modal run, and how a termination signal ends any modal loop that is up. Each
 * test works in a fresh TempHome and ends its window with DestroyWindow. LifecycleLines captures
 * the "ovento.lifecycle" log lines through a Qt message handler and hands every other message on.
 * The signal cases run as one parameterised suite over kModalPaths, one row per kind of modal
 * loop.
 */
#include "app/CKelvaroDlg.h"
#include "app/TerminationSignals.h"
#include "audio/CAudioServer.h"
#include "history/CDlgRecHistory.h"
#include "history/CRecordStore.h"
#include "platform/MessageBox.h"
#include "settings/CGeneralProfile.h"
#include "tests/history/RecordFileMaker.h"
#include "tests/support/AudioPortsTest.h"
#include "tests/support/EventLoop.h"
#include "tests/support/MessageBoxes.h"
#include "tests/support/PortSquatter.h"
#include "tests/support/TempHome.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QStringList>
#include <QTimer>
#include <QtTest/QTest>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>

using namespace ovento;

namespace {

// Catches the start-up and shutdown step lines of the main window.
class LifecycleLines
{
public:
    // Turns on the lifecycle debug lines, drops lines left by an earlier test and puts Catch in
    // front of the current handler; the lines and the earlier handler are static, so two live
    // instances would share them.
    LifecycleLines()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("ovento.lifecycle.debug=true"));
        s_lines.clear();
        s_previous = qInstallMessageHandler(&LifecycleLines::Catch);
    }
    ~LifecycleLines()
    {
        // Puts back the earlier handler and clears the filter rules, so later tests log as before.
        qInstallMessageHandler(s_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    QStringList Lines() const { return s_lines; }

private:
    // A Qt message handler must be a plain function, hence the static members; lifecycle lines are
    // kept and any other message goes to the earlier handler, if there was one.
    static void Catch(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (context.category && std::strcmp(context.category, "ovento.lifecycle") == 0)
            s_lines.append(text);
        else if (s_previous)
            s_previous(type, context, text);
    }
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace

// Tray notification arguments as the tests send them: the icon id in WPARAM and the mouse event in
// LPARAM.
constexpr WPARAM kTrayIcon = 1;
constexpr LPARAM kLeftButtonUp = 514;
constexpr LPARAM kRightButtonUp = 517;

// The position the window saved at its end; empty when it saved none.
std::vector<int> SavedPosition()
{
    CGeneralProfile settings;
    settings.Load();
    // A fresh profile object reads the file the window wrote at its end, and ParsePosition turns
    // the stored string into its numbers.
    return CGeneralProfile::ParsePosition(settings.m_strPosition);
}

using MainWindow = test::AudioPortsTest;

TEST_F(MainWindow, CreatesAndDestroysThePartsInTheirOrder)
{
    test::TempHome home;
    LifecycleLines lines;
    {
        // The block ends the window's life before the lines are compared, so steps run by its
        // destruction are caught too.
        CKelvaroDlg dialog;
        dialog.OnInitDialog();
        dialog.show(); // the history is read after the first paint
        // Filling the history is the last start-up step and follows a paint, so it is waited for
        // before the window is ended.
        ASSERT_TRUE(
            test::WaitUntil([&] { return lines.Lines().contains("init: history filled"); }));
        dialog.DestroyWindow();
    }
    // The list is compared whole, so any step added, dropped or reordered fails the test; on
    // shutdown the settings are saved right after the tray icon goes, before the call sources,
    // audio server and stores are torn down.
    const QStringList expected = {
        "init: folders",           "init: tray icon and window icon",
        "init: meters and labels", "init: record store",
        "init: history window",    "init: skin",
        "init: settings",          "init: audio server",
        "init: skype client",      "init: call table",
        "init: active recording",  "init: partner map",
        "init: call sources",      "init: window position",
        "init: update check",      "init: history filled",
        "destroy: tray icon",      "destroy: settings saved",
        "destroy: call sources",   "destroy: audio server",
        "destroy: skype client",   "destroy: active recording",
        "destroy: record store",   "destroy: history window",
        "destroy: settings",
    };
    EXPECT_EQ(lines.Lines(), expected);
}

// A long history must not hold up the window: it is read once the window has been painted,
// or at once when the history is asked for first.
TEST_F(MainWindow, FillsTheHistoryAfterTheFirstPaintOrWhenItIsAskedFor)
{
    // One pass lets the first paint start the read; the other asks for the history before any
    // paint.
    for (const bool askFirst : {false, true}) {
        test::TempHome home;
        QFile file(home.dataHome() + "/Ovento/record.xml");
        ASSERT_TRUE(QDir().mkpath(home.dataHome() + "/Ovento"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Three records are written; two of them must count as new, as checked below.
        file.write(test::MakeRecordFile(3));
        file.close();
        CKelvaroDlg dialog;
        dialog.OnInitDialog();
        // Straight after OnInitDialog nothing has been read, since the window has not been
        // painted.
        EXPECT_EQ(dialog.History()->GetTotalCount(), 0);
        if (askFirst) {
            // Asking for the history before any paint reads it there and then, so the count is 3
            // with no wait.
            SendMessage(&dialog, WM_COMMAND, CKelvaroDlg::IDC_HISTORY, 0);
            EXPECT_EQ(dialog.History()->GetTotalCount(), 3);
            EXPECT_TRUE(dialog.History()->isVisible());
            SendMessage(&dialog, WM_COMMAND, CKelvaroDlg::IDC_HISTORY, 0);
            EXPECT_FALSE(dialog.History()->isVisible()) << "the button hides it again";
        } else {
            dialog.show();
            EXPECT_TRUE(test::WaitUntil([&] { return dialog.History()->GetTotalCount() == 3; }));
            // The paint fills the history but leaves its window hidden.
            EXPECT_FALSE(dialog.History()->isVisible());
        }
        EXPECT_EQ(dialog.History()->GetNewCount(), 2);
        dialog.DestroyWindow();
    }
}

// The user hears once of a history set aside at the start, and once of changes that cannot be
// saved for a while (not at every retry); the window keeps its rows meanwhile.
TEST_F(MainWindow, TellsOnceOfAHistorySetAsideAndOfChangesThatCannotBeSavedYet)
{
    test::TempHome home;
    const QString path = home.dataHome() + "/Ovento/record.xml";
    ASSERT_TRUE(QDir().mkpath(home.dataHome() + "/Ovento"));
    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // A cut-off XML file the store cannot read: at start it is set aside, and the single message
    // names the path it was moved to.
    damaged.write("<tabra><list><rec1><name>a</name>");
    damaged.close();
    QStringList texts;
    SetMessageBoxHandler([&](const QString& text, const QString&) { texts << text; });
    CKelvaroDlg dialog;
    dialog.OnInitDialog();
    SendMessage(&dialog, WM_COMMAND, CKelvaroDlg::IDC_HISTORY, 0);
    CRecordStore* store = CRecordStore::GetInstance();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_FALSE(store->SetAsidePath().isEmpty());
    EXPECT_TRUE(texts[0].contains(store->SetAsidePath())) << texts[0].toStdString();

    // A folder at the file's path makes every save fail, so both changes stay pending.
    ASSERT_TRUE(QDir().mkpath(path)); // a folder where the file was
    RecordInfo first{1, true, 5, "a", "1", "/a.mp3", ""};
    RecordInfo second{1, true, 5, "b", "2", "/b.mp3", ""};
    // The first failed save adds one message and the second adds none, so texts goes from 1 to 2,
    // not 3.
    EXPECT_EQ(store->AddRecord(first).Get(), CRecordStore::ChangeResult::Pending);
    EXPECT_EQ(store->AddRecord(second).Get(), CRecordStore::ChangeResult::Pending);
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[1].contains(path)) << texts[1].toStdString();
    // With the folder gone a retry succeeds: the pending changes clear, the file is written and no
    // further message is shown.
    ASSERT_TRUE(QDir().rmdir(path));
    EXPECT_TRUE(test::WaitUntil([&] { return !store->HasPendingChanges(); }));
    EXPECT_EQ(texts.size(), 2);
    EXPECT_TRUE(QFileInfo(path).isFile());
    test::PassOverMessageBoxes();
    dialog.DestroyWindow();
}

TEST_F(MainWindow, StartsWithTheRecordingButtonsDisabledAndTheWaitingTexts)
{
    test::TempHome home;
    CKelvaroDlg dialog;
    dialog.OnInitDialog();
    // No call is known at start, so all three buttons start disabled, and the unused one is hidden
    // as well.
    EXPECT_FALSE(dialog.GetDlgItem(CKelvaroDlg::IDC_RECORD)->isEnabled());
    EXPECT_FALSE(dialog.GetDlgItem(CKelvaroDlg::IDC_PAUSE)->isEnabled());
    EXPECT_FALSE(dialog.GetDlgItem(CKelvaroDlg::IDC_UNUSED_BUTTON)->isEnabled());
    EXPECT_TRUE(dialog.GetDlgItem(CKelvaroDlg::IDC_UNUSED_BUTTON)->isHidden());
    EXPECT_EQ(dialog.GetDlgItem(CKelvaroDlg::IDC_RECORD)->toolTip(), "Start Recording");
    EXPECT_EQ(dialog.GetDlgItem(CKelvaroDlg::IDC_PAUSE)->toolTip(), "Pause Recording");
    EXPECT_EQ(dialog.GetDlgItem(CKelvaroDlg::IDC_HISTORY)->toolTip(), "History");
    EXPECT_EQ(qobject_cast<QLabel*>(dialog.GetDlgItem(CKelvaroDlg::IDC_USER_LABEL))->text(),
              "Searching for Skype");
    EXPECT_EQ(qobject_cast<QLabel*>(dialog.GetDlgItem(CKelvaroDlg::IDC_STATUS_LABEL))->text(),
              "Waiting to access Skype ...");
    // Start-up creates both program folders under the temporary home.
    EXPECT_TRUE(QDir(home.documents() + "/Ovento").exists());
    EXPECT_TRUE(QDir(home.dataHome() + "/Ovento").exists());
    dialog.DestroyWindow();
}

// One case of the run-ending test: how to send the key or command, and whether it should end
// DoModal with Rejected.
struct KeyOrCommand
{
    const char* name;
    std::function<void(CKelvaroDlg&)> send;
    bool endsTheRun;
};

// Closing the window and Exit end the window's run; hiding the window first does not, and a
// stray Enter or Escape must not end a recorder.
TEST_F(MainWindow, CloseAndExitEndTheRunWhileHidingEnterAndEscapeDoNot)
{
    const KeyOrCommand cases[] = {
        {"Enter", [](CKelvaroDlg& d) { QTest::keyClick(&d, Qt::Key_Return); }, false},
        {"Escape", [](CKelvaroDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, false},
        {"close", [](CKelvaroDlg& d) { d.close(); }, true},
        {"Exit", [](CKelvaroDlg& d) { SendMessage(&d, WM_COMMAND, CKelvaroDlg::ID_TRAY_EXIT, 0); },
         true},
    };
    for (const KeyOrCommand& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        CKelvaroDlg dialog;
        bool ranOnAfterHide = false;
        bool ranOnAfterIt = false;
        // The steps run from timers inside DoModal's loop: hide, restore from the tray 100 ms
        // later, send the case, and 300 ms after that end the run with Accepted if it is still
        // going.
        QTimer::singleShot(0, &dialog, [&] {
            SendMessage(&dialog, WM_COMMAND, CKelvaroDlg::IDC_HIDE, 0);
            QTimer::singleShot(100, &dialog, [&] {
                ranOnAfterHide = true;
                // Without a tray to come back from, hiding minimises instead.
                EXPECT_TRUE(dialog.isHidden() || dialog.isMinimized());
                // A left-button-up on the tray icon brings the window back, as a user would.
                SendMessage(&dialog, WM_TRAY_NOTIFY, kTrayIcon, kLeftButtonUp);
                ASSERT_TRUE(dialog.isVisible()) << "back from the tray";
                c.send(dialog);
                QTimer::singleShot(300, &dialog, [&] {
                    ranOnAfterIt = true;
                    dialog.done(QDialog::Accepted);
                });
            });
        });
        // A case that ends the run makes DoModal return Rejected before its 300 ms timer can fire,
        // so ranOnAfterIt stays false; after Enter and Escape the run ends only through
        // done(Accepted).
        EXPECT_EQ(dialog.DoModal(), c.endsTheRun ? QDialog::Rejected : QDialog::Accepted);
        EXPECT_TRUE(ranOnAfterHide) << "hiding the window ended the run";
        EXPECT_EQ(ranOnAfterIt, !c.endsTheRun);
        dialog.DestroyWindow();
    }
}

TEST_F(MainWindow, AnEndAskedForDuringStartUpEndsTheRunBeforeItStarts)
{
    test::TempHome home;
    // Another program on the microphone port makes the start-up show its port message; the
    // user (here: a signal) ends the program while that message is up.
    test::PortSquatter squatter(CAudioServer::kMySidePort);
    ASSERT_TRUE(squatter.IsListening());

    CKelvaroDlg dialog;
    int boxes = 0;
    SetMessageBoxHandler([&](const QString&, const QString&) {
        ++boxes;
        // The quit is sent from inside the first message box; boxes must stay at 1, so start-up
        // shows no further message after it.
        SendMessage(&dialog, WM_QUIT, 0, 0);
    });
    EXPECT_EQ(dialog.DoModal(), QDialog::Rejected) << "returns instead of waiting for the user";
    EXPECT_EQ(boxes, 1);
    test::PassOverMessageBoxes();
    dialog.DestroyWindow();
}

// A termination signal (a logout) while a modal loop is up ends that loop and then the program,
// as Exit does. Each row opens one of the window's modal loops for real.
struct ModalPath
{
    const char* name;
    std::function<void(CKelvaroDlg&)> open; // returns when its loop ends
};

// Each open blocks in a nested loop of its own: a message box, a plain dialog, the About box, the
// tray menu and the window's context menu.
const ModalPath kModalPaths[] = {
    {"MessageBox",
     [](CKelvaroDlg& d) {
         MessageBox(&d, QStringLiteral("text"), QStringLiteral("title"));
     }},
    {"Dialog",
     [](CKelvaroDlg& d) {
         QDialog options(&d);
         options.exec();
     }},
    {"AboutBox",
     [](CKelvaroDlg& d) {
         SendMessage(&d, WM_SYSCOMMAND, CKelvaroDlg::IDM_ABOUTBOX, 0);
     }},
    {"TrayMenu",
     [](CKelvaroDlg& d) {
         SendMessage(&d, WM_TRAY_NOTIFY, kTrayIcon, kRightButtonUp);
     }},
    {"RightClickMenu",
     [](CKelvaroDlg& d) {
         QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5),
                                 d.mapToGlobal(QPoint(5, 5)));
         QApplication::sendEvent(&d, &click);
     }},
};

// Lets GoogleTest print a row by its name.
void PrintTo(const ModalPath& path, std::ostream* os)
{
    *os << path.name;
}

class MainWindowTermination : public test::AudioPortsTest,
                              public ::testing::WithParamInterface<ModalPath>
{};

TEST_P(MainWindowTermination, ASignalEndsTheOpenModalLoopAndTheProgram)
{
    test::TempHome home;
    // An empty handler lets the real message box come up with its own event loop.
    SetMessageBoxHandler({});
    // Signal catching is set up before the window exists; EndOnSignal then links a caught signal
    // to this dialog.
    TerminationSignals::Catch();
    CKelvaroDlg dialog;
    TerminationSignals::EndOnSignal(&dialog, &dialog);
    bool signalled = false;
    bool endedByWatchdog = false;
    // The modal path is opened from within DoModal's loop, once that loop is running.
    QTimer::singleShot(0, &dialog, [&] { GetParam().open(dialog); });
    QTimer signalWhenUp;
    // Every 10 ms, once a modal or popup widget is active, SIGTERM is raised in this process; the
    // signalled flag makes it happen only once.
    QObject::connect(&signalWhenUp, &QTimer::timeout, [&] {
        if (!signalled &&
            (QApplication::activeModalWidget() || QApplication::activePopupWidget())) {
            signalled = true;
            ::raise(SIGTERM);
        }
    });
    signalWhenUp.start(10);
    // After 10 s the watchdog closes any dialog or menu still open and ends the run with Accepted,
    // so a signal that ended nothing fails the checks instead of hanging the test.
    QTimer::singleShot(10000, &dialog, [&] {
        endedByWatchdog = true;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget != &dialog &&
                (qobject_cast<QDialog*>(widget) || qobject_cast<QMenu*>(widget)))
                widget->close();
        dialog.done(QDialog::Accepted);
    });
    EXPECT_EQ(dialog.DoModal(), QDialog::Rejected);
    EXPECT_TRUE(signalled) << "the modal loop was up";
    EXPECT_FALSE(endedByWatchdog) << "the signal ended the loop and the run";
    dialog.DestroyWindow();
    test::PassOverMessageBoxes();
    // Four saved numbers show that the signal saved the settings, as Exit does.
    EXPECT_EQ(SavedPosition().size(), 4u) << "settings saved as at Exit";
}

// The fourth argument names each instance after its row, such as
// Loops/MainWindowTermination.ASignalEndsTheOpenModalLoopAndTheProgram/TrayMenu.
INSTANTIATE_TEST_SUITE_P(Loops, MainWindowTermination, ::testing::ValuesIn(kModalPaths),
                         [](const auto& info) { return std::string(info.param.name); });
