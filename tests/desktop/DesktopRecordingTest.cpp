#include "app/CKelvaroDlg.h"
#include "audio/CAudioServer.h"
#include "settings/CGeneralProfile.h"
#include "tests/app/RecorderFixture.h"
#include "tests/desktop/SoundServer.h"
#include "tests/support/DecodedMp3.h"
#include "tests/support/EventLoop.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <gtest/gtest.h>

namespace ovento::test {
namespace {

using namespace std::chrono_literals;

constexpr int kRecord = CKelvaroDlg::IDC_RECORD;
constexpr int kCallTone = 440;
constexpr int kVoiceTone = 700;
constexpr int kMusicTone = 1500;
constexpr double kStrong = 2000;
constexpr double kFaint = 400;

// The recorder in this process on a private sound server; Skype (skype-sim) attaches with
// the scenario given, none by default.
class DesktopRecordingTest : public RecorderFixture
{
protected:
    explicit DesktopRecordingTest(SoundServer::Kind kind = SoundServer::Kind::PulseAudio)
        : m_server(kind)
    {}

    void StartRecorder(const Setup& setup = {}, const QString& scenario = {},
                       bool desktopCalls = true)
    {
        ASSERT_TRUE(m_server.Start()) << m_server.Failure().toStdString();
        if (!scenario.isEmpty()) {
            Play(scenario, setup);
        } else {
            m_dialog = std::make_unique<CKelvaroDlg>();
            m_dialog->OnInitDialog();
            CGeneralProfile* settings = CGeneralProfile::GetInstance();
            settings->m_bRecType = setup.automatic;
            settings->m_nRecSide = setup.recSide;
            settings->m_strSFolder = RecordFolder();
            QDir().mkpath(RecordFolder());
        }
        CGeneralProfile::GetInstance()->m_bDesktopCalls = desktopCalls;
        CGeneralProfile::GetInstance()->m_nAMode = 1; // stereo: my side left, remote right
    }

    // The recording's only file, decoded, once its history entry is written.
    std::unique_ptr<DecodedMp3> TheRecording()
    {
        if (!WaitForHistory(1) || Mp3Files().size() != 1)
            return nullptr;
        return std::make_unique<DecodedMp3>(Mp3Files().front());
    }

    QString UserLabel() const
    {
        return static_cast<QLabel*>(m_dialog->GetDlgItem(CKelvaroDlg::IDC_USER_LABEL))->text();
    }
    QString StatusLine() const
    {
        return static_cast<QLabel*>(m_dialog->GetDlgItem(CKelvaroDlg::IDC_STATUS_LABEL))->text();
    }

    // A call with another program's music beside it: my side left, the call program's sound
    // right, the music in neither; the entry named after the program, without a direction.
    void RecordACallBesideMusic();

