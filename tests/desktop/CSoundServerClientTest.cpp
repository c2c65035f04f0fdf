#include "desktop/CSoundServerClient.h"

#include "tests/desktop/SoundServer.h"
#include "tests/desktop/ToneLevel.h"
#include "tests/support/EventLoop.h"
#include "tests/support/MessageRecorder.h"
#include "tests/tools/PcmListener.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace ovento::test {
namespace {

using namespace std::chrono_literals;

constexpr int kCallTone = 440;
constexpr int kVoiceTone = 700;
constexpr int kMusicTone = 1500;
// Two seconds of 16 kHz 16-bit mono.
constexpr std::uint64_t kTwoSeconds = 64000;

// The sound server, the recorder's client of it and a window for what the client posts.
class SoundServerClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Start()) << m_server.Failure().toStdString();
        m_client = std::make_unique<CSoundServerClient>(&m_window,
                                                        CSoundServerClient::Timings{200ms, 500ms});
        ASSERT_TRUE(m_client->Start());
        ASSERT_TRUE(WaitUntil([this] { return m_client->IsConnected(); }));
    }

    void TearDown() override
    {
        m_client.reset();
        m_server.EndPrograms();
    }

    std::vector<WPARAM> CallMessages() const
    {
        std::vector<WPARAM> changes;
        for (const RecordedMessage& message : m_window.Only(WM_DESKTOP_CALL))
            changes.push_back(message.wParam);
        return changes;
    }

    // The client's call and the messages it posted, once the window has them all.
    bool WaitForCall(const QString& program, const std::vector<WPARAM>& messages = {1})
    {
        return WaitUntil(
            [&] { return m_client->CallProgram() == program && CallMessages() == messages; });
    }

    static QByteArray HeadOf(const PcmListener& listener)
    {
        const auto connections = listener.Connections();
        return connections.empty() ? QByteArray() : connections.front().head;
    }

    static std::uint64_t BytesOf(const PcmListener& listener)
    {
        std::uint64_t bytes = 0;
        for (const auto& connection : listener.Connections())
            bytes += connection.bytes;
        return bytes;
    }

    SoundServer m_server;
    MessageRecorder m_window;
    std::unique_ptr<CSoundServerClient> m_client;
};

struct NoCallCase
{
    const char* what;
    QStringList arguments; // call-sim's, started before a real call
};

class SoundsThatAreNoCall : public SoundServerClientTest,
                            public ::testing::WithParamInterface<NoCallCase>
{};

// A program that is no call runs first; the call that follows must be the first one seen.
TEST_P(SoundsThatAreNoCall, AreNotTakenForACall)
{
    m_server.RunCallSim(GetParam().arguments);
    SpinFor(500ms);
    m_server.RunCall(QStringLiteral("Talkie"), kCallTone, 10);
    EXPECT_TRUE(WaitForCall(QStringLiteral("Talkie")));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, SoundsThatAreNoCall,
    ::testing::Values(NoCallCase{"Music", {"--name", "Music", "--tone", "1500", "--seconds", "10"}},
                      NoCallCase{"Memo",
                                 {"--name", "Memo", "--record-from", "mic", "--seconds", "10"}},
                      NoCallCase{"Grabber",
                                 {"--name", "Grabber", "--tone", "900", "--record-from",
                                  "speaker.monitor", "--seconds", "10"}}),
    [](const auto& info) { return std::string(info.param.what); });

