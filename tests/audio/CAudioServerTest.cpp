/*
 * Tests CAudioServer over loopback TCP: SocketClient and AudioStreamer connect to its my-side and
 * remote-side listening ports, and MessageRecorder, set as m_hNotifyWnd, records what the server
 * posts. The first block of a side and every sixth after it produce a level message. Tests
 * therefore wait for these messages to know that the server has handled everything sent so far.
 * Audio reaches either a RecordingWriter given to the mixer through OpenWith, or a real MP3 that
 * StartRecording creates and DecodedMp3 checks for length and tone. The cases cover meter values,
 * recording states, pause and resume, a port limited to 62 connections and the eviction of quiet
 * ones, a port already in use, file-name limits, the singleton, pairing of streams and a side's
 * connection being replaced.
 */
#include "audio/CAudioServer.h"

#include "platform/LastError.h"
#include "platform/MessageBox.h"
#include "tests/audio/RecordingWriter.h"
#include "tests/audio/SocketClient.h"
#include "tests/support/DecodedMp3.h"
#include "tests/support/EventLoop.h"
#include "tests/support/MessageBoxes.h"
#include "tests/support/MessageRecorder.h"
#include "tools/skype-sim/AudioStreamer.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace ovento {
namespace {

using test::MessageRecorder;
using test::RecordingWriter;
using test::SocketClient;
using test::WaitUntil;

// Layout 1 keeps my side left and the remote side right, as in the mixer tests.
constexpr int kStereo = 1;

// Bytes of one block whose every sample is value, or whose every tenth sample is value and
// the rest are 0 (the samples the meter reads).
std::vector<std::uint8_t> BlockOf(std::int16_t value, bool onlyEveryTenth = false)
{
    std::vector<std::uint8_t> bytes(320);
    for (int i = 0; i < 160; ++i) {
        // With onlyEveryTenth, samples 0, 10, ..., 150 carry the value. The meter reads only
        // those, so the level matches a full block.
        const std::int16_t sample = (!onlyEveryTenth || i % 10 == 0) ? value : 0;
        // Little-endian, low byte first: -32768 is 0x8000 and gives bytes 0x00, 0x80.
        bytes[std::size_t(2 * i)] = std::uint8_t(std::uint16_t(sample) & 0xFF);
        bytes[std::size_t(2 * i + 1)] = std::uint8_t(std::uint16_t(sample) >> 8);
    }
    return bytes;
}

class CAudioServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The recorder is set before the ports start, so the first level message is not missed.
        m_server.m_hNotifyWnd = &m_window;
        // Built with ports 0, 0. The tests read the ports actually listened on back from the
        // server.
        ASSERT_TRUE(m_server.StartMySidePort());
        ASSERT_TRUE(m_server.StartRemoteSidePort());
    }

    std::uint16_t PortOf(bool mySide) const
    {
        return mySide ? m_server.MySideListeningPort() : m_server.RemoteSideListeningPort();
    }
    static UINT LevelMessageOf(bool mySide)
    {
        return mySide ? WM_AUDIO_LEVEL_MINE : WM_AUDIO_LEVEL_REMOTE;
    }
    // At least count, because more readings may already have come.
    bool WaitForLevels(bool mySide, std::size_t count)
    {
        return WaitUntil([&] { return m_window.Count(LevelMessageOf(mySide)) >= count; });
    }
    // Stereo pairs of 10 ms blocks, however the mixer grouped them for the writer.
    std::size_t PairsWritten()
    {
        std::size_t samples = 0;
        for (const auto& piece : m_writer.Blocks())
            samples += piece.size();
        // A stereo pair is 160 frames of two samples, which is 320 values, whatever the piece
        // boundaries.
        return samples / 320;
    }
    std::vector<WPARAM> Levels(bool mySide) const
    {
        std::vector<WPARAM> levels;
        for (const auto& m : m_window.Only(LevelMessageOf(mySide))) {
            // Level messages carry the level in wParam and always 0 in lParam.
            EXPECT_EQ(m.lParam, 0);
            levels.push_back(m.wParam);
        }
        return levels;
    }

    MessageRecorder m_window;
    // Outlives the server, whose mixer closes it last.
    RecordingWriter m_writer;
    // Declared after m_writer, so it is destroyed first and its mixer can still close the writer.
    CAudioServer m_server{0, 0};
};

