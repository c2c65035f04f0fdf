#include "settings/CGeneralProfile.h"
#include "tests/app/RecorderFixture.h"
#include "tests/support/AudioPortsLock.h"
#include "tests/support/DecodedMp3.h"
#include "tests/support/EventLoop.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <cmath>
#include <csignal>
#include <gtest/gtest.h>

using namespace ovento;
using namespace ovento::test;

namespace {

// The recorder as the user runs it, beside the sim, in a home of its own.
class RecorderProcessTest : public ::testing::Test
{
protected:
    ~RecorderProcessTest() override
    {
        m_sim.Stop();
        if (m_recorder.state() != QProcess::NotRunning) {
            m_recorder.kill();
            m_recorder.waitForFinished();
        }
    }

    QString RecordFolder() const { return m_home.root() + QStringLiteral("/Recordings"); }
    QString JournalPath() const { return m_home.dataHome() + "/Ovento/recording.journal"; }

    void SaveSettings()
    {
        QDir().mkpath(RecordFolder());
        CGeneralProfile settings;
        settings.m_bRecType = true;
        settings.m_strSFolder = RecordFolder();
        settings.m_bDirty = true;
        settings.Save();
    }

    // Starts the recorder and waits until its Skype client listens on the bus.
    bool StartRecorder()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                           QStringLiteral("ovento.lifecycle.debug=true"));
        m_recorder.setProcessEnvironment(environment);
        m_recorder.start(qEnvironmentVariable("OVENTO_RECORDER"), {});
        if (!m_recorder.waitForStarted())
            return false;
        m_lines.clear();
        return WaitUntil([&] {
            m_lines += m_recorder.readAllStandardError();
            return m_lines.contains("init: history filled");
        });
    }

    AudioPortsLock m_portsLock;
    TempHome m_home;
    SkypeSimProcess m_sim{m_home.root()};
    QProcess m_recorder;
    // What the recorder's lifecycle logged so far.
    QByteArray m_lines;
};

// A call in conversation that goes on until the test ends it.
constexpr char kEndlessCall[] = "wait-for-command search friends\n"
                                "call 7001 incoming alice\n"
                                "status 7001 RINGING\n"
                                "wait-for-command get call 7001 partner_handle\n"
                                "status 7001 INPROGRESS\n";

// The one recording below the home, once it holds more than a second of both sides (at
// 64 kbit/s about 8 kB of MP3).
bool HasRecordedASecond(const TempHome& home)
{
    const QStringList files = Mp3FilesBelow(home.root());
    return files.size() == 1 && QFileInfo(files[0]).size() >= 8000;
}

// Seconds of sound in the file, as a history entry gives them.
int DecodedSeconds(const DecodedMp3& mp3)
{
    return int(std::lround(double(mp3.Channel(0).size()) / double(mp3.Rate())));
}

TEST_F(RecorderProcessTest, ATerminationSignalDuringARecordingFinishesItAndWritesItsEntry)
{
    ASSERT_TRUE(m_portsLock.IsHeld()) << "the audio ports stayed busy";
    SaveSettings();
    ASSERT_TRUE(StartRecorder());
    ASSERT_TRUE(m_sim.Start(kEndlessCall));
    ASSERT_TRUE(WaitUntil([&] { return HasRecordedASecond(m_home); }));
    EXPECT_TRUE(QFile::exists(JournalPath())) << "the recording in progress is journalled";
    EXPECT_TRUE(m_sim.HasLine("audio", "7001 mic 58377 start"));
    EXPECT_TRUE(m_sim.HasLine("audio", "7001 output 58376 start"));

    m_recorder.terminate(); // ends the program as Exit does
    ASSERT_TRUE(m_recorder.waitForFinished(20000));
    EXPECT_EQ(m_recorder.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_recorder.exitCode(), 0);

    const QStringList files = Mp3FilesBelow(m_home.root());
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(QFileInfo(files[0]).absolutePath(), RecordFolder());
    const DecodedMp3 mp3(files[0]);
    EXPECT_TRUE(mp3.FramesCoverFile()) << "the file was closed, not cut";
    EXPECT_TRUE(mp3.DecodedCleanly()) << mp3.DecodeError();
    EXPECT_GE(double(mp3.Channel(0).size()), 0.8 * double(mp3.Rate()));
    const std::vector<RecordInfo> history = ReadHistory(m_home);
    ASSERT_EQ(history.size(), 1u) << "the recording was entered before the end";
    EXPECT_EQ(history[0].strFile, files[0]);
    EXPECT_EQ(history[0].strName, "alice");
    EXPECT_NEAR(history[0].nDuration, DecodedSeconds(mp3), 1);
    EXPECT_FALSE(QFile::exists(JournalPath())) << "an entry written leaves the journal";

    CGeneralProfile settings;
    settings.Load();
    EXPECT_EQ(CGeneralProfile::ParsePosition(settings.m_strPosition).size(), 4u)
        << "the window position is saved at exit";
    EXPECT_TRUE(settings.m_bRecType);
    EXPECT_EQ(settings.m_strSFolder, RecordFolder());
}

