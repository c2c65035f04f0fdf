#include "audio/CAudioServer.h"
#include "history/CDlgRecHistory.h"
#include "platform/MessageBox.h"
#include "tests/app/RecorderFixture.h"
#include "tests/support/DecodedMp3.h"
#include "tests/support/EventLoop.h"
#include "tests/support/MessageBoxes.h"
#include "tools/skype-sim/AudioStreamer.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QSet>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace ovento;
using namespace ovento::test;

namespace {

constexpr int kRecord = CKelvaroDlg::IDC_RECORD;
constexpr int kPause = CKelvaroDlg::IDC_PAUSE;
const double kStrong = 0.5 * AudioStreamer::kDefaultAmplitude;
const double kFaint = 0.05 * AudioStreamer::kDefaultAmplitude;

// One call from ringing to its end. Its partner is known before it goes into conversation;
// it ends talkMs after the recorder first redirected it.
QString OneCall(const QString& id, const QString& type, const QString& partner, int talkMs)
{
    return QStringLiteral("call %1 %2 %3\n"
                          "status %1 RINGING\n"
                          "wait-for-command get call %1 partner_handle\n"
                          "status %1 INPROGRESS\n"
                          "wait-for-command alter call %1\n"
                          "wait %4\n"
                          "status %1 FINISHED\n")
        .arg(id, type, partner)
        .arg(talkMs);
}

QString LocalStamp(qint64 secondsSinceEpoch)
{
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch)
        .toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
}

class RecordingTest : public RecorderFixture
{
protected:
    // The file name's time stamp is taken just before the start time is, so it may lie one
    // second earlier.
    static bool IsNamedAfter(const RecordInfo& entry, const QString& name)
    {
        const qint64 start = entry.strTime.toLongLong();
        const QString fileName = QFileInfo(entry.strFile).fileName();
        return fileName == name + '_' + LocalStamp(start) + ".mp3" ||
               fileName == name + '_' + LocalStamp(start - 1) + ".mp3";
    }
};

TEST_F(RecordingTest, AutomaticRecordingOfBothSidesEndsInOneHistoryEntry)
{
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    Play(OneCall("1001", "incoming", "alice", 2000), {});
    ASSERT_TRUE(WaitForHistory(1));
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(WaitForCommandsDelivered());

    EXPECT_EQ(State(), REC_STATE_STOPPED);
    EXPECT_FALSE(IsEnabled(kRecord)) << "no call left";
    EXPECT_EQ(OutputRedirections("1001"), 2);
    EXPECT_EQ(MicRedirections("1001"), 2);

    const std::vector<RecordInfo> history = History();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(m_dialog->History()->GetTotalCount(), 1) << "the history window shows it at once";
    EXPECT_EQ(m_dialog->History()->GetNewCount(), 1);
    const RecordInfo& entry = history[0];
    EXPECT_EQ(entry.nType, 1);
    EXPECT_TRUE(entry.bNew);
    EXPECT_EQ(entry.strName, "alice");
    EXPECT_EQ(entry.strNote, "");
    const qint64 start = entry.strTime.toLongLong();
    EXPECT_GE(start, before);
    EXPECT_LE(start, after);
    EXPECT_EQ(Mp3Files(), QStringList{entry.strFile});
    EXPECT_EQ(QFileInfo(entry.strFile).absolutePath(), RecordFolder());
    EXPECT_TRUE(IsNamedAfter(entry, "alice")) << entry.strFile.toStdString();

    // The recording runs from the conversation's start to its end, which holds the audio.
    const double streamed = StreamedSeconds("1001");
    EXPECT_GE(streamed, 1.9);
    EXPECT_GE(entry.nDuration, int(streamed - 0.1));
    EXPECT_LE(entry.nDuration, after - start);

    const DecodedMp3 mp3(entry.strFile);
    ExpectWholeFile(mp3);
    ASSERT_EQ(mp3.Channels(), 2);
    ExpectLengthOfStreamedAudio(mp3, "1001", 0.5);
    EXPECT_GT(mp3.ToneAmplitude(0, AudioStreamer::kMySideToneHz), kStrong);
    EXPECT_LT(mp3.ToneAmplitude(0, AudioStreamer::kRemoteSideToneHz), kFaint);
    EXPECT_GT(mp3.ToneAmplitude(1, AudioStreamer::kRemoteSideToneHz), kStrong);
    EXPECT_LT(mp3.ToneAmplitude(1, AudioStreamer::kMySideToneHz), kFaint);
}