class LevelTest : public CAudioServerTest, public ::testing::WithParamInterface<bool>
{};

TEST_P(LevelTest, FirstBlockReadsAtOnceThenEverySixthWithDecay)
{
    const bool mySide = GetParam();
    SocketClient client(PortOf(mySide));
    ASSERT_TRUE(client.Connected());
    // Read blocks: 1, 7, 13, 19, 25; the blocks between them are loud but not read.
    const std::vector<std::uint8_t> loud = BlockOf(20000);
    // The readings hold full scale, silence twice, a quiet 1000 and near full scale. The loud
    // blocks in between must leave no trace.
    const std::int16_t readValues[] = {-32768, 0, 0, 1000, 32767};
    const bool everyTenth[] = {true, false, false, true, false};
    for (int read = 0; read < 5; ++read) {
        ASSERT_TRUE(client.Send(BlockOf(readValues[read], everyTenth[read])));
        // No loud blocks follow the last read block, so block 25 is the last one sent.
        for (int skipped = 0; read < 4 && skipped < 5; ++skipped)
            ASSERT_TRUE(client.Send(loud));
    }
    ASSERT_TRUE(WaitForLevels(mySide, 5));
    // The extra time lets any unexpected sixth reading arrive before the count is checked.
    test::SpinFor(std::chrono::milliseconds(50));
    // Full scale gives 512, then each later reading decays the shown level by 4 (508, 504). The
    // quiet 1000 still only decays it to 500, and 32767 lifts it to 511.
    EXPECT_EQ(Levels(mySide), (std::vector<WPARAM>{512, 508, 504, 500, 511}));
    // A side's blocks never move the other side's meter.
    EXPECT_EQ(m_window.Count(LevelMessageOf(!mySide)), 0u);
}

INSTANTIATE_TEST_SUITE_P(Sides, LevelTest, ::testing::Bool());

struct StateCase
{
    int state;
    bool reachesMixer;
};

class StateTest : public CAudioServerTest, public ::testing::WithParamInterface<StateCase>
{};

