#include "audio/CAudioServer.h"
#include "tests/audio/SocketClient.h"
#include "tests/audio/TonePairs.h"
#include "tests/support/DecodedMp3.h"
#include "tests/support/EventLoop.h"
#include "tests/support/MessageRecorder.h"
#include "tools/skype-sim/AudioStreamer.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ovento {
namespace {

using test::MessageRecorder;
using test::SocketClient;
using test::WaitUntil;

constexpr int kStereo = 1;

// All a pipe's bytes until every writer has closed it.
std::vector<char> ReadToTheEnd(int pipe)
{
    ::fcntl(pipe, F_SETFL, 0);
    std::vector<char> bytes;
    char chunk[4096];
    for (ssize_t got; (got = ::read(pipe, chunk, sizeof chunk)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + got);
    return bytes;
}

class AudioFaultsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server.m_hNotifyWnd = &m_window;
        ASSERT_TRUE(m_server.StartMySidePort());
        ASSERT_TRUE(m_server.StartRemoteSidePort());
    }

    AudioStreamer::Options Side(bool mySide, int blocks, bool asFastAsPossible) const
    {
        AudioStreamer::Options side;
        side.port = mySide ? m_server.MySideListeningPort() : m_server.RemoteSideListeningPort();
        side.toneHz = mySide ? AudioStreamer::kMySideToneHz : AudioStreamer::kRemoteSideToneHz;
        side.totalBlocks = std::uint64_t(blocks);
        side.asFastAsPossible = asFastAsPossible;
        return side;
    }
    bool WaitForFinished(std::size_t count)
    {
        return WaitUntil([&] { return m_window.Count(WM_RECORD_FINISHED) >= count; });
    }
    // The reading end of a FIFO made the recording's file, with room for 4 KiB: a disk that
    // takes nothing more until DiskMovesAgain.
    static int StalledDisk(const QString& fifo)
    {
        const int disk = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        if (disk >= 0 && ::fcntl(disk, F_SETPIPE_SZ, 4096) <= 0) {
            ::close(disk);
            return -1;
        }
        return disk;
    }
    // Reads the FIFO to its end while the writer finishes the file, then copies what it took
    // into a regular file to decode; true when the file was reported finished.
    bool DiskMovesAgain(int disk, const QString& copyPath)
    {
        std::vector<char> written;
        std::thread reader([&] { written = ReadToTheEnd(disk); });
        const bool finished = WaitForFinished(1);
        reader.join();
        ::close(disk);
        QFile copy(copyPath);
        return copy.open(QIODevice::WriteOnly) &&
               copy.write(written.data(), qint64(written.size())) == qint64(written.size()) &&
               finished;
    }

    QTemporaryDir m_dir;
    MessageRecorder m_window;
    CAudioServer m_server{0, 0};
};

// The recording's "file" is a FIFO nobody reads, whose 4 KiB fill after half a second of
// audio: a disk that stalls. The sockets are still read to the last block, Stop returns, and
// once the disk moves again the file is finished and reported whole.
TEST_F(AudioFaultsTest, AStalledDiskHoldsUpNeitherTheSocketsNorTheStop)
{
    const QString path = m_dir.path() + "/call.mp3";
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    m_server.StartRecording(m_dir.path() + "/call", 32000, 64, kStereo);
    ASSERT_TRUE(m_server.GetMixer()->WaitUntilWritten(std::chrono::seconds(10)));
    const int disk = StalledDisk(path);
    ASSERT_GE(disk, 0);
    m_server.ChangeState(REC_STATE_RECORDING);

    AudioStreamer mine(Side(true, 301, true));
    AudioStreamer remote(Side(false, 301, true));
    ASSERT_TRUE(mine.Start());
    ASSERT_TRUE(remote.Start());
    // Block 301 is a level reading: when it is posted, every block has been read.
    ASSERT_TRUE(WaitUntil([&] {
        return m_window.Count(WM_AUDIO_LEVEL_MINE) >= 51 &&
               m_window.Count(WM_AUDIO_LEVEL_REMOTE) >= 51;
    }));
    m_server.StopRecording();
    EXPECT_EQ(m_server.m_state, REC_STATE_STOPPED);
    test::SpinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(m_window.Count(WM_RECORD_FINISHED), 0u) << "the file cannot be finished yet";

    ASSERT_TRUE(DiskMovesAgain(disk, m_dir.path() + "/copy.mp3"));
    const test::RecordedMessage report = m_window.Only(WM_RECORD_FINISHED).at(0);
    EXPECT_EQ(report.lParam, CWriterStage::kFileComplete);
    EXPECT_EQ(report.wParam, 3010u);

    const test::DecodedMp3 mp3(m_dir.path() + "/copy.mp3");
    EXPECT_TRUE(mp3.FramesCoverFile());
    ASSERT_TRUE(mp3.DecodedCleanly()) << mp3.DecodeError();
    ASSERT_EQ(mp3.Channels(), 2);
    EXPECT_GE(mp3.Channel(0).size(), 3u * 32000u);
    EXPECT_GT(mp3.ToneAmplitude(0, AudioStreamer::kMySideToneHz),
              0.5 * AudioStreamer::kDefaultAmplitude);
    EXPECT_GT(mp3.ToneAmplitude(1, AudioStreamer::kRemoteSideToneHz),
              0.5 * AudioStreamer::kDefaultAmplitude);
}