// A call that goes straight into conversation is recorded before Skype names its partner and
// direction: the history entry and the file on disk still carry both, and nothing is left
// in the journal.
TEST_F(RecordingTest, ACallThatSkipsRingingIsEnteredUnderItsPartnersName)
{
    Play("call 2101 outgoing bob\n"
         "status 2101 INPROGRESS\n"
         "wait-for-command alter call 2101\n"
         "wait 1000\n"
         "status 2101 FINISHED\n",
         {});
    ASSERT_TRUE(WaitForHistory(1));
    const RecordInfo entry = History().at(0);
    EXPECT_EQ(entry.strName, "bob");
    EXPECT_EQ(entry.nType, 2);
    EXPECT_TRUE(IsNamedAfter(entry, "bob")) << entry.strFile.toStdString();
    EXPECT_EQ(Mp3Files(), QStringList{entry.strFile});
    ExpectWholeFile(DecodedMp3(entry.strFile));
    EXPECT_TRUE(
        WaitUntil([&] { return !QFile::exists(m_home.dataHome() + "/Ovento/recording.journal"); }));
}

// Short calls from one partner in a row: three starts within about a second, so at least two
// share a second and so the name their files would have. Each recording keeps a file of its
// own, whole, and each gets its entry and its row.
TEST_F(RecordingTest, CallsInARowStartingInTheSameSecondEachKeepTheirFileAndEntry)
{
    Play(OneCall("1101", "incoming", "alice", 300) + OneCall("1102", "incoming", "alice", 300) +
             OneCall("1103", "incoming", "alice", 300),
         {});
    ASSERT_TRUE(WaitForHistory(3));
    ASSERT_TRUE(WaitForScenarioDone());
    const std::vector<RecordInfo> history = History();
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(m_dialog->History()->GetTotalCount(), 3);
    QStringList files;
    for (const RecordInfo& entry : history) {
        files.append(entry.strFile);
        const DecodedMp3 mp3(entry.strFile);
        ExpectWholeFile(mp3);
        EXPECT_GT(mp3.ToneAmplitude(1, AudioStreamer::kRemoteSideToneHz), kStrong)
            << entry.strFile.toStdString();
    }
    files.sort();
    QStringList onDisk = Mp3Files();
    onDisk.sort();
    EXPECT_EQ(files, onDisk);
    EXPECT_EQ(QSet<QString>(files.begin(), files.end()).size(), 3);
}