TEST_P(StateTest, OnlyRecordingStatesHandBlocksToTheMixer)
{
    m_server.GetMixer()->OpenWith(kStereo, m_writer);
    // The mixer is open in every case, so only the state decides whether blocks reach it.
    m_server.ChangeState(GetParam().state);
    SocketClient mine(PortOf(true));
    SocketClient remote(PortOf(false));
    ASSERT_TRUE(mine.Send(BlockOf(1)));
    ASSERT_TRUE(remote.Send(BlockOf(2)));
    // The first block of each side moves its meter: both have been handled.
    ASSERT_TRUE(WaitForLevels(true, 1));
    ASSERT_TRUE(WaitForLevels(false, 1));
    // One block per side makes exactly one pair when the state lets blocks in.
    EXPECT_EQ(PairsWritten(), GetParam().reachesMixer ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(States, StateTest,
                         ::testing::Values(StateCase{REC_STATE_RECORDING, true},
                                           StateCase{REC_STATE_PAUSED, false},
                                           StateCase{REC_STATE_RESUMED, true},
                                           StateCase{REC_STATE_STOPPED, false},
                                           StateCase{REC_STATE_IDLE, false}));

TEST_F(CAudioServerTest, APauseKeepsAudioOutAndTheResumeLetsItIn)
{
    m_server.GetMixer()->OpenWith(kStereo, m_writer);
    SocketClient mine(PortOf(true));
    SocketClient remote(PortOf(false));
    // Level readings come with blocks 1, 7 and 13 of each side: when a step's reading has
    // come for both sides, every block of that step has been handled.
    const int states[] = {REC_STATE_RECORDING, REC_STATE_PAUSED, REC_STATE_RESUMED};
    // Step 0 sends block 1, and steps 1 and 2 each start with a read block (7 and 13). The reading
    // of a step therefore comes with its first block.
    const int blocksPerSide[] = {1, 6, 6};
    // The six paused pairs are never written: recording adds 1, the pause 0, the resume 6.
    const std::size_t pairsAfter[] = {1, 1, 7};
    for (int step = 0; step < 3; ++step) {
        m_server.ChangeState(states[step]);
        for (int block = 0; block < blocksPerSide[step]; ++block) {
            ASSERT_TRUE(mine.Send(BlockOf(std::int16_t(block + 1))));
            ASSERT_TRUE(remote.Send(BlockOf(std::int16_t(-block - 1))));
        }
        ASSERT_TRUE(WaitForLevels(true, std::size_t(step + 1)));
        ASSERT_TRUE(WaitForLevels(false, std::size_t(step + 1)));
        EXPECT_EQ(PairsWritten(), pairsAfter[step]) << "after step " << step;
    }
    // Exactly one reading per step, so nothing past block 13 was read.
    EXPECT_EQ(Levels(true).size(), 3u);
}

TEST(CAudioServerFullPortTest, SixtyTwoLiveConnectionsAreServedAndTheNextIsRefused)
{
    MessageRecorder window;
    // No connection goes quiet during the test, so none makes room.
    CAudioServer server(0, 0, std::chrono::hours(1));
    server.m_hNotifyWnd = &window;
    ASSERT_TRUE(server.StartMySidePort());
    const std::uint16_t port = server.MySideListeningPort();
    std::vector<std::unique_ptr<SocketClient>> clients;
    for (int i = 0; i < 62; ++i)
        clients.push_back(std::make_unique<SocketClient>(port));
    ASSERT_TRUE(WaitUntil([&] { return server.ConnectionCount() == 62; }));
    SocketClient refused(port);
    // The 63rd connection is closed by the server instead of being queued.
    EXPECT_TRUE(refused.WasDropped());

    // The port still serves its connections and takes a new one once there is room.
    ASSERT_TRUE(clients.back()->Send(BlockOf(-32768)));
    // The newest of the 62 connections is served like any other.
    ASSERT_TRUE(WaitUntil([&] { return window.Count(WM_AUDIO_LEVEL_MINE) == 1; }));
    clients.front()->Close();
    // Closing one connection frees its place, and the next connect is taken in.
    ASSERT_TRUE(WaitUntil([&] { return server.ConnectionCount() == 61; }));
    clients.push_back(std::make_unique<SocketClient>(port));
    EXPECT_TRUE(WaitUntil([&] { return server.ConnectionCount() == 62; }));
}

TEST(CAudioServerFullPortTest, AFullPortClosesItsOldestQuietConnectionForANewOne)
{
    constexpr auto kQuietAfter = std::chrono::milliseconds(500);
    MessageRecorder window;
    CAudioServer server(0, 0, kQuietAfter);
    server.m_hNotifyWnd = &window;
    ASSERT_TRUE(server.StartMySidePort());
    const std::uint16_t port = server.MySideListeningPort();
    std::vector<std::unique_ptr<SocketClient>> idle;
    for (int i = 0; i < 62; ++i)
        idle.push_back(std::make_unique<SocketClient>(port));
    ASSERT_TRUE(WaitUntil([&] { return server.ConnectionCount() == 62; }));
    // All 62 connections are now quiet and have been for longer than kQuietAfter.
    test::SpinFor(kQuietAfter + std::chrono::milliseconds(100));
    // The oldest connection speaks up again: the next oldest is the one to go.
    ASSERT_TRUE(idle[0]->Send(BlockOf(0)));
    ASSERT_TRUE(WaitUntil([&] { return window.Count(WM_AUDIO_LEVEL_MINE) == 1; }));

    SocketClient call(port);
    // Quiet connections are evicted oldest first, skipping idle[0] because it just spoke.
    EXPECT_TRUE(idle[1]->WasDropped());
    // The quiet connection is closed before the call's is taken in.
    EXPECT_TRUE(WaitUntil([&] { return server.ConnectionCount() == 62; }));
    // The call's stream carries the side once the oldest connection is quiet again.
    const std::vector<std::uint8_t> loud = BlockOf(32767);
    EXPECT_TRUE(WaitUntil([&] {
        // Sends on every poll. The call's blocks move the meter to 511 only once the side's stream
        // is the call's, after idle[0] has gone quiet again.
        call.Send(loud);
        return !window.Only(WM_AUDIO_LEVEL_MINE).empty() &&
               window.Only(WM_AUDIO_LEVEL_MINE).back().wParam == 511;
    }));
    // The side's former stream is closed when the call takes over.
    EXPECT_TRUE(idle[0]->WasDropped());
}

TEST(CAudioServerPortTest, ABusyPortShowsItsOwnMessageOnceAndTheOtherPortWorks)
{
    // A listening loopback socket bound to port 0 holds a port chosen by the system, so the server
    // cannot bind it.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    socklen_t length = sizeof local;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&local), &length);
    const std::uint16_t busyPort = ntohs(local.sin_port);

    std::vector<std::pair<QString, QString>> boxes;
    SetMessageBoxHandler([&boxes](const QString& text, const QString& caption) {
        boxes.push_back({text, caption});
    });
    MessageRecorder window;
    {
        CAudioServer server(busyPort, 0);
        server.m_hNotifyWnd = &window;
        EXPECT_FALSE(server.StartMySidePort());
        EXPECT_TRUE(server.StartRemoteSidePort());
        SocketClient remote(server.RemoteSideListeningPort());
        ASSERT_TRUE(remote.Send(BlockOf(640)));
        EXPECT_TRUE(WaitUntil([&] { return window.Count(WM_AUDIO_LEVEL_REMOTE) == 1; }));
    }
    test::PassOverMessageBoxes();
    ::close(holder);
    // One box for the busy port, and none for the remote port that started.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, QStringLiteral("Create socket failed! Please make sure your "
                                             "firewall/anti-virus software does NOT block the "
                                             "port '%1'!")
                                  .arg(busyPort));
    EXPECT_EQ(boxes[0].second, QStringLiteral("Ovento Recorder"));
    // The failed port posts no level messages.
    EXPECT_EQ(window.Count(WM_AUDIO_LEVEL_MINE), 0u);
}