// Killed mid-call, the recorder leaves a file that plays and a journal: the next start enters
// the recording with the duration the file holds, once.
TEST_F(RecorderProcessTest, ARecordingCutShortByAKillIsEnteredAtTheNextStartOnce)
{
    ASSERT_TRUE(m_portsLock.IsHeld()) << "the audio ports stayed busy";
    SaveSettings();
    ASSERT_TRUE(StartRecorder());
    ASSERT_TRUE(m_sim.Start(kEndlessCall));
    ASSERT_TRUE(WaitUntil([&] { return HasRecordedASecond(m_home); }));
    m_recorder.kill();
    ASSERT_TRUE(m_recorder.waitForFinished(20000));
    m_sim.Stop();
    EXPECT_TRUE(ReadHistory(m_home).empty());

    const QStringList files = Mp3FilesBelow(m_home.root());
    ASSERT_EQ(files.size(), 1);
    const DecodedMp3 mp3(files[0]);
    EXPECT_TRUE(mp3.DecodedCleanly()) << mp3.DecodeError();
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(StartRecorder());
        m_recorder.terminate();
        ASSERT_TRUE(m_recorder.waitForFinished(20000));
        const std::vector<RecordInfo> history = ReadHistory(m_home);
        ASSERT_EQ(history.size(), 1u);
        EXPECT_EQ(history[0].strFile, files[0]);
        EXPECT_EQ(history[0].strName, "alice");
        EXPECT_EQ(history[0].nType, 1);
        EXPECT_TRUE(history[0].bNew);
        EXPECT_EQ(history[0].nDuration, DecodedSeconds(mp3));
        EXPECT_FALSE(QFile::exists(JournalPath()));
    }
}

// The entry cannot be written at the end (a folder stands where record.xml was), so the exit
// says so and waits for the user; a second signal then ends the program at once, the file
// closed. The entry is not lost: the next start, with the history readable again, enters it.
TEST_F(RecorderProcessTest, ASecondSignalWhileEndingEndsAtOnceAndTheEntryComesAtTheNextStart)
{
    ASSERT_TRUE(m_portsLock.IsHeld()) << "the audio ports stayed busy";
    SaveSettings();
    ASSERT_TRUE(StartRecorder());
    const QString history = m_home.dataHome() + "/Ovento/record.xml";
    ASSERT_TRUE(QDir().mkpath(history));
    ASSERT_TRUE(m_sim.Start(kEndlessCall));
    ASSERT_TRUE(WaitUntil([&] { return HasRecordedASecond(m_home); }));

    m_recorder.terminate();
    ASSERT_TRUE(WaitUntil([&] {
        m_lines += m_recorder.readAllStandardError();
        return m_lines.contains("exit: history not written");
    })) << m_lines.toStdString();
    EXPECT_EQ(m_recorder.state(), QProcess::Running) << "the user is told before the end";
    m_recorder.terminate();
    ASSERT_TRUE(m_recorder.waitForFinished(20000));
    EXPECT_EQ(m_recorder.exitCode(), 128 + SIGTERM);
    const QStringList files = Mp3FilesBelow(m_home.root());
    ASSERT_EQ(files.size(), 1);
    const DecodedMp3 mp3(files[0]);
    EXPECT_TRUE(mp3.FramesCoverFile()) << "the file was closed, not cut";
    EXPECT_TRUE(mp3.DecodedCleanly()) << mp3.DecodeError();
    EXPECT_TRUE(QFileInfo(history).isDir()) << "the history was left as it was";
    EXPECT_TRUE(QFile::exists(JournalPath()));

    ASSERT_TRUE(QDir(history).removeRecursively());
    m_sim.Stop();
    ASSERT_TRUE(StartRecorder());
    m_recorder.terminate();
    ASSERT_TRUE(m_recorder.waitForFinished(20000));
    const std::vector<RecordInfo> entries = ReadHistory(m_home);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].strFile, files[0]);
    EXPECT_EQ(entries[0].nDuration, DecodedSeconds(mp3));
}

} // namespace
