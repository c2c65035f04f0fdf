/*
 * Google Test cases that drive the history window (CDlgRecHistory) against a CRecordStore
 * singleton whose file sits in a temporary home. Each test first fills the store with records,
 * then builds the window with OpenWindow. It then drives the window through its slots, direct or
 * posted window messages, keys, mouse clicks and accessibility interfaces. Helpers find a record's
 * row in the model by time and name, play and pause a selection, and answer message boxes from
 * timers that fire inside the box's own event loop. Results are read from the window's counts and
 * play state, the model's rows, the raw bytes of record.xml, the trash folders and calls received
 * over D-Bus.
 */
#include "history/CDlgRecHistory.h"
#include "history/CHistoryModel.h"
#include "history/CRecordStore.h"
#include "history/CTreeCtrlBT.h"
#include "platform/MessageBox.h"
#include "tests/history/FileSizeLimit.h"
#include "tests/history/Mp3Maker.h"
#include "tests/support/EventLoop.h"
#include "tests/support/MessageBoxes.h"
#include "tests/support/ReaderTree.h"
#include "tests/support/TempHome.h"
#include "tests/support/TrashHome.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace ovento {
namespace {

using namespace std::chrono_literals;

// Registered at static initialisation so the environment wraps every test in the program; the
// returned pointer is kept only so the call has somewhere to go.
[[maybe_unused]] const auto* const kTrashHome =
    ::testing::AddGlobalTestEnvironment(new test::TrashHomeEnvironment);

// Each test gets a fresh temporary home, a store opened on record.xml in its data folder, a spare
// main window and at most one history window held by a unique_ptr.
class HistoryWindowTest : public ::testing::Test
{
protected:
    // The Ovento folder is created before the store opens its file there, and the path is kept so
    // tests can read the raw bytes and reopen the store later.
    void SetUp() override
    {
        QDir().mkpath(home.dataHome() + QStringLiteral("/Ovento"));
        storePath = home.dataHome() + QStringLiteral("/Ovento/record.xml");
        CRecordStore::GetInstance()->Open(storePath);
    }

    // The window is reset before the store singleton is destroyed, so it never outlives the store
    // it was filled from; destroying the instance lets the next test's GetInstance start on its
    // own file.
    void TearDown() override
    {
        window.reset();
        CRecordStore::DestroyInstance();
    }

    // Builds the window as start-up does: it passes the optional parent and a 20 ms duration, adds
    // one row per index that ReadRecord succeeds on, and skips any index that fails.
    void OpenWindow(QWidget* mainWindow = nullptr)
    {
        window = std::make_unique<CDlgRecHistory>(mainWindow, 20ms);
        for (int i = 0; i < CRecordStore::GetInstance()->GetCount(); ++i) {
            RecordInfo info;
            if (CRecordStore::GetInstance()->ReadRecord(i, info))
                window->AddRecordToTree(info);
        }
        // As at start-up: the store loads the file again for each change the window makes.
        CRecordStore::GetInstance()->ReleaseDocument();
        // Counts are refreshed only after every row is in the tree, so GetTotalCount and
        // GetNewCount can be checked right after OpenWindow returns.
        window->UpdateCounts();
    }

    // A record of a real MP3 in the documents folder, stored and shown.
    RecordInfo AddRecording(const QString& name, std::int64_t start, int ms = 600)
    {
        RecordInfo info;
        info.nType = 1;
        info.strName = name;
        info.strTime = QString::number(start);
        // The file name joins the name and start time, so "alice" at 1700000000 gives
        // documents/alice_1700000000.mp3; the locate test checks a URI built from this form.
        info.strFile = home.documents() + QStringLiteral("/%1_%2.mp3").arg(name).arg(start);
        // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function with
        // a value; a failure is recorded and the record is still returned.
        EXPECT_TRUE(test::MakeMp3(info.strFile, ms));
        EXPECT_TRUE(CRecordStore::GetInstance()->AddRecord(info));
        return info;
    }

    // Searches every group under the summary index and returns the first row whose record matches
    // the time and name (the file is not compared); an invalid index means no such row is shown,
    // which is how the delete tests see a row go.
    QModelIndex RowOf(const RecordInfo& info) const
    {
        const CHistoryModel* model = window->Model();
        for (int group = 0; group < model->GroupCount(); ++group) {
            const QModelIndex parent = model->index(group, 0, model->SummaryIndex());
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex index = model->index(row, 0, parent);
                // Every row under a group is read as a HistoryRecord through its item data.
                const auto* shown =
                    static_cast<const HistoryRecord*>(CHistoryModel::DataOf(index)->pData);
                if (shown->Time() == info.strTime && shown->Name() == info.strName)
                    return index;
            }
        }
        return {};
    }

    // With no matching row, the current index is set to an invalid index.
    void Select(const RecordInfo& info) { window->Tree()->setCurrentIndex(RowOf(info)); }

    // Play on the selected record, which starts once its file has been opened.
    void StartPlaying()
    {
        // Playing begins only once the file has been opened, so the state is polled instead of
        // checked straight after OnPlay; callers wrap this in ASSERT_NO_FATAL_FAILURE so a timeout
        // stops them too.
        window->OnPlay();
        ASSERT_TRUE(
            test::WaitUntil([&] { return window->GetPlayState() == CDlgRecHistory::kPlaying; }));
    }

    // A recording of that length, shown, selected, played and paused at once.
    void ShowPausedRecording(int ms)
    {
        const RecordInfo info =
            AddRecording(QStringLiteral("alice"), QDateTime::currentSecsSinceEpoch(), ms);
        OpenWindow();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        Select(info);
        ASSERT_NO_FATAL_FAILURE(StartPlaying());
        // A second OnPlay on the record that is playing pauses it; ASSERT_EQ stops the helper if
        // it does not.
        window->OnPlay();
        ASSERT_EQ(window->GetPlayState(), CDlgRecHistory::kPaused);
    }