class StartRecordingTest : public ::testing::TestWithParam<StateCase>
{};

TEST_P(StartRecordingTest, OpensTheFileOnlyWhenNoRecordingIsInProgress)
{
    QTemporaryDir dir;
    CAudioServer server(0, 0);
    // The state is set directly, without ChangeState, so only StartRecording's own check is
    // tested.
    server.m_state = GetParam().state;
    // StartRecording appends .mp3 to the stem it is given.
    server.StartRecording(dir.path() + "/call", 32000, 64, kStereo);
    EXPECT_EQ(server.GetMixer()->IsRecording(), GetParam().reachesMixer);
    // Waiting for the writer before checking the disk, so the file's presence is settled.
    ASSERT_TRUE(server.GetMixer()->WaitUntilWritten(std::chrono::seconds(10)));
    EXPECT_EQ(QFileInfo::exists(dir.path() + "/call.mp3"), GetParam().reachesMixer);
}

INSTANTIATE_TEST_SUITE_P(States, StartRecordingTest,
                         ::testing::Values(StateCase{REC_STATE_RECORDING, false},
                                           StateCase{REC_STATE_PAUSED, false},
                                           StateCase{REC_STATE_RESUMED, false},
                                           StateCase{REC_STATE_STOPPED, true},
                                           StateCase{REC_STATE_IDLE, true}));

TEST(CAudioServerFileTest, AFileNameLongerThanTheLimitIsRefused)
{
    QTemporaryDir dir;
    CAudioServer server(0, 0);
    // Nested folders of 200 characters bring the path up to the limit while every name stays
    // within what the file system takes.
    constexpr int kLongestStem = CAudioServer::kMaxFileNameLength - 4;
    QString base = dir.path() + '/';
    // Each folder added leaves at least 50 characters for the last name. Once the loop stops, that
    // name is under 251 characters, within a file system's limit.
    while (base.size() + 201 <= kLongestStem - 50)
        base += QString(200, 'a') + '/';
    ASSERT_TRUE(QDir().mkpath(base));
    const QString fits = base + QString(kLongestStem - base.size(), 'c');
    SetLastError(0);
    // One character past the limit: nothing opens, and the same error is reported as for a missing
    // name.
    server.StartRecording(fits + "b", 16000, 32, 0);
    EXPECT_FALSE(server.GetMixer()->IsRecording());
    EXPECT_EQ(GetLastError(), kMp3ErrorNoFileName);
    server.StartRecording(fits, 16000, 32, 0);
    EXPECT_TRUE(server.GetMixer()->IsRecording());
}