TEST_F(RecordingTest, ManualRecordingStartsOnlyWhenRecordIsPressed)
{
    Play("call 2001 outgoing bob\n"
         "status 2001 ROUTING\n"
         "wait-for-command get call 2001 partner_handle\n"
         "status 2001 INPROGRESS\n"
         "checkpoint talking\n"
         "wait-for-command alter call 2001\n"
         "wait 1500\n"
         "status 2001 FINISHED\n",
         {.automatic = false});
    EXPECT_FALSE(m_dialog->isVisible());
    Command(kRecord);
    EXPECT_EQ(State(), REC_STATE_IDLE) << "no call to record";
    ASSERT_TRUE(ReachCheckpoint("talking"));
    EXPECT_TRUE(IsEnabled(kRecord));
    EXPECT_TRUE(m_dialog->isVisible()) << "brought to the front for the conversation";
    EXPECT_EQ(State(), REC_STATE_IDLE);
    Continue("talking");
    ASSERT_TRUE(WaitForCommandsDelivered());
    EXPECT_EQ(OutputRedirections("2001") + MicRedirections("2001"), 0);
    EXPECT_TRUE(Mp3Files().isEmpty());

    Click(kRecord);
    EXPECT_EQ(State(), REC_STATE_RECORDING);
    EXPECT_TRUE(IsEnabled(kPause));
    EXPECT_EQ(m_dialog->GetDlgItem(kRecord)->toolTip(), "Stop Recording");
    EXPECT_EQ(qobject_cast<QLabel*>(m_dialog->GetDlgItem(CKelvaroDlg::IDC_STATUS_LABEL))->text(),
              "Recording in progress ...");
    EXPECT_EQ(Mp3Files().size(), 1);

    ASSERT_TRUE(WaitForHistory(1));
    ASSERT_TRUE(WaitForCommandsDelivered());
    EXPECT_EQ(OutputRedirections("2001"), 1);
    EXPECT_EQ(MicRedirections("2001"), 1);
    const RecordInfo entry = History().at(0);
    EXPECT_EQ(entry.nType, 2);
    EXPECT_EQ(entry.strName, "bob");
    EXPECT_EQ(Mp3Files(), QStringList{entry.strFile});
    const DecodedMp3 mp3(entry.strFile);
    ExpectWholeFile(mp3);
    ExpectLengthOfStreamedAudio(mp3, "2001", 0.5);
    EXPECT_EQ(m_dialog->GetDlgItem(kRecord)->toolTip(), "Start Recording");
    EXPECT_FALSE(IsEnabled(kPause));
}

// An active recording whose seconds the test sets.
class PausedRecordingTest : public RecordingTest
{
protected:
    static constexpr std::int64_t kStart = 1258034709;

    void PlayPaused(const QString& afterPause)
    {
        Play("call 5001 incoming alice\n"
             "status 5001 RINGING\n"
             "wait-for-command get call 5001 partner_handle\n"
             "status 5001 INPROGRESS\n"
             "wait-for-command alter call 5001\n"
             "wait 800\n"
             "checkpoint pause\n" +
                 afterPause,
             {.clock = [now = m_now] {
                 return now->load();
             }});
        ASSERT_TRUE(ReachCheckpoint("pause"));
        ASSERT_EQ(State(), REC_STATE_RECORDING);
        *m_now = kStart + 10;
        Click(kPause);
        EXPECT_EQ(State(), REC_STATE_PAUSED);
        EXPECT_EQ(m_dialog->GetDlgItem(kPause)->toolTip(), "Resume Recording");
        EXPECT_EQ(
            qobject_cast<QLabel*>(m_dialog->GetDlgItem(CKelvaroDlg::IDC_STATUS_LABEL))->text(),
            "Recording pause ...");
        Continue("pause");
    }

    std::shared_ptr<std::atomic<std::int64_t>> m_now =
        std::make_shared<std::atomic<std::int64_t>>(kStart);
};

TEST_F(PausedRecordingTest, PausedTimeIsLeftOutOfTheDurationAndOfTheFile)
{
    PlayPaused("wait 1000\n"
               "checkpoint resume\n"
               "wait 800\n"
               "status 5001 FINISHED\n");
    QElapsedTimer paused;
    paused.start();
    ASSERT_TRUE(ReachCheckpoint("resume"));
    *m_now = kStart + 30;
    Click(kPause);
    const double pausedSeconds = double(paused.elapsed()) / 1000;
    EXPECT_EQ(State(), REC_STATE_RESUMED);
    EXPECT_EQ(m_dialog->GetDlgItem(kPause)->toolTip(), "Pause Recording");
    *m_now = kStart + 60;
    Continue("resume");

    ASSERT_TRUE(WaitForHistory(1));
    const RecordInfo entry = History().at(0);
    EXPECT_EQ(entry.nDuration, 40);
    EXPECT_EQ(entry.strTime, QString::number(kStart));

    // The sim streamed for a second while the recording was paused: that second is missing.
    const DecodedMp3 mp3(entry.strFile);
    ExpectWholeFile(mp3);
    const double streamed = StreamedSeconds("5001");
    EXPECT_LE(Seconds(mp3), streamed - 0.8) << "streamed " << streamed;
    EXPECT_GE(Seconds(mp3), streamed - pausedSeconds - 0.5)
        << "streamed " << streamed << ", paused " << pausedSeconds;
}