    // A stored record of the file, shown and selected.
    RecordInfo ShowRecordOf(const QString& file)
    {
        // No type is set and the time is ten seconds back; the file may be anything at all, such
        // as a missing path, a folder or a FIFO.
        RecordInfo info;
        info.strName = QStringLiteral("carol");
        info.strTime = QString::number(QDateTime::currentSecsSinceEpoch() - 10);
        info.strFile = file;
        EXPECT_TRUE(CRecordStore::GetInstance()->AddRecord(info));
        OpenWindow();
        Select(info);
        return info;
    }

    QAbstractButton* Button(int id) const
    {
        // Returns null when the control behind the id is not a button.
        return qobject_cast<QAbstractButton*>(window->GetDlgItem(id));
    }
    // Returns null when the control behind the id is not a slider.
    QSlider* Slider(int id) const { return qobject_cast<QSlider*>(window->GetDlgItem(id)); }

    // The record's row, its file and the history file are as they were.
    void ExpectKept(const RecordInfo& info, const QByteArray& storedBefore) const
    {
        // The stored bytes must match byte for byte, and the total must still be 1, so this check
        // only fits tests that stored a single record.
        EXPECT_TRUE(RowOf(info).isValid());
        EXPECT_EQ(StoreText(), storedBefore);
        EXPECT_TRUE(QFile::exists(info.strFile));
        EXPECT_EQ(window->GetTotalCount(), 1);
    }

    // Reads the history file as raw bytes; an empty array stands for a file that could not be
    // opened.
    QByteArray StoreText() const
    {
        QFile file(storePath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Declared first so it is destroyed last, after the windows and the store that use its
    // folders.
    test::TempHome home;
    QString storePath;
    QWidget mainWindow; // gone after the window, which it may own
    std::unique_ptr<CDlgRecHistory> window;
};

// An empty store still gives the model one group, with no rows in it; nothing can be played or
// stopped, OpenWindow leaves the window hidden, and the minimum size is fixed at 398 by 162.
TEST_F(HistoryWindowTest, EmptyStoreShowsZeroRecordsAnEmptyTodayAndNothingToPlay)
{
    OpenWindow();
    EXPECT_EQ(window->GetTotalCount(), 0);
    EXPECT_EQ(window->GetNewCount(), 0);
    ASSERT_EQ(window->Model()->GroupCount(), 1);
    const QModelIndex today = window->Model()->index(0, 0, window->Model()->SummaryIndex());
    EXPECT_EQ(window->Model()->rowCount(today), 0);
    EXPECT_FALSE(Button(CDlgRecHistory::IDC_PLAY)->isEnabled());
    EXPECT_FALSE(Button(CDlgRecHistory::IDC_STOP)->isEnabled());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->minimumSize(), QSize(398, 162));
}

// Buttons must carry a tooltip and sliders an accessible name, each checked by id so a failure
// names the control.
TEST_F(HistoryWindowTest, EveryClickableControlCarriesAName)
{
    OpenWindow();
    for (int id : {CDlgRecHistory::IDC_CLOSE, CDlgRecHistory::IDC_PLAY, CDlgRecHistory::IDC_STOP,
                   CDlgRecHistory::IDC_SPEAKER})
        EXPECT_FALSE(Button(id)->toolTip().isEmpty()) << id;
    for (int id : {CDlgRecHistory::IDC_POSITION, CDlgRecHistory::IDC_VOLUME})
        EXPECT_FALSE(Slider(id)->accessibleName().isEmpty()) << id;
}

// Of two new records, alice is played to the end; only her record turns read, both in the model
// and in the file reread from disk.
TEST_F(HistoryWindowTest, PlayingToTheEndMarksTheRecordReadInRowAndFile)
{
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    const RecordInfo heard = AddRecording(QStringLiteral("alice"), now - 100);
    AddRecording(QStringLiteral("bob"), now - 200);
    OpenWindow();
    ASSERT_EQ(window->GetNewCount(), 2);
    Select(heard);
    ASSERT_TRUE(Button(CDlgRecHistory::IDC_PLAY)->isEnabled());

    StartPlaying();
    EXPECT_TRUE(Button(CDlgRecHistory::IDC_STOP)->isEnabled());
    // The position slider counts milliseconds, so the 600 ms default recording gives a maximum
    // above 500.
    EXPECT_GT(Slider(CDlgRecHistory::IDC_POSITION)->maximum(), 500);
    ASSERT_TRUE(
        test::WaitUntil([&] { return window->GetPlayState() == CDlgRecHistory::kStopped; }));

    EXPECT_EQ(Slider(CDlgRecHistory::IDC_POSITION)->value(), 0);
    EXPECT_FALSE(Button(CDlgRecHistory::IDC_STOP)->isEnabled());
    EXPECT_EQ(window->GetNewCount(), 1);
    EXPECT_EQ(window->GetTotalCount(), 2);
    EXPECT_FALSE(
        static_cast<const HistoryRecord*>(CHistoryModel::DataOf(RowOf(heard))->pData)->IsNew());
    // Destroying and reopening the store makes the reads below come from the saved file, not from
    // what the store holds in memory.
    CRecordStore::DestroyInstance();
    CRecordStore::GetInstance()->Open(storePath);
    RecordInfo reread;
    ASSERT_TRUE(CRecordStore::GetInstance()->ReadRecord(0, reread));
    EXPECT_EQ(reread.strName, QStringLiteral("alice"));
    EXPECT_FALSE(reread.bNew);
    // Record 1 is bob, who was not played, so he is still new.
    ASSERT_TRUE(CRecordStore::GetInstance()->ReadRecord(1, reread));
    EXPECT_TRUE(reread.bNew);
}

// What the window's surface holds now, unlike grab(), which paints afresh.
QImage OnScreen(QWidget& window, const QRect& area)
{
    // grabWindow reads the pixels the window already shows, while the area is in logical pixels;
    // with a ratio of 2, the area (10, 20, 100×16) becomes (20, 40, 200×32) in the image.
    const QImage whole = window.screen()->grabWindow(window.winId()).toImage();
    const qreal scale = whole.devicePixelRatio();
    return whole
        .copy(QRect((QPointF(area.topLeft()) * scale).toPoint(),
                    (QSizeF(area.size()) * scale).toSize()))
        .convertToFormat(QImage::Format_RGB32);
}

// The row is captured from the screen before and after playback ends; it must change, and it must
// match a fresh paint, which shows the row was repainted and did not wait for some later update.
TEST_F(HistoryWindowTest, PlayingToTheEndClearsTheRowsNewDotOnScreenAtOnce)
{
    const RecordInfo info =
        AddRecording(QStringLiteral("alice"), QDateTime::currentSecsSinceEpoch() - 100);
    OpenWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    Select(info);
    // Lets the selection's paint reach the screen before the 'before' picture is taken.
    test::SpinFor(50ms);
    // The whole line: the picture with the dot stands left of the item's own rectangle.
    const QRect item = window->Tree()->visualRect(RowOf(info));
    const QRect row =
        QRect(0, item.top(), window->Tree()->viewport()->width(), item.height())
            .translated(window->Tree()->viewport()->mapTo(window.get(), QPoint(0, 0)));
    const QImage before = OnScreen(*window, row);

    ASSERT_NO_FATAL_FAILURE(StartPlaying());
    ASSERT_TRUE(
        test::WaitUntil([&] { return window->GetPlayState() == CDlgRecHistory::kStopped; }));
    // Gives the repaint that follows the stop time to reach the screen before the 'after' picture.
    test::SpinFor(100ms);
    const QImage after = OnScreen(*window, row);
    EXPECT_NE(after, before) << "the new dot is gone from the row";
    EXPECT_EQ(after, window->grab(row).toImage().convertToFormat(QImage::Format_RGB32))
        << "the screen shows what a fresh paint of the row shows";
}

// Three things that cannot be played are tried: a path with nothing there, a folder named like an
// MP3, and 5000 bytes of 'x'. Each must raise exactly one "File not found" box and leave nothing
// loaded, the record still new and its flag still true in the file.
TEST_F(HistoryWindowTest, WhatCannotBePlayedSaysFileNotFoundAndStaysNew)
{
    QDir().mkpath(home.documents() + QStringLiteral("/folder.mp3"));
    QFile junk(home.documents() + QStringLiteral("/junk.mp3"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(5000, 'x'));
    junk.close();
    for (const char* name : {"missing.mp3", "folder.mp3", "junk.mp3"}) {
        SCOPED_TRACE(name);
        std::vector<QString> boxes;
        // Boxes are collected as caption, bar, text, so one comparison checks both.
        SetMessageBoxHandler([&](const QString& text, const QString& caption) {
            boxes.push_back(caption + QLatin1Char('|') + text);
        });
        const RecordInfo info = ShowRecordOf(home.documents() + QLatin1Char('/') + name);
        window->OnPlay();
        EXPECT_TRUE(test::WaitUntil([&] { return !boxes.empty(); }));
        test::PassOverMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0],
                  QStringLiteral("Ovento Recorder|'%1' File not found!").arg(info.strFile));
        EXPECT_EQ(window->GetPlayState(), CDlgRecHistory::kNothingLoaded);
        EXPECT_FALSE(Button(CDlgRecHistory::IDC_STOP)->isEnabled());
        EXPECT_EQ(window->GetNewCount(), 1);
        EXPECT_TRUE(StoreText().contains("<new>true</new>"));
        // The window is reset and the record deleted, so that each pass opens a fresh window
        // holding a single record.
        window.reset();
        ASSERT_TRUE(
            CRecordStore::GetInstance()->DeleteRecord(info.strName, info.strTime, info.strFile));
    }
}