TEST(CAudioServerFileTest, DestroyInstanceFinishesAnOpenRecording)
{
    QTemporaryDir dir;
    CAudioServer* server = CAudioServer::GetInstance();
    ASSERT_NE(server, nullptr);
    // GetInstance returns the same server on every call until it is destroyed.
    EXPECT_EQ(CAudioServer::GetInstance(), server);
    EXPECT_EQ(server->m_state, REC_STATE_IDLE);
    server->StartRecording(dir.path() + "/call", 44100, 128, kStereo);
    // Set directly, so OnMySideBlock and OnRemoteSideBlock below go to the mixer without any
    // sockets.
    server->m_state = REC_STATE_RECORDING;
    std::int16_t silence[160] = {};
    // 100 pairs of 10 ms make one second of audio, hence at least 44100 samples per channel.
    for (int i = 0; i < 100; ++i) {
        server->GetMixer()->OnMySideBlock(CBuffer(silence, 320));
        server->GetMixer()->OnRemoteSideBlock(CBuffer(silence, 320));
    }
    // DestroyInstance must finish the file: the MP3 frames have to cover it and decode without
    // error.
    CAudioServer::DestroyInstance();
    const test::DecodedMp3 mp3(dir.path() + "/call.mp3");
    EXPECT_TRUE(mp3.FramesCoverFile());
    EXPECT_TRUE(mp3.DecodedCleanly()) << mp3.DecodeError();
    EXPECT_GE(mp3.Channel(0).size(), 44100u);
}

TEST_F(CAudioServerTest, BothStreamsAreRecordedIntoTheFileSideBySide)
{
    QTemporaryDir dir;
    m_server.StartRecording(dir.path() + "/call", 48000, 192, kStereo);
    m_server.m_state = REC_STATE_RECORDING;
    AudioStreamer::Options mine;
    mine.port = PortOf(true);
    mine.toneHz = AudioStreamer::kMySideToneHz;
    mine.asFastAsPossible = true;
    // Blocks 1, 7, ..., 301 are read, which makes the 51 readings waited for below.
    mine.totalBlocks = 301;
    AudioStreamer::Options remote = mine;
    remote.port = PortOf(false);
    remote.toneHz = AudioStreamer::kRemoteSideToneHz;
    AudioStreamer myStream(mine);
    AudioStreamer remoteStream(remote);
    ASSERT_TRUE(myStream.Start());
    ASSERT_TRUE(remoteStream.Start());
    // Block 301 is a level reading: when it is posted, every block has been handled.
    ASSERT_TRUE(WaitForLevels(true, 51));
    ASSERT_TRUE(WaitForLevels(false, 51));
    m_server.StopRecording();
    ASSERT_TRUE(m_server.GetMixer()->WaitUntilWritten(std::chrono::seconds(10)));

    const test::DecodedMp3 mp3(dir.path() + "/call.mp3");
    ASSERT_TRUE(mp3.DecodedCleanly()) << mp3.DecodeError();
    ASSERT_EQ(mp3.Channels(), 2);
    // Every block has its partner although the streams arrive much faster than real time:
    // the file is as long as the call (plus the encoder's delay), not one side after another.
    EXPECT_GE(mp3.Channel(0).size(), 3u * 48000u);
    // 300 blocks of 10 ms is 3 s, at 48000 samples per second. Up to four MP3 frames of 1152
    // samples allow for the encoder's delay and the last block.
    EXPECT_LE(mp3.Channel(0).size(), 3u * 48000u + 4u * 1152u);
    const double present = 0.5 * AudioStreamer::kDefaultAmplitude;
    const double absent = 0.01 * AudioStreamer::kDefaultAmplitude;
    EXPECT_GT(mp3.ToneAmplitude(0, AudioStreamer::kMySideToneHz), present);
    EXPECT_GT(mp3.ToneAmplitude(1, AudioStreamer::kRemoteSideToneHz), present);
    // Each tone is strong in its own channel and below 1% of the amplitude in the other, so the
    // sides do not leak into each other.
    EXPECT_LT(mp3.ToneAmplitude(0, AudioStreamer::kRemoteSideToneHz), absent);
    EXPECT_LT(mp3.ToneAmplitude(1, AudioStreamer::kMySideToneHz), absent);
}