TEST_F(PausedRecordingTest, StopWhilePausedDoesNotCountTheOpenPause)
{
    PlayPaused("wait 500\n"
               "checkpoint stop\n"
               "wait 300\n"
               "status 5001 FINISHED\n");
    ASSERT_TRUE(ReachCheckpoint("stop"));
    *m_now = kStart + 25;
    Click(kRecord);
    EXPECT_EQ(State(), REC_STATE_STOPPED);
    Continue("stop");

    ASSERT_TRUE(WaitForScenarioDone());
    ASSERT_TRUE(WaitUntil([&] { return !IsEnabled(kRecord); })) << "the call has ended";
    const std::vector<RecordInfo> history = History();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].nDuration, 10);
    ExpectWholeFile(DecodedMp3(history[0].strFile));
}

// Skype quitting takes its window off the bus: the window says at once that it searches again,
// instead of showing the last user and "ready".
TEST_F(RecordingTest, SkypeQuittingShowsTheSearchAgainAtOnce)
{
    Play("checkpoint attached\n", {});
    ASSERT_TRUE(ReachCheckpoint("attached"));
    auto* user = qobject_cast<QLabel*>(m_dialog->GetDlgItem(CKelvaroDlg::IDC_USER_LABEL));
    auto* status = qobject_cast<QLabel*>(m_dialog->GetDlgItem(CKelvaroDlg::IDC_STATUS_LABEL));
    ASSERT_EQ(status->text(), "Ready for recording ...");

    m_sim.Stop();
    EXPECT_TRUE(WaitUntil([&] { return user->text() == "Searching for Skype"; }));
    EXPECT_EQ(status->text(), "Waiting to access Skype ...");
    EXPECT_FALSE(IsEnabled(kRecord));
}

// The hide button only sends the window to the tray: the window's run, and the recording, go on
// until the call ends and its entry is written.
TEST_F(RecordingTest, HidingTheWindowDuringARecordingKeepsTheProgramAndTheRecordingGoing)
{
    ASSERT_NO_FATAL_FAILURE(Play(OneCall("1101", "incoming", "carol", 1500), {}));
    bool hidden = false;
    bool sentAway = false;
    bool endedAfterTheEntry = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (!hidden && State() == REC_STATE_RECORDING) {
            Click(CKelvaroDlg::IDC_HIDE);
            hidden = true;
            // Without a tray (as here) the window goes to the taskbar instead.
            sentAway = !m_dialog->isVisible() || m_dialog->isMinimized();
        } else if (hidden && !endedAfterTheEntry && !History().empty()) {
            endedAfterTheEntry = true;
            Command(CKelvaroDlg::ID_TRAY_EXIT);
        }
    });
    driver.start(20);
    QTimer::singleShot(20000, m_dialog.get(), [&] { Command(CKelvaroDlg::ID_TRAY_EXIT); });
    m_dialog->exec();

    EXPECT_TRUE(hidden);
    EXPECT_TRUE(sentAway);
    EXPECT_TRUE(endedAfterTheEntry) << "the run ended before the recording did";
    const std::vector<RecordInfo> history = History();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].strName, "carol");
    const DecodedMp3 mp3(history[0].strFile);
    ExpectWholeFile(mp3);
    ExpectLengthOfStreamedAudio(mp3, "1101", 0.5);
}

struct WayOut
{
    const char* name;
    std::function<void(CKelvaroDlg&)> take;
};

class WayOutTest : public RecordingTest, public ::testing::WithParamInterface<WayOut>
{};