// Opening a FIFO for reading waits until someone writes to it. Should the window ever wait for
// it, a writer lets it go after a while, and the box would then come too late.
TEST_F(HistoryWindowTest, AFifoInTheHistoryDoesNotHoldUpTheWindow)
{
    const QString fifo = home.documents() + QStringLiteral("/waiting.mp3");
    QDir().mkpath(home.documents());
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    std::atomic<bool> boxSeen{false};
    std::atomic<bool> released{false};
    // The writer sleeps in 50 ms steps, up to 200 times (ten seconds), unless the box is seen
    // first. If the box has not been seen by then, it marks the FIFO released and opens it for
    // writing, which lets a reader blocked on opening it go on.
    std::thread writer([&] {
        for (int i = 0; i < 200 && !boxSeen; ++i)
            std::this_thread::sleep_for(50ms);
        if (boxSeen)
            return;
        released = true;
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
        if (fd >= 0)
            ::close(fd);
    });
    SetMessageBoxHandler({}); // the real box, with its own event loop
    const RecordInfo info = ShowRecordOf(fifo);
    QString text;
    // Every 10 ms it looks for a visible modal message box, notes whether the box came before the
    // writer let go, copies its title and text, and accepts it.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        boxSeen = !released;
        text = box->windowTitle() + QLatin1Char('|') + box->text();
        box->accept();
    });
    closer.start(10);
    window->OnPlay();
    const bool shown = test::WaitUntil([&] { return !text.isEmpty(); });
    closer.stop();
    // Set after the wait in any case, so the writer stops sleeping and join returns without
    // waiting out its ten seconds.
    boxSeen = true;
    writer.join();
    test::PassOverMessageBoxes();
    ASSERT_TRUE(shown);
    // Released still false means the box appeared while nobody had written to the FIFO, so opening
    // it did not wait.
    EXPECT_FALSE(released) << "the window waited for the FIFO";
    EXPECT_EQ(text, QStringLiteral("Ovento Recorder|'%1' File not found!").arg(fifo));
    EXPECT_EQ(window->GetPlayState(), CDlgRecHistory::kNothingLoaded);
}