// A side far ahead of its partner (a sender that does not pace itself) waits in the mixer, so
// the partner that connects late still gets every block paired instead of finding them
// written alone.
TEST(CAudioServerPairingTest, ASideFarAheadWaitsForItsPartner)
{
    RecordingWriter writer;
    MessageRecorder window;
    CAudioServer server(0, 0);
    server.m_hNotifyWnd = &window;
    ASSERT_TRUE(server.StartMySidePort());
    ASSERT_TRUE(server.StartRemoteSidePort());
    server.GetMixer()->OpenWith(kStereo, writer);
    server.m_state = REC_STATE_RECORDING;
    constexpr int kBlocks = 200;
    AudioStreamer::Options mine;
    mine.port = server.MySideListeningPort();
    mine.toneHz = AudioStreamer::kMySideToneHz;
    mine.asFastAsPossible = true;
    mine.totalBlocks = kBlocks;
    AudioStreamer::Options remote = mine;
    remote.port = server.RemoteSideListeningPort();
    remote.toneHz = AudioStreamer::kRemoteSideToneHz;
    AudioStreamer myStream(mine);
    ASSERT_TRUE(myStream.Start());
    // My side runs ahead by at least 64 blocks, and 300 ms more, before the remote side connects.
    ASSERT_TRUE(WaitUntil([&] { return myStream.BlocksSent() >= 64; }));
    test::SpinFor(std::chrono::milliseconds(300));
    AudioStreamer remoteStream(remote);
    ASSERT_TRUE(remoteStream.Start());
    ASSERT_TRUE(WaitUntil([&] {
        std::size_t values = 0;
        for (const auto& piece : writer.Blocks())
            values += piece.size();
        return values >= std::size_t(kBlocks) * 320;
    }));
    server.GetMixer()->Close();

    std::vector<std::int16_t> samples;
    for (const auto& piece : writer.Blocks())
        samples.insert(samples.end(), piece.begin(), piece.end());
    // Exactly 200 pairs of 320 values, so no block of either side was written alone.
    ASSERT_EQ(samples.size(), std::size_t(kBlocks) * 320);
    for (int block = 0; block < kBlocks; ++block) {
        bool leftHeard = false;
        bool rightHeard = false;
        // Steps by frame: samples[i] is my side's left sample, samples[i + 1] the remote side's
        // right sample.
        for (std::size_t i = std::size_t(block) * 320; i < std::size_t(block + 1) * 320; i += 2) {
            leftHeard = leftHeard || samples[i] != 0;
            rightHeard = rightHeard || samples[i + 1] != 0;
        }
        ASSERT_TRUE(leftHeard && rightHeard) << "block " << block << " was written alone";
    }
}

struct TakeoverCase
{
    const char* name;
    // Blocks the remote side's old connection sends before its new stream starts; it stays
    // open afterwards.
    int oldBlocks;
    // The recording already runs while the old connection streams (beside my side's first
    // stream): Skype reconnects the side mid-call. Otherwise the old connection is stale from
    // before the call.
    bool midCall;
};

class StreamTakeoverTest : public CAudioServerTest,
                           public ::testing::WithParamInterface<TakeoverCase>
{
protected:
    // Unpaced streams of a fixed number of blocks on one side's port.
    AudioStreamer::Options Stream(bool mySide, int blocks) const
    {
        AudioStreamer::Options options;
        options.port = PortOf(mySide);
        options.toneHz = mySide ? AudioStreamer::kMySideToneHz : AudioStreamer::kRemoteSideToneHz;
        options.asFastAsPossible = true;
        options.totalBlocks = std::uint64_t(blocks);
        return options;
    }
    void StartRecording(const QTemporaryDir& dir)
    {
        m_server.StartRecording(dir.path() + "/call", 32000, 64, kStereo);
        // The state is set by hand so that incoming blocks reach the mixer.
        m_server.m_state = REC_STATE_RECORDING;
    }
};

