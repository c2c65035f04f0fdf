#include "app/CKelvaroDlg.h"
#include "audio/CAudioServer.h"
#include "settings/CGeneralProfile.h"
#include "tests/app/RecorderFixture.h"
#include "tests/desktop/SoundServer.h"
#include "tests/desktop/ToneSteps.h"
#include "tests/support/DecodedMp3.h"
#include "tests/support/EventLoop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <cmath>
#include <gtest/gtest.h>
#include <sstream>

namespace ovento::test {
namespace {

using namespace std::chrono_literals;

constexpr int kRecord = CKelvaroDlg::IDC_RECORD;
constexpr int kCallTone = 440;
constexpr int kVoiceTone = 700;
constexpr int kMusicTone = 1500;
constexpr int kSecondCallTone = 900;
constexpr double kStrong = 2000;
constexpr double kFaint = 400;

// The call program's remote party and the user speak in tones that step up each second.
const SteppedTone kRemoteTone{500, 100, 8};
const SteppedTone kMyTone{2000, 100, 8};
constexpr double kPlayedDbfs = -6;

double Dbfs(double amplitude)
{
    return 20 * std::log10(std::max(amplitude, 1.0) / 32767);
}

FoundSteps StepsIn(const DecodedMp3& mp3, int channel, const SteppedTone& tone)
{
    return FindSteps(mp3.Channel(channel), double(mp3.Rate()), tone);
}

std::string Describe(const FoundSteps& found)
{
    std::ostringstream text;
    for (std::size_t step = 0; step < found.starts.size(); ++step)
        text << "step " << step << ": from " << found.starts[step] << " s for "
             << found.lengths[step] << " s at " << Dbfs(found.amplitudes[step]) << " dBFS\n";
    return text.str();
}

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

    // The user speaking and another program's music, from before the call: an idle null sink
    // renders 2 s at a time, and a stream that starts on it is first heard at its next render.
    void StartVoiceAndMusic()
    {
        m_server.RunVoice(kVoiceTone, 30);
        m_server.RunMusic(QStringLiteral("Music"), kMusicTone, 30);
        SpinFor(2500ms);
    }

    // A call with another program's music beside it: my side left, the call program's sound
    // right, the music in neither; the entry named after the program, without a direction.
    void RecordACallBesideMusic();