// A 2000 ms recording is paused, the slider is set to 1500 and OnSeek is called, as at the end of
// a drag. The player must sit at 1500 ms and still be paused.
TEST_F(HistoryWindowTest, SeekingWhilePausedMovesThePositionWithoutPlaying)
{
    const RecordInfo info =
        AddRecording(QStringLiteral("alice"), QDateTime::currentSecsSinceEpoch(), 2000);
    OpenWindow();
    Select(info);
    StartPlaying();
    window->OnPlay();
    ASSERT_EQ(window->GetPlayState(), CDlgRecHistory::kPaused);
    Slider(CDlgRecHistory::IDC_POSITION)->setSliderPosition(1500);
    window->OnSeek();
    test::SpinFor(100ms);
    EXPECT_EQ(window->Player().GetPosition(), 1500);
    EXPECT_EQ(window->GetPlayState(), CDlgRecHistory::kPaused);
    EXPECT_FALSE(window->Player().IsPlaying());
}

// What a screen reader meets in the history window: one "Volume", the slider (the speaker
// only marks it); the list under its header's name, each row with its call type; and no
// warnings from the list while it is walked.
TEST_F(HistoryWindowTest, ScreenReadersMeetTheControlsTheNamedHeaderAndTypedRows)
{
    AddRecording(QStringLiteral("alice"), QDateTime::currentSecsSinceEpoch());
    OpenWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->Tree()->expandAll();
    const test::ReaderTree reader(window.get());

    // The speaker icon must not add a second "Volume" beside the slider, and it must not appear in
    // the reader's tree at all.
    const std::vector<const test::ReaderTree::Node*> volume = reader.Named("Volume");
    ASSERT_EQ(volume.size(), 1u);
    EXPECT_EQ(volume[0]->object, Slider(CDlgRecHistory::IDC_VOLUME));
    EXPECT_EQ(reader.Find(window->GetDlgItem(CDlgRecHistory::IDC_SPEAKER)), nullptr);
    // Two nodes carry "Recordings", the list itself and its header.
    EXPECT_EQ(reader.Named("Recordings").size(), 2u) << "the list and its header";
    EXPECT_TRUE(reader.Named("1").empty());
    bool typedRow = false;
    for (const test::ReaderTree::Node& node : reader.Nodes())
        typedRow = typedRow || node.name.startsWith("alice, incoming, ");
    EXPECT_TRUE(typedRow);
    for (const test::ReaderTree::Node& node : reader.Nodes())
        EXPECT_FALSE(node.name.isEmpty()) << "role " << node.role;
    EXPECT_TRUE(reader.Warnings().isEmpty()) << reader.Warnings().join('\n').toStdString();
}

// The keys move the position in steps a listener notices, and a screen reader reads it as time.
TEST_F(HistoryWindowTest, PositionKeysMoveBySecondsAndReadersHearATime)
{
    // A 65 s recording gives times with a minute part, so the readout's "m:ss" form is checked.
    ASSERT_NO_FATAL_FAILURE(ShowPausedRecording(65000));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QSlider* position = Slider(CDlgRecHistory::IDC_POSITION);
    const int length = position->maximum(); // whole frames: a little over the 65 s made
    ASSERT_EQ(length / 1000, 65);
    position->setFocus(Qt::TabFocusReason);
    position->setValue(0);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(position);
    ASSERT_NE(reader, nullptr);

    struct Step
    {
        Qt::Key key;
        int ms;
        const char* heard;
    };
    // The steps show arrows move 5 s and Page keys move 30 s: 0 → 5000 → 35000 → 30000 → 0. End
    // reaches the full length, which is read as 1:05 even though it is a little over 65000 ms, and
    // Home returns to 0.
    const Step steps[] = {
        {Qt::Key_Right, 5000, "0:05 of 1:05"}, {Qt::Key_PageUp, 35000, "0:35 of 1:05"},
        {Qt::Key_Left, 30000, "0:30 of 1:05"}, {Qt::Key_PageDown, 0, "0:00 of 1:05"},
        {Qt::Key_End, length, "1:05 of 1:05"}, {Qt::Key_Home, 0, "0:00 of 1:05"},
    };
    for (const Step& step : steps) {
        QTest::keyClick(position, step.key);
        EXPECT_EQ(position->value(), step.ms) << step.heard;
        // Each key seeks the player at once, not only when the slider is later released.
        EXPECT_EQ(window->Player().GetPosition(), step.ms) << step.heard;
        EXPECT_EQ(reader->text(QAccessible::Value), step.heard);
    }
    EXPECT_EQ(reader->role(), QAccessible::Slider);
    EXPECT_EQ(reader->text(QAccessible::Name), "Position");
    // Setting the value through the accessibility interface must seek the player like a key does.
    reader->valueInterface()->setCurrentValue(20000);
    EXPECT_EQ(window->Player().GetPosition(), 20000) << "a reader's move seeks as a key does";
}

// A click in a groove takes the slider to the click: the position seeks there once the button
// is released, the volume is what the click points at.
TEST_F(HistoryWindowTest, AClickInAGrooveMovesTheSliderToTheClick)
{
    ASSERT_NO_FATAL_FAILURE(ShowPausedRecording(2000));
    const std::int64_t pausedAt = window->Player().GetPosition();

    QSlider* position = Slider(CDlgRecHistory::IDC_POSITION);
    // Three quarters of the width on a slider a little over 2000 ms long points near 1500 ms. The
    // groove's margins and frame rounding are why 150 ms is allowed either way.
    const QPoint threeQuarters(position->width() * 3 / 4, position->height() / 2);
    QTest::mousePress(position, Qt::LeftButton, {}, threeQuarters);
    const int pressedAt = position->sliderPosition();
    EXPECT_NEAR(pressedAt, 1500, 150);
    EXPECT_EQ(window->Player().GetPosition(), pausedAt) << "nothing seeks before the release";
    QTest::mouseRelease(position, Qt::LeftButton, {}, threeQuarters);
    // The seek arrives after the release, so the position is polled until it reaches the pressed
    // value.
    EXPECT_TRUE(test::WaitUntil([&] { return window->Player().GetPosition() == pressedAt; }));

    QSlider* volume = Slider(CDlgRecHistory::IDC_VOLUME);
    struct Click
    {
        double at; // of the width
        int value;
    };
    // Clicks at 30% and 70% of the width land near 3 and 7, within 1. The player's volume is
    // always the slider value times 100, so 7 becomes 700.
    for (const Click click : {Click{0.3, 3}, Click{0.7, 7}}) {
        QTest::mouseClick(volume, Qt::LeftButton, {},
                          QPoint(int(volume->width() * click.at), volume->height() / 2));
        EXPECT_NEAR(volume->value(), click.value, 1) << click.at;
        EXPECT_EQ(window->Player().Volume(), volume->value() * 100);
    }
}