// Skype may be attached while calls in other programs are switched off: its process is still
// never taken for a call once they are switched on.
TEST(SoundServerClient, AProcessIgnoredBeforeTheStartIsIgnoredOnceStarted)
{
    SoundServer server;
    ASSERT_TRUE(server.Start()) << server.Failure().toStdString();
    MessageRecorder window;
    CSoundServerClient client(&window, CSoundServerClient::Timings{200ms, 500ms});
    const QProcess& attached = server.RunCall(QStringLiteral("Attached"), kCallTone, 10);
    ASSERT_TRUE(WaitUntil([&] { return attached.processId() > 0; }));
    client.IgnoreProcess(attached.processId());
    ASSERT_TRUE(client.Start());
    ASSERT_TRUE(WaitUntil([&] { return client.IsConnected(); }));
    SpinFor(1s);
    server.RunCall(QStringLiteral("Talkie"), kCallTone, 10);
    EXPECT_TRUE(WaitUntil([&] { return client.CallProgram() == QStringLiteral("Talkie"); }))
        << client.CallProgram().toStdString();
    client.Stop();
    server.EndPrograms();
}

// Skype plays and records from helper processes of its own: the processes the attached one
// started (here, this test's call programs) are ignored with it, until it is forgotten.
TEST(SoundServerClient, TheProcessesAnIgnoredOneStartedAreIgnoredWithIt)
{
    SoundServer server;
    ASSERT_TRUE(server.Start()) << server.Failure().toStdString();
    MessageRecorder window;
    CSoundServerClient client(&window, CSoundServerClient::Timings{200ms, 500ms});
    client.IgnoreProcess(::getpid());
    ASSERT_TRUE(client.Start());
    ASSERT_TRUE(WaitUntil([&] { return client.IsConnected(); }));
    server.RunCall(QStringLiteral("Helper"), kCallTone, 10);
    SpinFor(1s);
    EXPECT_TRUE(client.CallProgram().isEmpty());
    client.IgnoreProcess(0);
    server.RunCall(QStringLiteral("Talkie"), kCallTone, 10);
    EXPECT_TRUE(WaitUntil([&] { return !client.CallProgram().isEmpty(); }));
    client.Stop();
    server.EndPrograms();
}

TEST_F(SoundServerClientTest, SendsMySideAndOnlyTheCallProgramsPlaybackToThePorts)
{
    m_server.RunVoice(kVoiceTone, 10);
    m_server.RunMusic(QStringLiteral("Music"), kMusicTone, 10);
    m_server.RunCall(QStringLiteral("Talkie"), kCallTone, 10);
    ASSERT_TRUE(WaitForCall(QStringLiteral("Talkie")));

    PcmListener mySide;
    PcmListener remoteSide;
    m_client->StartStreams(mySide.Port(), remoteSide.Port(), 0);
    ASSERT_TRUE(WaitUntil(
        [&] { return BytesOf(mySide) >= kTwoSeconds && BytesOf(remoteSide) >= kTwoSeconds; }));
    const QByteArray mine = HeadOf(mySide);
    const QByteArray remote = HeadOf(remoteSide);
    EXPECT_GT(ToneLevel(mine, kVoiceTone), 2000);
    EXPECT_LT(ToneLevel(mine, kCallTone), 200);
    EXPECT_LT(ToneLevel(mine, kMusicTone), 200);
    EXPECT_GT(ToneLevel(remote, kCallTone), 2000);
    EXPECT_LT(ToneLevel(remote, kVoiceTone), 200);
    EXPECT_LT(ToneLevel(remote, kMusicTone), 200);

    m_client->StopStreams();
    EXPECT_TRUE(WaitUntil([&] {
        return mySide.Connections().front().closed && remoteSide.Connections().front().closed;
    }));
}

struct SideCase
{
    int recSide;
    bool mine;
    bool remote;
};

class OneSideOnly : public SoundServerClientTest, public ::testing::WithParamInterface<SideCase>
{};

TEST_P(OneSideOnly, OpensOnlyTheSidesRecorded)
{
    m_server.RunCall(QStringLiteral("Talkie"), kCallTone, 10);
    ASSERT_TRUE(WaitForCall(QStringLiteral("Talkie")));
    PcmListener mySide;
    PcmListener remoteSide;
    m_client->StartStreams(mySide.Port(), remoteSide.Port(), GetParam().recSide);
    PcmListener& recorded = GetParam().mine ? mySide : remoteSide;
    ASSERT_TRUE(WaitUntil([&] { return BytesOf(recorded) > 0; }));
    SpinFor(300ms);
    EXPECT_EQ(!mySide.Connections().empty(), GetParam().mine);
    EXPECT_EQ(!remoteSide.Connections().empty(), GetParam().remote);
}