    SoundServer m_server;
};

void DesktopRecordingTest::RecordACallBesideMusic()
{
    StartRecorder();
    m_server.RunVoice(kVoiceTone, 8);
    m_server.RunMusic(QStringLiteral("Music"), kMusicTone, 8);
    m_server.RunCall(QStringLiteral("Talkie"), kCallTone, 3);
    ASSERT_TRUE(WaitUntil([&] { return State() == REC_STATE_RECORDING; }));
    EXPECT_TRUE(m_dialog->isVisible()) << "brought to the front for the conversation";
    EXPECT_EQ(StatusLine(), QStringLiteral("Recording in progress ..."));

    const auto mp3 = TheRecording();
    ASSERT_TRUE(mp3);
    EXPECT_TRUE(mp3->FramesCoverFile());
    EXPECT_TRUE(mp3->DecodedCleanly()) << mp3->DecodeError();
    ASSERT_EQ(mp3->Channels(), 2);
    EXPECT_GT(mp3->ToneAmplitude(0, kVoiceTone), kStrong);
    EXPECT_GT(mp3->ToneAmplitude(1, kCallTone), kStrong);
    EXPECT_LT(mp3->ToneAmplitude(0, kCallTone), kFaint);
    EXPECT_LT(mp3->ToneAmplitude(1, kVoiceTone), kFaint);
    EXPECT_LT(mp3->ToneAmplitude(0, kMusicTone), kFaint);
    EXPECT_LT(mp3->ToneAmplitude(1, kMusicTone), kFaint);
    EXPECT_NEAR(Seconds(*mp3), 3.0, 1.0);

    const RecordInfo entry = History().front();
    EXPECT_EQ(entry.strName, QStringLiteral("Talkie"));
    EXPECT_EQ(entry.nType, 3);
    EXPECT_NEAR(entry.nDuration, 3 + 2, 2) << "the call and the wait for its capture to return";
    EXPECT_FALSE(IsEnabled(kRecord));
    EXPECT_TRUE(QFileInfo(entry.strFile).fileName().startsWith(QStringLiteral("Talkie_")));
    EXPECT_EQ(State(), REC_STATE_STOPPED);
}

TEST_F(DesktopRecordingTest, ACallInAnotherProgramIsRecordedWithItsOwnSidesOnly)
{
    RecordACallBesideMusic();
}

// PipeWire, as Debian desktops run it, serving the same protocol through pipewire-pulse.
class DesktopRecordingOnPipeWire : public DesktopRecordingTest
{
protected:
    DesktopRecordingOnPipeWire() : DesktopRecordingTest(SoundServer::Kind::PipeWire) {}
};

TEST_F(DesktopRecordingOnPipeWire, ACallInAnotherProgramIsRecordedWithItsOwnSidesOnly)
{
    RecordACallBesideMusic();
}

TEST_F(DesktopRecordingTest, ManualRecordingWaitsForRecord)
{
    StartRecorder({.automatic = false});
    EXPECT_FALSE(IsEnabled(kRecord));
    m_server.RunCall(QStringLiteral("Talkie"), kCallTone, 3);
    ASSERT_TRUE(WaitUntil([&] { return IsEnabled(kRecord); }));
    EXPECT_EQ(State(), REC_STATE_IDLE);
    Click(kRecord);
    EXPECT_EQ(State(), REC_STATE_RECORDING);
    const auto mp3 = TheRecording();
    ASSERT_TRUE(mp3);
    EXPECT_GT(mp3->ToneAmplitude(1, kCallTone), kStrong);
    EXPECT_EQ(History().front().strName, QStringLiteral("Talkie"));
    EXPECT_TRUE(WaitUntil([&] { return !IsEnabled(kRecord); }));
}

TEST_F(DesktopRecordingTest, WithDesktopCallsOffNothingIsRecorded)
{
    StartRecorder({}, {}, false);
    QProcess& call = m_server.RunCall(QStringLiteral("Talkie"), kCallTone, 1.5);
    ASSERT_TRUE(call.waitForFinished(10000));
    // The call's end is seen 2 s after its capture stream went.
    SpinFor(2500ms);
    EXPECT_EQ(State(), REC_STATE_IDLE);
    EXPECT_FALSE(IsEnabled(kRecord));
    EXPECT_TRUE(Mp3Files().isEmpty());
    EXPECT_TRUE(History().empty());
}

// "dcall" turned off leaves the sound server at once; turned on, the recorder is back on it.
TEST_F(DesktopRecordingTest, TurningDesktopCallsOffLeavesTheSoundServerAndOnComesBack)
{
    const QString recorder = QStringLiteral("Ovento Recorder");
    StartRecorder();
    ASSERT_TRUE(WaitUntil([&] { return m_server.ClientNames().contains(recorder); }));

    CGeneralProfile::GetInstance()->m_bDesktopCalls = false;
    m_dialog->FollowDesktopCallsSetting();
    EXPECT_TRUE(WaitUntil([&] { return !m_server.ClientNames().contains(recorder); }));
    EXPECT_NE(StatusLine(), QStringLiteral("Ready for calls in other programs ..."));

    CGeneralProfile::GetInstance()->m_bDesktopCalls = true;
    m_dialog->FollowDesktopCallsSetting();
    EXPECT_TRUE(WaitUntil([&] { return m_server.ClientNames().contains(recorder); }));
    EXPECT_TRUE(WaitUntil(
        [&] { return StatusLine() == QStringLiteral("Ready for calls in other programs ..."); }));
}

// Turned off during a recorded call in another program, the connection stays until that
// recording ends.
TEST_F(DesktopRecordingTest, TurningDesktopCallsOffDuringTheirRecordingLeavesOnceItEnds)
{
    const QString recorder = QStringLiteral("Ovento Recorder");
    StartRecorder();
    m_server.RunVoice(kVoiceTone, 8);
    m_server.RunCall(QStringLiteral("Talkie"), kCallTone, 2);
    ASSERT_TRUE(WaitUntil([&] { return State() == REC_STATE_RECORDING; }));
    CGeneralProfile::GetInstance()->m_bDesktopCalls = false;
    m_dialog->FollowDesktopCallsSetting();
    EXPECT_TRUE(m_server.ClientNames().contains(recorder));
    ASSERT_TRUE(TheRecording());
    EXPECT_TRUE(WaitUntil([&] { return !m_server.ClientNames().contains(recorder); }));
}

TEST_F(DesktopRecordingTest, ADeviceSwitchMidCallKeepsOneRecording)
{
    StartRecorder();
    m_server.RunVoice(kVoiceTone, 8);
    m_server.RunCall(QStringLiteral("Talkie"), kCallTone, 4,
                     {QStringLiteral("--switch-to"), QStringLiteral("mic2"),
                      QStringLiteral("--switch-after"), QStringLiteral("1.5")});
    const auto mp3 = TheRecording();
    ASSERT_TRUE(mp3);
    EXPECT_NEAR(Seconds(*mp3), 4.0, 1.0);
    EXPECT_GT(mp3->ToneAmplitude(0, kVoiceTone), kStrong) << "my side heard on both microphones";
    SpinFor(500ms);
    EXPECT_EQ(History().size(), 1u);
    EXPECT_EQ(Mp3Files().size(), 1);
}

// The server dies early in the call: what it had sent is in the file, and the entry lasts as
// long as the file. The test server's null sinks hand out their first sound only after a
// block of up to 2 s, so the voice and other sound on the speaker run before the call.
TEST_F(DesktopRecordingTest, TheSoundServerDyingMidCallLeavesAPlayableFileAndAnEntry)
{
    StartRecorder();
    m_server.RunVoice(kVoiceTone, 30);
    m_server.RunMusic(QStringLiteral("Music"), kMusicTone, 30);
    SpinFor(2500ms);
    m_server.RunCall(QStringLiteral("Talkie"), kCallTone, 30);
    ASSERT_TRUE(WaitUntil([&] { return State() == REC_STATE_RECORDING; }));
    SpinFor(1500ms);
    m_server.Kill();
    const auto mp3 = TheRecording();
    ASSERT_TRUE(mp3);
    EXPECT_TRUE(mp3->FramesCoverFile());
    EXPECT_TRUE(mp3->DecodedCleanly()) << mp3->DecodeError();
    EXPECT_NEAR(Seconds(*mp3), 1.5, 0.5);
    EXPECT_GT(mp3->ToneAmplitude(0, kVoiceTone), kStrong);
    const RecordInfo entry = History().front();
    EXPECT_EQ(entry.strName, QStringLiteral("Talkie"));
    EXPECT_NEAR(entry.nDuration, Seconds(*mp3), 1.0);
}

TEST_F(DesktopRecordingTest, ASkypeCallInConversationTakesPrecedence)
{
    StartRecorder({}, QStringLiteral("checkpoint desktop\n"
                                     "call 9001 incoming alice\n"
                                     "status 9001 RINGING\n"
                                     "wait-for-command get call 9001 partner_handle\n"
                                     "status 9001 INPROGRESS\n"
                                     "wait-for-command alter call 9001\n"
                                     "wait 1500\n"
                                     "status 9001 FINISHED\n"));
    ASSERT_TRUE(ReachCheckpoint(QStringLiteral("desktop")));
    m_server.RunCall(QStringLiteral("Talkie"), kCallTone, 15);
    // Once sound is in the file: a recording without any is not entered.
    ASSERT_TRUE(WaitUntil([&] {
        const QStringList files = Mp3Files();
        return State() == REC_STATE_RECORDING && files.size() == 1 &&
               QFileInfo(files[0]).size() > 0;
    }));
    Continue(QStringLiteral("desktop"));
    ASSERT_TRUE(WaitForHistory(2));
    const std::vector<RecordInfo> history = History();
    EXPECT_EQ(history[0].strName, QStringLiteral("Talkie"));
    EXPECT_EQ(history[0].nType, 3);
    EXPECT_EQ(history[1].strName, QStringLiteral("alice"));
    EXPECT_EQ(history[1].nType, 1);
    EXPECT_GT(OutputRedirections(QStringLiteral("9001")), 0);
    // The program's call, still going, is recorded again once Skype's has ended.
    EXPECT_TRUE(WaitUntil([&] { return State() == REC_STATE_RECORDING; }));
}

TEST_F(DesktopRecordingTest, WithoutSkypeTheStatusLineSaysCallsInOtherProgramsAreRecorded)
{
    ASSERT_TRUE(m_server.Start()) << m_server.Failure().toStdString();
    m_dialog = std::make_unique<CKelvaroDlg>();
    m_dialog->OnInitDialog();
    EXPECT_TRUE(WaitUntil(
        [&] { return StatusLine() == QStringLiteral("Ready for calls in other programs ..."); }));
    EXPECT_EQ(UserLabel(), QStringLiteral("Searching for Skype"));
    m_server.RunCall(QStringLiteral("Talkie"), kCallTone, 10);
    EXPECT_TRUE(WaitUntil([&] { return UserLabel() == QStringLiteral("Talkie"); }));
    m_server.Kill();
    EXPECT_TRUE(
        WaitUntil([&] { return StatusLine() == QStringLiteral("Waiting to access Skype ..."); }));
}

} // namespace
} // namespace ovento::test