// With only the summary item current, no record is selected, and the box quotes an empty file
// name.
TEST_F(HistoryWindowTest, PlayWithoutARecordSelectedSaysFileNotFoundWithEmptyQuotes)
{
    OpenWindow();
    std::vector<QString> boxes;
    SetMessageBoxHandler([&](const QString& text, const QString&) { boxes.push_back(text); });
    // The summary index is not a record row, so there is nothing to play.
    window->Tree()->setCurrentIndex(window->Model()->SummaryIndex());
    window->OnPlay();
    test::PassOverMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], QStringLiteral("'' File not found!"));
    EXPECT_EQ(window->GetPlayState(), CDlgRecHistory::kNothingLoaded);
}

// A record is paused, then the first group is selected. Play must be disabled, because a group has
// nothing to resume or start.
TEST_F(HistoryWindowTest, SelectingAGroupDisablesPlayEvenWhilePaused)
{
    const RecordInfo info =
        AddRecording(QStringLiteral("alice"), QDateTime::currentSecsSinceEpoch(), 2000);
    OpenWindow();
    Select(info);
    StartPlaying();
    window->OnPlay();
    const QModelIndex today = window->Model()->index(0, 0, window->Model()->SummaryIndex());
    window->Tree()->setCurrentIndex(today);
    EXPECT_FALSE(Button(CDlgRecHistory::IDC_PLAY)->isEnabled());
}

// Answers the next message box with the given button once its own event loop runs, after
// showing it to the check.
void AnswerBox(QMessageBox::StandardButton answer, const std::function<void(QMessageBox&)>& check)
{
    // A zero-delay timer fires on the next pass of whichever event loop is running, including the
    // loop a modal box runs. The check sees the box while it is still open, then the button is
    // clicked.
    QTimer::singleShot(0, [answer, check] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box->isVisible()) {
                check(*box);
                box->button(answer)->click();
                return;
            }
        }
        // When no box is visible yet, the same answer is queued again for the next pass, so it
        // keeps trying until a box appears.
        AnswerBox(answer, check); // not shown yet
    });
}

// Answers the next question box with the given button once its own event loop runs.
void AnswerQuestion(QMessageBox::StandardButton answer, bool* asked)
{
    // Asked is set true only when the text, the title and the question icon all match.
    AnswerBox(answer, [asked](QMessageBox& box) {
        *asked =
            box.text() == QStringLiteral("Are you sure you want to delete the selected item?") &&
            box.windowTitle() == QStringLiteral("Ovento Recorder") &&
            box.icon() == QMessageBox::Question;
    });
}

// Asks the window to delete the record's row and answers its question; whether it asked.
bool DeleteRow(CDlgRecHistory& window, const QModelIndex& row, QMessageBox::StandardButton answer)
{
    // The answer is queued before the call, because the window raises its question inside
    // WindowProc and the timer is what answers it there.
    bool asked = false;
    AnswerQuestion(answer, &asked);
    // The row's item data travels as the message parameter, the same way the tree's delete icon
    // sends it.
    window.WindowProc(WM_HISTORY_DELETE, 0, reinterpret_cast<LPARAM>(CHistoryModel::DataOf(row)));
    return asked;
}

TEST_F(HistoryWindowTest, DeleteYesRemovesRowRecordAndFileToTheTrash)
{
    // Thirty days back lands the record outside the first group, giving the model two groups.
    const std::int64_t old = QDateTime::currentSecsSinceEpoch() - 30 * 86400;
    const RecordInfo info = AddRecording(QStringLiteral("alice"), old);
    OpenWindow();
    ASSERT_EQ(window->Model()->GroupCount(), 2);
    const TreeItemData* data = CHistoryModel::DataOf(RowOf(info));

    bool asked = false;
    AnswerQuestion(QMessageBox::Yes, &asked);
    window->WindowProc(WM_HISTORY_DELETE, 0, reinterpret_cast<LPARAM>(data));

    EXPECT_TRUE(asked);
    // The file is moved on a thread of its own; the row goes once it is in the trash.
    EXPECT_TRUE(RowOf(info).isValid()) << "the window waited for the move";
    ASSERT_TRUE(test::WaitUntil([&] { return !RowOf(info).isValid(); }));
    // Removing the group's last row leaves the group itself in the model.
    EXPECT_EQ(window->Model()->GroupCount(), 2); // the emptied group stays
    EXPECT_EQ(window->GetTotalCount(), 0);
    EXPECT_EQ(window->GetNewCount(), 0);
    EXPECT_FALSE(StoreText().contains("alice"));
    EXPECT_FALSE(QFile::exists(info.strFile));
    // The trash keeps the moved file under files/ and a note under info/ whose Path= line holds
    // the original path, percent-encoded with '/' kept as is.
    const QString trashed =
        test::PinTrashHome() + QStringLiteral("/files/") + QFileInfo(info.strFile).fileName();
    EXPECT_TRUE(QFile::exists(trashed));
    QFile trashInfo(test::PinTrashHome() + QStringLiteral("/info/") +
                    QFileInfo(info.strFile).fileName() + QStringLiteral(".trashinfo"));
    ASSERT_TRUE(trashInfo.open(QIODevice::ReadOnly));
    EXPECT_TRUE(trashInfo.readAll().contains("Path=" + QUrl::toPercentEncoding(info.strFile, "/")));
}