TEST_P(StreamTakeoverTest, TheNewStreamOfASideIsRecordedAndTheOldConnectionClosed)
{
    const TakeoverCase c = GetParam();
    constexpr int kOldToneHz = 700;
    constexpr int kNewBlocks = 200;
    QTemporaryDir dir;
    AudioStreamer myFirstStream(Stream(true, c.oldBlocks));
    if (c.midCall) {
        StartRecording(dir);
        ASSERT_TRUE(myFirstStream.Start());
    }
    SocketClient oldConnection(PortOf(false));
    AudioStreamer::Options old;
    old.toneHz = kOldToneHz;
    for (int k = 0; k < c.oldBlocks; ++k) {
        std::vector<std::int16_t> samples(AudioStreamer::kBlockSamples);
        AudioStreamer::FillBlock(old, std::uint64_t(k), samples.data());
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples.data());
        // The old connection sends raw blocks of the 700 Hz tone, so they can be told apart in the
        // file.
        ASSERT_TRUE(oldConnection.Send({bytes, bytes + AudioStreamer::kBlockBytes}));
    }
    // Everything of the first streams has been handled once only the old connection is left.
    ASSERT_TRUE(WaitForLevels(false, std::size_t(c.oldBlocks + 5) / 6));
    // One connection left means my first stream has finished and closed, and only the old remote
    // connection stays open.
    ASSERT_TRUE(WaitUntil([&] { return m_server.ConnectionCount() == 1; }));
    // The old connection must have gone quiet, or the new remote stream could not take over the
    // side.
    test::SpinFor(CEventSocketServer::kDefaultQuietAfter + std::chrono::milliseconds(100));
    if (!c.midCall)
        StartRecording(dir);

    AudioStreamer myStream(Stream(true, kNewBlocks));
    AudioStreamer remoteStream(Stream(false, kNewBlocks));
    ASSERT_TRUE(myStream.Start());
    ASSERT_TRUE(remoteStream.Start());
    // Taking over the side closes the old connection.
    EXPECT_TRUE(oldConnection.WasDropped());
    // The server has read everything once every connection is gone.
    ASSERT_TRUE(WaitUntil([&] { return m_server.ConnectionCount() == 0; }));
    EXPECT_FALSE(remoteStream.Failed());
    m_server.StopRecording();
    ASSERT_TRUE(m_server.GetMixer()->WaitUntilWritten(std::chrono::seconds(10)));

    const test::DecodedMp3 mp3(dir.path() + "/call.mp3");
    ASSERT_TRUE(mp3.DecodedCleanly()) << mp3.DecodeError();
    ASSERT_EQ(mp3.Channels(), 2);
    // Mid-call, my first stream's 100 blocks paired with the old connection's 100, so the file
    // holds 300 pairs.
    const int pairs = kNewBlocks + (c.midCall ? c.oldBlocks : 0);
    // Every block of both sides is paired: the file is as long as the call.
    EXPECT_GE(mp3.Channel(0).size(), std::size_t(pairs) * 320u);
    EXPECT_LE(mp3.Channel(0).size(), std::size_t(pairs) * 320u + 4u * 1152u);
    // The new stream's share of the remote channel: 200 / 300 mid-call, 1 for the stale
    // connection.
    const double newShare = double(kNewBlocks) / pairs;
    const double amplitude = AudioStreamer::kDefaultAmplitude;
    EXPECT_GT(mp3.ToneAmplitude(0, AudioStreamer::kMySideToneHz), 0.8 * amplitude);
    EXPECT_GT(mp3.ToneAmplitude(1, AudioStreamer::kRemoteSideToneHz), 0.5 * newShare * amplitude);
    if (c.midCall)
        EXPECT_GT(mp3.ToneAmplitude(1, kOldToneHz), 0.5 * (1 - newShare) * amplitude);
    else
        EXPECT_LT(mp3.ToneAmplitude(1, kOldToneHz), 0.01 * amplitude);
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamTakeoverTest,
                         ::testing::Values(TakeoverCase{"StaleConnectionBeforeTheCall", 1, false},
                                           TakeoverCase{"SkypeReconnectsMidCall", 100, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ovento