// Ending the program during a call finishes the recording and writes its entry before the run
// ends, whichever way the user (or the session) ends it.
TEST_P(WayOutTest, EndingDuringARecordingWritesItsEntryFirst)
{
    ASSERT_NO_FATAL_FAILURE(Play("call 7201 outgoing bob\n"
                                 "status 7201 ROUTING\n"
                                 "wait-for-command get call 7201 partner_handle\n"
                                 "status 7201 INPROGRESS\n",
                                 {}));
    bool tookIt = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        const QStringList files = Mp3Files();
        if (tookIt || State() != REC_STATE_RECORDING || files.size() != 1 ||
            QFileInfo(files[0]).size() < 8000)
            return;
        tookIt = true;
        EXPECT_TRUE(QFile::exists(m_home.dataHome() + "/Ovento/recording.journal"));
        GetParam().take(*m_dialog);
    });
    driver.start(20);
    QTimer::singleShot(20000, m_dialog.get(), [&] { Command(CKelvaroDlg::ID_TRAY_EXIT); });
    m_dialog->exec();

    ASSERT_TRUE(tookIt);
    const std::vector<RecordInfo> history = History();
    ASSERT_EQ(history.size(), 1u) << "the entry was written before the run ended";
    EXPECT_EQ(history[0].strName, "bob");
    EXPECT_EQ(history[0].nType, 2);
    const DecodedMp3 mp3(history[0].strFile);
    ExpectWholeFile(mp3);
    EXPECT_NEAR(double(history[0].nDuration), double(mp3.Channel(0).size()) / double(mp3.Rate()),
                1.0);
    EXPECT_FALSE(QFile::exists(m_home.dataHome() + "/Ovento/recording.journal"));
}

INSTANTIATE_TEST_SUITE_P(Ways, WayOutTest,
                         ::testing::Values(WayOut{"Exit",
                                                  [](CKelvaroDlg& d) {
                                                      SendMessage(&d, WM_COMMAND,
                                                                  CKelvaroDlg::ID_TRAY_EXIT, 0);
                                                  }},
                                           WayOut{"Close",
                                                  [](CKelvaroDlg& d) {
                                                      d.close();
                                                  }},
                                           WayOut{"Signal",
                                                  [](CKelvaroDlg& d) {
                                                      SendMessage(&d, WM_QUIT, SIGTERM, 0);
                                                  }}),
                         [](const ::testing::TestParamInfo<WayOut>& info) {
                             return std::string(info.param.name);
                         });

// The entry cannot be written at the end (a folder stands where record.xml was): the exit
// tells the user in a real box, whose loop runs with no lock held, and ends once it is closed.
// The entry stays in the journal for the next start.
TEST_F(RecordingTest, AnEntryThatCannotBeWrittenAtExitIsToldAndStaysJournalled)
{
    SetMessageBoxHandler({});
    ASSERT_NO_FATAL_FAILURE(Play("call 7301 incoming dave\n"
                                 "status 7301 RINGING\n"
                                 "wait-for-command get call 7301 partner_handle\n"
                                 "status 7301 INPROGRESS\n",
                                 {}));
    const QString history = m_home.dataHome() + "/Ovento/record.xml";
    const QString journal = m_home.dataHome() + "/Ovento/recording.journal";
    bool exited = false;
    QString text;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        // Once sound is in the file: a recording without any is no recording to enter.
        if (!exited && State() == REC_STATE_RECORDING && Mp3Files().size() == 1 &&
            QFileInfo(Mp3Files()[0]).size() > 0) {
            exited = true;
            ASSERT_TRUE(QDir().mkpath(history));
            Command(CKelvaroDlg::ID_TRAY_EXIT);
            return;
        }
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box->isVisible() && text.isEmpty()) {
                text = box->text();
                EXPECT_TRUE(QFile::exists(journal)) << "the entry is still journalled";
                box->done(QMessageBox::Ok);
            }
        }
    });
    driver.start(20);
    QTimer::singleShot(20000, m_dialog.get(), [&] { m_dialog->done(QDialog::Accepted); });
    EXPECT_EQ(m_dialog->exec(), QDialog::Rejected) << "the run ended once the box was closed";
    test::PassOverMessageBoxes();

    EXPECT_TRUE(text.contains(history)) << text.toStdString();
    EXPECT_TRUE(QFileInfo(history).isDir());
    ASSERT_TRUE(QFile::exists(journal));
    ASSERT_EQ(Mp3Files().size(), 1);
    QFile saved(journal);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains(QFileInfo(Mp3Files()[0]).fileName().toUtf8()));
}