// A disk that takes nothing for longer than the writer's queue holds (five minutes at the
// highest bit rate): the file ends where the queue ran full instead of skipping what did not
// fit, the user is told once, and the file plays to there. The piece the writer holds while
// it stalls counts against the queue, so the file holds five minutes at most.
TEST_F(AudioFaultsTest, ADiskStalledLongerThanTheQueueEndsTheFileWhereItRanFull)
{
    const QString path = m_dir.path() + "/long.mp3";
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    CAudioMixer& mixer = *m_server.GetMixer();
    ASSERT_TRUE(mixer.Open(kStereo, path, 48000, 256));
    ASSERT_TRUE(mixer.WaitUntilWritten(std::chrono::seconds(10)));
    const int disk = StalledDisk(path);
    ASSERT_GE(disk, 0);
    constexpr int kPairs = 400 * 100;
    for (int k = 0; k < kPairs; ++k)
        test::FeedTonePair(mixer, k);
    mixer.Close();

    ASSERT_TRUE(DiskMovesAgain(disk, m_dir.path() + "/copy.mp3"));
    const std::vector<test::RecordedMessage> failures = m_window.Only(WM_RECORD_WRITE_FAILED);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].wParam, CWriterStage::kDiskTooSlow);
    const test::RecordedMessage report = m_window.Only(WM_RECORD_FINISHED).at(0);
    EXPECT_EQ(report.lParam, CWriterStage::kFileCutShort);
    EXPECT_GT(report.wParam, 290000u);
    // The encoder's delay may add a few frames.
    EXPECT_LE(report.wParam, 300200u) << "more than the queue's length was kept";

    const test::DecodedMp3 mp3(m_dir.path() + "/copy.mp3");
    EXPECT_TRUE(mp3.FramesCoverFile());
    ASSERT_TRUE(mp3.DecodedCleanly()) << mp3.DecodeError();
    EXPECT_NEAR(double(mp3.Channel(0).size()) / double(mp3.Rate()), double(report.wParam) / 1000,
                0.25);
}

// Paced streams are read a few blocks at a time: a stop right after the last block still
// finds some in the sockets, and they belong in the file.
TEST_F(AudioFaultsTest, AStopTakesWhatTheSocketsHold)
{
    m_server.StartRecording(m_dir.path() + "/call", 16000, 32, kStereo);
    m_server.ChangeState(REC_STATE_RECORDING);
    AudioStreamer mine(Side(true, 100, false));
    AudioStreamer remote(Side(false, 100, false));
    ASSERT_TRUE(mine.Start());
    ASSERT_TRUE(remote.Start());
    ASSERT_TRUE(mine.WaitUntilFinished(std::chrono::seconds(20)));
    ASSERT_TRUE(remote.WaitUntilFinished(std::chrono::seconds(20)));
    m_server.StopRecording();
    ASSERT_TRUE(WaitForFinished(1));
    const test::RecordedMessage report = m_window.Only(WM_RECORD_FINISHED).at(0);
    EXPECT_EQ(report.lParam, CWriterStage::kFileComplete);
    EXPECT_EQ(report.wParam, 1000u) << "every pair of the 100 sent is in the file";
}