TEST_F(HistoryWindowTest, AFileThatCannotBeTrashedKeepsItsRowAndRecordAndIsNamed)
{
    const RecordInfo info =
        AddRecording(QStringLiteral("alice"), QDateTime::currentSecsSinceEpoch());
    OpenWindow();
    const QByteArray before = StoreText();
    std::vector<QString> boxes;
    {
        // Trashing fails only while this object lives; the box is passed over inside the scope so
        // it has been shown before the block is lifted.
        const test::BlockedTrash blocked;
        SetMessageBoxHandler([&](const QString& text, const QString&) { boxes.push_back(text); });
        EXPECT_TRUE(DeleteRow(*window, RowOf(info), QMessageBox::Yes));
        EXPECT_TRUE(test::WaitUntil([&] { return !boxes.empty(); }));
        test::PassOverMessageBoxes();
    }
    ASSERT_EQ(boxes.size(), 1u);
    // The box starts with the quoted path of the file that could not be moved.
    EXPECT_TRUE(boxes[0].startsWith(QLatin1Char('\'') + info.strFile + QLatin1Char('\'')))
        << boxes[0].toStdString();
    ExpectKept(info, before);
}

// When the file is already gone before the delete, nothing is left to trash, but the row and
// record must still go.
TEST_F(HistoryWindowTest, ARecordWhoseFileIsAlreadyGoneIsDeleted)
{
    const RecordInfo info =
        AddRecording(QStringLiteral("alice"), QDateTime::currentSecsSinceEpoch());
    ASSERT_TRUE(QFile::remove(info.strFile));
    OpenWindow();
    EXPECT_TRUE(DeleteRow(*window, RowOf(info), QMessageBox::Yes));
    EXPECT_TRUE(test::WaitUntil([&] { return !RowOf(info).isValid(); }));
    EXPECT_FALSE(StoreText().contains("alice"));
}

// Answering No must leave the row, the stored bytes, the file and the count as they were.
TEST_F(HistoryWindowTest, DeleteNoChangesNothing)
{
    const RecordInfo info =
        AddRecording(QStringLiteral("alice"), QDateTime::currentSecsSinceEpoch());
    OpenWindow();
    const QByteArray before = StoreText();
    EXPECT_TRUE(DeleteRow(*window, RowOf(info), QMessageBox::No));
    ExpectKept(info, before);
}

// The record is removed from the store behind the window's back. The window still asks, then keeps
// the row, the file and its count of 1.
TEST_F(HistoryWindowTest, DeletingARecordGoneFromTheStoreAsksThenChangesNothing)
{
    const RecordInfo info =
        AddRecording(QStringLiteral("alice"), QDateTime::currentSecsSinceEpoch());
    OpenWindow();
    ASSERT_TRUE(
        CRecordStore::GetInstance()->DeleteRecord(info.strName, info.strTime, info.strFile));
    EXPECT_TRUE(DeleteRow(*window, RowOf(info), QMessageBox::Yes));
    EXPECT_TRUE(RowOf(info).isValid());
    EXPECT_TRUE(QFile::exists(info.strFile));
    EXPECT_EQ(window->GetTotalCount(), 1);
}

// A delete whose save fails is kept by the store for its next save, so it is done for the user
// as well: row, file and, with the next save, the record all go.
TEST_F(HistoryWindowTest, DeleteWhoseSaveFailsIsCarriedThroughWithTheNextSave)
{
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    const RecordInfo info = AddRecording(QStringLiteral("alice"), now);
    // Enough other records that the history outgrows the size limit below, while the trash's
    // note on the moved file stays within it.
    for (int i = 0; i < 10; ++i) {
        // These records have no files. They only enlarge the history, so saving it breaks the 1 KB
        // limit below.
        RecordInfo other;
        other.strName = QStringLiteral("partner%1").arg(i);
        other.strTime = QString::number(now - 1000 - i);
        ASSERT_TRUE(CRecordStore::GetInstance()->AddRecord(other));
    }
    OpenWindow();
    bool asked = false;
    AnswerQuestion(QMessageBox::Yes, &asked);
    {
        // The limit holds only inside this block, so the save made for the delete fails while the
        // trash's note still fits.
        const test::FileSizeLimit limit(1024);
        window->WindowProc(WM_HISTORY_DELETE, 0,
                           reinterpret_cast<LPARAM>(CHistoryModel::DataOf(RowOf(info))));
        EXPECT_TRUE(test::WaitUntil([&] { return !RowOf(info).isValid(); }));
    }
    EXPECT_TRUE(asked);
    EXPECT_TRUE(StoreText().contains("alice")) << "the save failed";
    EXPECT_FALSE(QFile::exists(info.strFile));
    // The count drops from 11 to 10 even though the file still lists alice.
    EXPECT_EQ(window->GetTotalCount(), 10);
    // Adding bob causes the next save, which also carries out the pending delete, so alice leaves
    // the file.
    AddRecording(QStringLiteral("bob"), now + 1);
    EXPECT_FALSE(StoreText().contains("alice"));
}

// A delete made while record.xml cannot be read (here a folder stands in its place) is done
// for the user: the file goes to the trash, the row goes, and the removal waits in the store
// until the file reads again, when it is written without touching the other records.
TEST_F(HistoryWindowTest, DeleteWhileTheHistoryCannotBeReadIsWrittenOnceItReadsAgain)
{
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    const RecordInfo alice = AddRecording(QStringLiteral("alice"), now);
    const RecordInfo bob = AddRecording(QStringLiteral("bob"), now - 60);
    OpenWindow();
    const QString away = storePath + ".away";
    ASSERT_TRUE(QFile::rename(storePath, away));
    // A folder put at the store's path makes the history unreadable without removing it.
    ASSERT_TRUE(QDir().mkpath(storePath));
    bool asked = false;
    AnswerQuestion(QMessageBox::Yes, &asked);
    window->WindowProc(WM_HISTORY_DELETE, 0,
                       reinterpret_cast<LPARAM>(CHistoryModel::DataOf(RowOf(alice))));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(test::WaitUntil([&] { return !RowOf(alice).isValid(); }));
    EXPECT_FALSE(QFile::exists(alice.strFile));
    EXPECT_TRUE(CRecordStore::GetInstance()->HasPendingChanges());
    EXPECT_TRUE(QFileInfo(storePath).isDir()) << "the unreadable history is left alone";

    ASSERT_TRUE(QDir().rmdir(storePath));
    ASSERT_TRUE(QFile::rename(away, storePath));
    // Once the file is back in place, the pending removal is written; bob's record shows that only
    // alice was removed.
    EXPECT_TRUE(CRecordStore::GetInstance()->WritePendingChanges());
    EXPECT_FALSE(StoreText().contains("alice"));
    EXPECT_TRUE(StoreText().contains("bob"));
}