// The box about a file that cannot be made runs its own event loop, in which Skype's messages
// keep arriving. It must come up with the recording started and no lock held: the call going
// on hold and back while it is up is redirected again, as in any recording, and nothing hangs.
TEST_F(RecordingTest, AFileThatCannotBeMadeIsReportedWhileTheCallGoesOn)
{
    SetMessageBoxHandler({});
    QFile notAFolder(m_home.root() + "/plain");
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    ASSERT_NO_FATAL_FAILURE(Play("call 7101 incoming alice\n"
                                 "status 7101 RINGING\n"
                                 "wait-for-command get call 7101 partner_handle\n"
                                 "status 7101 INPROGRESS\n"
                                 "wait-for-command get user go-box-up fullname\n"
                                 "status 7101 ONHOLD\n"
                                 "status 7101 INPROGRESS\n"
                                 "wait-for-command get user go-box-closed fullname\n"
                                 "status 7101 FINISHED\n",
                                 {.folder = notAFolder.fileName() + "/Recordings"}));

    QString caption;
    QString text;
    int stateWhileUp = 0;
    bool redirectedWhileUp = false;
    QElapsedTimer sinceUp;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible())
                continue;
            if (caption.isEmpty()) {
                caption = box->windowTitle();
                text = box->text();
                stateWhileUp = State();
                sinceUp.start();
                Continue("box-up");
                continue;
            }
            redirectedWhileUp = OutputRedirections("7101") == 3 && MicRedirections("7101") == 3;
            if (redirectedWhileUp || sinceUp.elapsed() > 15000)
                box->done(QMessageBox::Ok);
        }
    });
    answer.start(10);
    ASSERT_TRUE(WaitUntil([&] { return sinceUp.isValid() && !QApplication::activeModalWidget(); }));
    answer.stop();
    test::PassOverMessageBoxes();
    EXPECT_TRUE(redirectedWhileUp) << "the return from hold was handled while the box was up";
    Continue("box-closed");

    ASSERT_TRUE(WaitForScenarioDone());
    ASSERT_TRUE(WaitUntil([&] { return State() == REC_STATE_STOPPED; }));
    EXPECT_EQ(caption, "Ovento Recorder Create Mp3 File Failed!");
    EXPECT_TRUE(text.startsWith("The recording \"alice_")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(".mp3\" could not be made in the folder \"" + notAFolder.fileName() +
                              "/Recordings\": Not a directory."))
        << text.toStdString();
    EXPECT_EQ(stateWhileUp, REC_STATE_RECORDING);
    SpinFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(Mp3Files().isEmpty());
    EXPECT_TRUE(History().empty()) << "no entry for a file that was never made";
}

// A disk that fills during the call: the user is told once, in the status line and a box, the
// file plays to where the disk was full, and the entry says how long that is, not how long
// the call was. (A file size limit on the process stands in for the full disk: its writes
// fail with EFBIG as they would with ENOSPC.)
TEST_F(RecordingTest, AFullDiskIsToldOnceAndTheEntryHasTheDurationTheFileHolds)
{
    std::vector<QString> boxes;
    SetMessageBoxHandler([&boxes](const QString& text, const QString&) { boxes.push_back(text); });
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // A second of audio at 64 kbit/s is 8000 bytes; the history file stays far below.
    const rlimit small{12000, old.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    Play(OneCall("8101", "incoming", "alice", 3500), {});
    QString statusWhileRecording;
    const bool told = WaitUntil([&] {
        statusWhileRecording =
            qobject_cast<QLabel*>(m_dialog->GetDlgItem(CKelvaroDlg::IDC_STATUS_LABEL))->text();
        return !boxes.empty();
    });
    const bool entered = WaitForHistory(1);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    test::PassOverMessageBoxes();

    ASSERT_TRUE(told);
    ASSERT_TRUE(entered);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].contains("File too large")) << boxes[0].toStdString();
    EXPECT_TRUE(statusWhileRecording.startsWith("Recording not saved"))
        << statusWhileRecording.toStdString();
    const RecordInfo entry = History().at(0);
    const DecodedMp3 mp3(entry.strFile);
    ExpectWholeFile(mp3);
    EXPECT_LT(Seconds(mp3), 2.0);
    EXPECT_LE(entry.nDuration, int(Seconds(mp3) + 0.5));
    EXPECT_GE(StreamedSeconds("8101"), 3.0) << "the call was longer than the file";
}