INSTANTIATE_TEST_SUITE_P(Sides, OneSideOnly,
                         ::testing::Values(SideCase{1, true, false}, SideCase{2, false, true}));

TEST_F(SoundServerClientTest, ADeviceSwitchKeepsTheCallAndMovesMySide)
{
    m_server.RunVoice(kVoiceTone, 10);
    m_server.RunCall(QStringLiteral("Talkie"), kCallTone, 4,
                     {QStringLiteral("--switch-to"), QStringLiteral("mic2"),
                      QStringLiteral("--switch-after"), QStringLiteral("1")});
    ASSERT_TRUE(WaitForCall(QStringLiteral("Talkie")));
    PcmListener mySide;
    PcmListener remoteSide;
    m_client->StartStreams(mySide.Port(), remoteSide.Port(), 0);
    // Past the switch my side goes on: more than the second before it arrives.
    ASSERT_TRUE(WaitUntil([&] { return BytesOf(mySide) >= kTwoSeconds; }));
    EXPECT_EQ(CallMessages(), std::vector<WPARAM>{1});
    EXPECT_EQ(mySide.Connections().size(), 1u);
    // The call ends once its capture is gone for good.
    EXPECT_TRUE(WaitForCall({}, {1, 0}));
}

TEST_F(SoundServerClientTest, AServerThatGoesAwayEndsTheCallAndOneThatComesBackIsPickedUp)
{
    m_server.RunCall(QStringLiteral("Talkie"), kCallTone, 30);
    ASSERT_TRUE(WaitForCall(QStringLiteral("Talkie")));
    PcmListener mySide;
    PcmListener remoteSide;
    m_client->StartStreams(mySide.Port(), remoteSide.Port(), 0);
    ASSERT_TRUE(WaitUntil([&] { return BytesOf(mySide) > 0 && BytesOf(remoteSide) > 0; }));

    m_server.Kill();
    m_server.EndPrograms();
    ASSERT_TRUE(WaitUntil([&] { return !m_client->IsConnected(); }));
    EXPECT_TRUE(WaitForCall({}, {1, 0}));
    EXPECT_TRUE(WaitUntil([&] {
        return mySide.Connections().front().closed && remoteSide.Connections().front().closed;
    }));

    ASSERT_TRUE(m_server.Start()) << m_server.Failure().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return m_client->IsConnected(); }));
    m_server.RunCall(QStringLiteral("Talkie"), kCallTone, 10);
    EXPECT_TRUE(WaitForCall(QStringLiteral("Talkie"), {1, 0, 1}));
    EXPECT_EQ(m_window.Only(WM_SOUND_SERVER),
              (std::vector<RecordedMessage>{
                  {WM_SOUND_SERVER, 1, 0}, {WM_SOUND_SERVER, 0, 0}, {WM_SOUND_SERVER, 1, 0}}));
}

TEST(SoundServerClient, WithoutAServerItWaitsQuietlyAndNeverStartsOne)
{
    SoundServer server; // only its address: nothing listens there yet
    MessageRecorder window;
    CSoundServerClient client(&window, CSoundServerClient::Timings{200ms, 500ms});
    ASSERT_TRUE(client.Start());
    SpinFor(700ms);
    EXPECT_FALSE(client.IsConnected());
    EXPECT_TRUE(window.All().empty());
    ASSERT_TRUE(server.Start()) << server.Failure().toStdString();
    EXPECT_TRUE(WaitUntil([&] {
        return window.Only(WM_SOUND_SERVER) ==
               std::vector<RecordedMessage>{{WM_SOUND_SERVER, 1, 0}};
    }));
    EXPECT_TRUE(client.IsConnected());
}

} // namespace
} // namespace ovento::test