// Two clicks on the icon post two messages for one row: the second must find the row gone,
// not read the freed row.
TEST_F(HistoryWindowTest, ASecondDeleteForTheSameRowIsIgnoredOnceTheRowIsGone)
{
    const RecordInfo info =
        AddRecording(QStringLiteral("alice"), QDateTime::currentSecsSinceEpoch());
    AddRecording(QStringLiteral("bob"), QDateTime::currentSecsSinceEpoch() - 50);
    OpenWindow();
    // Both messages carry the same item data and are queued before either runs. The question is
    // answered once, for the first message.
    const auto data = reinterpret_cast<LPARAM>(CHistoryModel::DataOf(RowOf(info)));
    PostMessage(window.get(), WM_HISTORY_DELETE, 0, data);
    PostMessage(window.get(), WM_HISTORY_DELETE, 0, data);
    bool asked = false;
    AnswerQuestion(QMessageBox::Yes, &asked);
    ASSERT_TRUE(test::WaitUntil([&] { return !RowOf(info).isValid(); }));
    // Gives the second message time to run after the row has gone.
    test::SpinFor(100ms);
    // Only bob is left, and no box is still open, so the second message asked nothing.
    EXPECT_EQ(window->GetTotalCount(), 1);
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QMessageBox*>(widget) && widget->isVisible());
}

// Enter on a record (the tree asks with WM_HISTORY_PLAY) goes the play button's way: the record
// loaded pauses and resumes, another one replaces it.
TEST_F(HistoryWindowTest, PlayAskedForARecordPlaysItPausesItOrSwitchesToIt)
{
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    const RecordInfo alice = AddRecording(QStringLiteral("alice"), now - 100, 3000);
    const RecordInfo bob = AddRecording(QStringLiteral("bob"), now - 200, 3000);
    OpenWindow();
    // Each call sends the row's item data the way the tree sends it on Enter.
    const auto play = [&](const RecordInfo& info) {
        window->WindowProc(WM_HISTORY_PLAY, 0,
                           reinterpret_cast<LPARAM>(CHistoryModel::DataOf(RowOf(info))));
    };
    const auto playing = [&] {
        return test::WaitUntil([&] { return window->GetPlayState() == CDlgRecHistory::kPlaying; });
    };
    play(alice);
    ASSERT_TRUE(playing());
    EXPECT_EQ(window->Player().File(), alice.strFile);
    play(alice);
    EXPECT_EQ(window->GetPlayState(), CDlgRecHistory::kPaused);
    play(bob);
    ASSERT_TRUE(playing());
    EXPECT_EQ(window->Player().File(), bob.strFile);
    EXPECT_EQ(window->Tree()->currentIndex(), RowOf(bob));
    // A message with no row leaves the playing record playing.
    window->WindowProc(WM_HISTORY_PLAY, 0, 0);
    EXPECT_EQ(window->GetPlayState(), CDlgRecHistory::kPlaying);
}

// From the keyboard alone: the Delete key asks the delete icon's question and takes its path.
TEST_F(HistoryWindowTest, DeleteKeyOnARecordAsksAndDeletesIt)
{
    const RecordInfo info =
        AddRecording(QStringLiteral("alice"), QDateTime::currentSecsSinceEpoch());
    OpenWindow();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Focus goes to the tree before the key is sent, so the tree is the widget that gets the
    // Delete.
    window->Tree()->setFocus(Qt::TabFocusReason);
    Select(info);
    bool asked = false;
    AnswerQuestion(QMessageBox::Yes, &asked);
    QTest::keyClick(window->Tree(), Qt::Key_Delete);
    ASSERT_TRUE(test::WaitUntil([&] { return !RowOf(info).isValid(); }));
    EXPECT_TRUE(asked);
    EXPECT_EQ(window->GetTotalCount(), 0);
    EXPECT_FALSE(StoreText().contains("alice"));
    EXPECT_FALSE(QFile::exists(info.strFile));
}

// Once closed, the delete question and the "not found" box leave the keyboard with the history
// window that asked, not with the main window it is docked under.
TEST_F(HistoryWindowTest, BoxesGiveTheFocusBackToTheHistoryWindow)
{
    const RecordInfo info =
        AddRecording(QStringLiteral("alice"), QDateTime::currentSecsSinceEpoch());
    mainWindow.show();
    OpenWindow(&mainWindow);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Done when no modal box remains and the history window is the active one again, not the main
    // window.
    const auto answered = [&] {
        return test::WaitUntil([&] {
            return QApplication::activeModalWidget() == nullptr &&
                   QApplication::activeWindow() == window.get();
        });
    };

    EXPECT_TRUE(DeleteRow(*window, RowOf(info), QMessageBox::No));
    EXPECT_TRUE(answered()) << "after the delete question";

    // The real box is used, so AnswerBox must find it and press OK.
    SetMessageBoxHandler({});
    bool told = false;
    AnswerBox(QMessageBox::Ok, [&](QMessageBox& box) { told = box.text().contains("not found"); });
    // With only the summary item current, Play raises the "not found" box.
    window->Tree()->setCurrentIndex(window->Model()->SummaryIndex());
    window->OnPlay();
    test::PassOverMessageBoxes();
    EXPECT_TRUE(told);
    EXPECT_TRUE(answered()) << "after the not found box";
}