// A folder setting that names no usable folder means the default folder, made with its parents
// even where the home has no documents folder yet.
class DefaultFolderTest : public RecordingTest, public ::testing::WithParamInterface<const char*>
{};

TEST_P(DefaultFolderTest, RecordsIntoTheDefaultFolder)
{
    ASSERT_FALSE(QFileInfo::exists(m_home.documents()));
    ASSERT_NO_FATAL_FAILURE(
        Play(OneCall("8001", "incoming", "dave", 500), {.folder = QString::fromUtf8(GetParam())}));
    ASSERT_TRUE(WaitForHistory(1));
    const RecordInfo entry = History().at(0);
    EXPECT_EQ(QFileInfo(entry.strFile).absolutePath(), m_home.documents() + "/Ovento");
    EXPECT_EQ(Mp3Files(), QStringList{entry.strFile});
    ExpectWholeFile(DecodedMp3(entry.strFile));
}

INSTANTIATE_TEST_SUITE_P(Settings, DefaultFolderTest, ::testing::Values("", "relative/folder"),
                         [](const auto& info) {
                             return std::string(*info.param ? "Relative" : "Empty");
                         });

struct FileNameCase
{
    const char* title;
    const char* callId;
    QString partner; // empty: the call has no partner handle
    QString fileName;
    QString entryName;
};

void PrintTo(const FileNameCase& c, std::ostream* os)
{
    *os << c.title;
}

class FileNameTest : public RecordingTest, public ::testing::WithParamInterface<FileNameCase>
{};

TEST_P(FileNameTest, TheFileIsNamedAfterThePartnerAndTheLocalStartTime)
{
    const FileNameCase& c = GetParam();
    Play(OneCall(c.callId, "incoming", c.partner, 500), {});
    ASSERT_TRUE(WaitForHistory(1));
    const RecordInfo entry = History().at(0);
    EXPECT_EQ(entry.strName, c.entryName);
    EXPECT_EQ(QFileInfo(entry.strFile).absolutePath(), RecordFolder());
    EXPECT_TRUE(IsNamedAfter(entry, c.fileName)) << entry.strFile.toStdString();
    EXPECT_LE(QFileInfo(entry.strFile).fileName().toUtf8().size(), 255);
    EXPECT_EQ(Mp3Files(), QStringList{entry.strFile}) << "the entry names the file on disk";
    ExpectWholeFile(DecodedMp3(entry.strFile));
}

// File names hold at most 255 bytes: with "_", the stamp and ".mp3" that leaves 231 for the
// name, cut between characters. The history keeps the whole name.
const QString kLongName = QString(300, 'b') + QChar(0x01) + QString(300, 'c');
const QString kTwoByteName(200, QChar(0xE9));
const QString kOddName = QStringLiteral("bo") + QChar(0x01) + QStringLiteral("b") + QChar(0xFFFE) +
                         QStringLiteral("y") + QChar(0xFFFF);

INSTANTIATE_TEST_SUITE_P(
    Names, FileNameTest,
    ::testing::Values(FileNameCase{"Partner", "6001", "echo123", "echo123", "echo123"},
                      FileNameCase{"NoPartner", "6002", "", "6002", "6002"},
                      FileNameCase{"SlashInHandle", "6003", "../up/x", ".._up_x", "../up/x"},
                      FileNameCase{"LongName", "6004", kLongName, QString(231, 'b'),
                                   QString(300, 'b') + QString(300, 'c')},
                      FileNameCase{"LongTwoByteName", "6005", kTwoByteName,
                                   QString(115, QChar(0xE9)), kTwoByteName},
                      FileNameCase{"CharactersTheHistoryDrops", "6006", kOddName, "boby", "boby"}),
    [](const auto& info) { return std::string(info.param.title); });

} // namespace