// The longest run of 10 ms pieces of a channel without sound, leaving out the encoder's delay
// at the start and the end.
int LongestSilence(const test::DecodedMp3& mp3, int channel)
{
    const std::vector<std::int16_t>& samples = mp3.Channel(channel);
    const std::size_t piece = std::size_t(mp3.Rate() / 100);
    int longest = 0;
    int run = 0;
    for (std::size_t first = 10 * piece; first + 11 * piece <= samples.size(); first += piece) {
        int loudest = 0;
        for (std::size_t i = first; i < first + piece; ++i)
            loudest = std::max(loudest, std::abs(int(samples[i])));
        run = loudest < AudioStreamer::kDefaultAmplitude / 10 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// Skype reconnects the remote side mid-call and leaves the old connection open: the new
// connection's blocks are kept until it takes over, so that side has no hole and the file is
// no longer than the call.
TEST_F(AudioFaultsTest, ASideThatReconnectsLosesNoBlock)
{
    m_server.StartRecording(m_dir.path() + "/call", 16000, 32, kStereo);
    m_server.ChangeState(REC_STATE_RECORDING);
    AudioStreamer mine(Side(true, 200, false));
    SocketClient oldConnection(m_server.RemoteSideListeningPort());
    ASSERT_TRUE(mine.Start());
    AudioStreamer::Options old = Side(false, 0, false);
    auto next = std::chrono::steady_clock::now();
    for (int k = 0; k < 50; ++k) {
        std::vector<std::int16_t> samples(AudioStreamer::kBlockSamples);
        AudioStreamer::FillBlock(old, std::uint64_t(k), samples.data());
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples.data());
        ASSERT_TRUE(oldConnection.Send({bytes, bytes + AudioStreamer::kBlockBytes}));
        next += AudioStreamer::kBlockInterval;
        std::this_thread::sleep_until(next);
    }
    AudioStreamer remote(Side(false, 150, false));
    ASSERT_TRUE(remote.Start());
    ASSERT_TRUE(mine.WaitUntilFinished(std::chrono::seconds(20)));
    ASSERT_TRUE(remote.WaitUntilFinished(std::chrono::seconds(20)));
    m_server.StopRecording();
    ASSERT_TRUE(WaitForFinished(1));

    const test::DecodedMp3 mp3(m_dir.path() + "/call.mp3");
    ASSERT_TRUE(mp3.DecodedCleanly()) << mp3.DecodeError();
    ASSERT_EQ(mp3.Channels(), 2);
    EXPECT_LE(LongestSilence(mp3, 1), 6) << "the remote side has a hole";
    EXPECT_LE(LongestSilence(mp3, 0), 6) << "my side has a hole";
    EXPECT_LE(mp3.Channel(0).size(), 2u * 16000u + 16000u / 10 + 4u * 576u);
}

// Descriptors that run out for a while must not close the port for good: the connection that
// waited meanwhile is taken as soon as they are free.
TEST_F(AudioFaultsTest, APortShortOfDescriptorsKeepsListening)
{
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    const rlimit lowered{std::min<rlim_t>(old.rlim_cur, 512), old.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::vector<int> taken;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        taken.push_back(fd);
    ASSERT_FALSE(taken.empty());
    // One descriptor for the peer; none is left for the server to accept it with.
    ::close(taken.back());
    taken.pop_back();
    auto peer = std::make_unique<SocketClient>(m_server.MySideListeningPort());
    const bool connected = peer->Connected();
    const std::vector<std::uint8_t> block(320, 0x40);
    const bool sent = connected && peer->Send(block);
    test::SpinFor(std::chrono::milliseconds(300));
    const std::size_t levelsMeanwhile = m_window.Count(WM_AUDIO_LEVEL_MINE);
    for (int fd : taken)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &old);

    ASSERT_TRUE(connected);
    ASSERT_TRUE(sent);
    EXPECT_EQ(levelsMeanwhile, 0u);
    EXPECT_TRUE(WaitUntil([&] { return m_window.Count(WM_AUDIO_LEVEL_MINE) >= 1; }))
        << "the waiting connection was never taken";
    // And the port still takes new connections.
    peer.reset();
    SocketClient next(m_server.MySideListeningPort());
    ASSERT_TRUE(next.Connected());
    for (int k = 0; k < 6; ++k)
        ASSERT_TRUE(next.Send(block));
    EXPECT_TRUE(WaitUntil([&] { return m_window.Count(WM_AUDIO_LEVEL_MINE) >= 2; }));
}

} // namespace
} // namespace ovento