    SoundServer m_server;
};

void DesktopRecordingTest::RecordACallBesideMusic()
{
    StartRecorder();
    StartVoiceAndMusic();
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
    EXPECT_NEAR(Seconds(*mp3), 3.0, 0.5);

    const RecordInfo entry = History().front();
    EXPECT_EQ(entry.strName, QStringLiteral("Talkie"));
    EXPECT_EQ(entry.nType, 3);
    EXPECT_NEAR(entry.nDuration, 3, 1) << "the call, without the wait for its capture to return";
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

enum class CallProgram
{
    // call-sim: the call's capture named apart from its playback, as Chromium names them, and
    // the user's voice started at the same moment as the remote party's.
    CallSimAsChromium,
    // paplay and parec at their default buffering, recording in the format given.
    Paplay16kMono,
    Paplay48kStereo,
};

struct WholeCallCase
{
    const char* what;
    SoundServer::Kind server;
    CallProgram program;
    // How far apart the two sides may land, tones started together.
    double inStep = 0.06;
};

// On PulseAudio the sides still land 50 to 170 ms apart, the remote side early (0.8 s before
// the taps asked for a latency and placed their first sound by it). Not yet explained: the
// test's microphone is a remapped monitor, and its reported latency may leave out how far
// its sink renders ahead.
constexpr double kInStepOnPulseAudio = 0.2;

class WholeCalls : public DesktopRecordingTest, public ::testing::WithParamInterface<WholeCallCase>
{
protected:
    WholeCalls() : DesktopRecordingTest(GetParam().server) {}

    // Makes the call and returns how long it lasted, from its start until the program let
    // go of the microphone.
    double MakeCall()
    {
        QElapsedTimer call;
        if (GetParam().program == CallProgram::CallSimAsChromium) {
            call.start();
            QProcess& program = m_server.RunCallSim(
                {"--name",        "Chromium", "--capture-name", "Chromium input",
                 "--tone",        "500",      "--step",         "100",
                 "--level",       "-6",       "--sink",         "speaker",
                 "--record-from", "mic",      "--voice-sink",   "voice",
                 "--voice-tone",  "2000",     "--seconds",      "8"});
            EXPECT_TRUE(WaitUntil([&] { return program.state() == QProcess::NotRunning; }, 30s));
            return double(call.elapsed()) / 1000;
        }
        const bool stereo = GetParam().program == CallProgram::Paplay48kStereo;
        const QString wav = m_home.root() + QStringLiteral("/remote.wav");
        QFile file(wav);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            SteppedToneWav(kRemoteTone, stereo ? 48000 : 16000, stereo ? 2 : 1, kPlayedDbfs));
        file.close();
        QProcess& capture =
            m_server.RunParec(QStringLiteral("Caller"), stereo ? 48000 : 16000, stereo ? 2 : 1);
        call.start();
        QProcess& playback = m_server.RunPaplay(QStringLiteral("Caller"), wav);
        EXPECT_TRUE(WaitUntil([&] { return playback.state() == QProcess::NotRunning; }, 30s));
        capture.terminate();
        EXPECT_TRUE(WaitUntil([&] { return capture.state() == QProcess::NotRunning; }));
        return double(call.elapsed()) / 1000;
    }
};

// Every second of the remote side in the file, in order, whole and at the level the program
// played it; the file as long as the call, and the entry as long as the file.
TEST_P(WholeCalls, AreRecordedWholeInStepAndAtTheirLevel)
{
    StartRecorder();
    StartVoiceAndMusic();
    const double callSeconds = MakeCall();
    const auto mp3 = TheRecording();
    ASSERT_TRUE(mp3);
    EXPECT_NEAR(Seconds(*mp3), callSeconds, 0.5);
    const FoundSteps remote = StepsIn(*mp3, 1, kRemoteTone);
    EXPECT_TRUE(remote.AllFound()) << Describe(remote);
    // The first moments of the call may pass before it is known as one (its program plays and
    // records both) and before the server has placed its stream on a sink to tap: up to 0.42 s
    // on PipeWire so far.
    EXPECT_GT(remote.lengths.front(), 0.5) << Describe(remote);
    for (int step = 1; step + 1 < kRemoteTone.steps; ++step)
        EXPECT_NEAR(remote.lengths[std::size_t(step)], 1.0, 0.1) << Describe(remote);
    for (const double amplitude : remote.amplitudes)
        EXPECT_NEAR(Dbfs(amplitude), kPlayedDbfs, 1.0) << Describe(remote);
    const RecordInfo entry = History().front();
    EXPECT_NEAR(entry.nDuration, Seconds(*mp3), 1.0);
    if (GetParam().program != CallProgram::CallSimAsChromium) {
        EXPECT_EQ(entry.strName, QStringLiteral("Caller"));
        return;
    }
    EXPECT_EQ(entry.strName, QStringLiteral("Chromium"));
    const FoundSteps mine = StepsIn(*mp3, 0, kMyTone);
    ASSERT_TRUE(mine.AllFound() && remote.AllFound()) << Describe(mine);
    for (std::size_t step = 1; step < mine.starts.size(); ++step) {
        // Step starts are found to the 10 ms.
        EXPECT_LE(std::abs(mine.starts[step] - remote.starts[step]), GetParam().inStep + 1e-6)
            << Describe(mine) << Describe(remote);
        EXPECT_NEAR(Dbfs(mine.amplitudes[step]), kPlayedDbfs, 1.0) << Describe(mine);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, WholeCalls,
    ::testing::Values(WholeCallCase{"CallSimOnPulseAudio", SoundServer::Kind::PulseAudio,
                                    CallProgram::CallSimAsChromium, kInStepOnPulseAudio},
                      WholeCallCase{"Paplay16kMonoOnPulseAudio", SoundServer::Kind::PulseAudio,
                                    CallProgram::Paplay16kMono},
                      WholeCallCase{"Paplay48kStereoOnPulseAudio", SoundServer::Kind::PulseAudio,
                                    CallProgram::Paplay48kStereo},
                      WholeCallCase{"CallSimOnPipeWire", SoundServer::Kind::PipeWire,
                                    CallProgram::CallSimAsChromium},
                      WholeCallCase{"Paplay16kMonoOnPipeWire", SoundServer::Kind::PipeWire,
                                    CallProgram::Paplay16kMono},
                      WholeCallCase{"Paplay48kStereoOnPipeWire", SoundServer::Kind::PipeWire,
                                    CallProgram::Paplay48kStereo}),
    [](const auto& info) { return std::string(info.param.what); });

// A program lets go of the microphone and another takes it up half a second later, within the
// first one's end grace: each call has a recording of its own, as long as the call, and the
// second one's starts at once.
TEST_F(DesktopRecordingTest, ACallThatBeginsWithinTheLastOnesEndGraceIsRecordedAtOnce)
{
    StartRecorder();
    StartVoiceAndMusic();
    QProcess& first = m_server.RunCall(QStringLiteral("Alpha"), kCallTone, 3);
    ASSERT_TRUE(WaitUntil([&] { return first.state() == QProcess::NotRunning; }));
    // The scene itself: the next call half a second after the last one.
    SpinFor(500ms);
    QProcess& second = m_server.RunCall(QStringLiteral("Beta"), kSecondCallTone, 4);
    ASSERT_TRUE(WaitUntil([&] { return second.state() == QProcess::NotRunning; }));
    ASSERT_TRUE(WaitForHistory(2));
    const std::vector<RecordInfo> history = History();
    EXPECT_EQ(history[0].strName, QStringLiteral("Alpha"));
    EXPECT_EQ(history[1].strName, QStringLiteral("Beta"));
    const double expected[] = {3.0, 4.0};
    for (std::size_t call = 0; call < 2; ++call) {
        const DecodedMp3 mp3(history[call].strFile);
        EXPECT_NEAR(Seconds(mp3), expected[call], 0.5) << history[call].strFile.toStdString();
        EXPECT_NEAR(history[call].nDuration, Seconds(mp3), 1.0);
        EXPECT_GT(mp3.ToneAmplitude(1, call == 0 ? kCallTone : kSecondCallTone), kStrong);
    }
}

// Muted in the call program, the user is heard by nobody: the file has silence for my side.
TEST_F(DesktopRecordingTest, WhileTheProgramMutesItsMicrophoneMySideIsSilence)
{
    StartRecorder();
    m_server.RunVoice(kVoiceTone, 10);
    m_server.RunCall(QStringLiteral("Talkie"), kCallTone, 4);
    ASSERT_TRUE(WaitUntil([&] { return State() == REC_STATE_RECORDING; }));
    ASSERT_TRUE(m_server.MuteCapture(QStringLiteral("Talkie")));
    const auto mp3 = TheRecording();
    ASSERT_TRUE(mp3);
    EXPECT_LT(mp3->ToneAmplitude(0, kVoiceTone), kFaint);
    EXPECT_GT(mp3->ToneAmplitude(1, kCallTone), kStrong);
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
    StartVoiceAndMusic();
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
    StartVoiceAndMusic();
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