TEST_F(HistoryWindowTest, TheWindowIsNamedAndTabWalksListPlayerAndClose)
{
    const RecordInfo info =
        AddRecording(QStringLiteral("alice"), QDateTime::currentSecsSinceEpoch(), 2000);
    OpenWindow();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.get())->text(QAccessible::Name),
              QStringLiteral("History"));
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    Select(info);
    // Playing enables Play and Stop, so both are in the tab order.
    StartPlaying(); // play and stop enabled
    window->Tree()->setFocus(Qt::TabFocusReason);
    // From the tree, Tab must visit Play, Stop, Position, Volume and Close, and then come back to
    // the tree.
    const int walk[] = {CDlgRecHistory::IDC_PLAY,     CDlgRecHistory::IDC_STOP,
                        CDlgRecHistory::IDC_POSITION, CDlgRecHistory::IDC_VOLUME,
                        CDlgRecHistory::IDC_CLOSE,    CDlgRecHistory::IDC_TREE};
    for (const int id : walk) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), window->GetDlgItem(id)) << id;
    }
    // The speaker icon is kept out of the tab order.
    EXPECT_FALSE(window->GetDlgItem(CDlgRecHistory::IDC_SPEAKER)->focusPolicy() & Qt::TabFocus);
}

// Stands in for the desktop's file manager on the private bus.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // URIs received by every ShowItems call, in order.
    QStringList shown;

public slots:
    // The second argument is ignored.
    void ShowItems(const QStringList& uris, const QString&) { shown += uris; }
};

class FolderOpener : public QObject
{
    Q_OBJECT
public:
    // URLs that QDesktopServices passed to this handler, in order.
    QList<QUrl> opened;

public slots:
    // Called by QDesktopServices for each file URL it is asked to open while this object is
    // registered as the handler.
    void Open(const QUrl& url) { opened << url; }
};

TEST_F(HistoryWindowTest, LocateAsksTheFileManagerToShowTheFile)
{
    // A named second connection to the session bus, so the fake service can be registered there
    // and removed at the end.
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("file-manager"));
    FakeFileManager manager;
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    FolderOpener opener;
    // Folder openings are caught here, so the test can show that none happened.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "Open");

    // The name holds a non-ASCII letter, two spaces and a percent sign, all of which must reach
    // the file manager percent-encoded.
    const RecordInfo info = AddRecording(QStringLiteral("Zoë  100% sure"), 1700000000);
    OpenWindow();
    window->WindowProc(WM_HISTORY_LOCATE, 0,
                       reinterpret_cast<LPARAM>(CHistoryModel::DataOf(RowOf(info))));
    EXPECT_TRUE(test::WaitUntil([&] { return !manager.shown.isEmpty(); }));
    // Every byte outside the unreserved ASCII set travels percent-encoded, as a URI must.
    const QString uri = QStringLiteral("file://") + QUrl::toPercentEncoding(info.strFile, "/");
    EXPECT_TRUE(uri.contains(QStringLiteral("/Zo%C3%AB%20%20100%25%20sure_1700000000.mp3")));
    EXPECT_EQ(manager.shown, QStringList{uri});
    // Waits long enough for any fallback folder opening to have arrived.
    test::SpinFor(100ms);
    EXPECT_TRUE(opener.opened.isEmpty());

    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
}

TEST_F(HistoryWindowTest, LocateWithoutAFileManagerOpensTheFolder)
{
    // With no fake file manager registered, locating must fall back to opening the recording's
    // folder through the file URL handler.
    FolderOpener opener;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "Open");
    const RecordInfo info =
        AddRecording(QStringLiteral("alice"), QDateTime::currentSecsSinceEpoch());
    OpenWindow();
    window->WindowProc(WM_HISTORY_LOCATE, 0,
                       reinterpret_cast<LPARAM>(CHistoryModel::DataOf(RowOf(info))));
    EXPECT_TRUE(test::WaitUntil([&] { return !opener.opened.isEmpty(); }));
    // The folder opened is the documents folder, where AddRecording puts the file, not the file
    // itself.
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl::fromLocalFile(home.documents())});
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

// Nothing on this machine opens a folder (no file manager on the bus, no program for folders):
// the user is told where the recording is, in a box of its own.
TEST_F(HistoryWindowTest, LocateWithNothingToOpenTheFolderSaysWhereTheRecordingIs)
{
    const RecordInfo info =
        AddRecording(QStringLiteral("alice"), QDateTime::currentSecsSinceEpoch());
    OpenWindow();
    // The real box, with its own event loop, until the test ends.
    SetMessageBoxHandler({});
    // A shared_ptr made from nullptr still runs its deleter when it is destroyed, so boxes are
    // passed over again whenever the test leaves this scope, even through a failed assertion.
    const std::shared_ptr<void> passOverAgain(nullptr, [](void*) { test::PassOverMessageBoxes(); });
    QString told;
    // Looks for a visible message box, keeps its text and clicks OK; if none is shown yet, it
    // tries again 10 ms later.
    std::function<void()> closeBox = [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box->isVisible()) {
                told = box->text();
                box->button(QMessageBox::Ok)->click();
                return;
            }
        }
        QTimer::singleShot(10, closeBox);
    };
    QTimer::singleShot(0, closeBox);
    window->WindowProc(WM_HISTORY_LOCATE, 0,
                       reinterpret_cast<LPARAM>(CHistoryModel::DataOf(RowOf(info))));
    ASSERT_TRUE(test::WaitUntil([&] { return !told.isEmpty(); }));
    EXPECT_TRUE(told.contains(QStringLiteral("Could not open the folder of the recording")))
        << told.toStdString();
    // The box must name the documents folder, so the user knows where the recording is.
    EXPECT_TRUE(told.contains(home.documents())) << told.toStdString();
}

} // namespace
} // namespace ovento

#include "HistoryWindowTest.moc"
