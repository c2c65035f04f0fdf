#include "audio/CAudioServer.h"
#include "tests/audio/CallSchedules.h"
#include "tests/audio/SocketClient.h"
#include "tests/support/DecodedMp3.h"
#include "tests/support/EventLoop.h"
#include "tests/support/MessageRecorder.h"
#include "tools/skype-sim/AudioStreamer.h"

#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

// A call whose remote side arrives late, in bursts or with a hole, recorded through the real
// ports and read back from the decoded file: each side beeps for 100 ms every half second, the
// remote side a quarter second after my side, so the distance between the beeps in the file
// shows whether the two sides stayed on the call's clock.
namespace ovento {
namespace {

using test::Arrival;

constexpr int kCallSlots = 300;
constexpr int kBeepEverySlots = 50;
constexpr int kBeepSlots = 10;
constexpr int kRemoteBeepDelaySlots = 25;
constexpr int kAmplitude = 8000;

bool BeepsIn(int slot, int delaySlots)
{
    const int phase = ((slot - delaySlots) % kBeepEverySlots + kBeepEverySlots) % kBeepEverySlots;
    return phase < kBeepSlots;
}

std::vector<std::uint8_t> BlockOfSlot(int slot, int delaySlots, int toneHz)
{
    std::vector<std::uint8_t> bytes(AudioStreamer::kBlockBytes);
    if (!BeepsIn(slot, delaySlots))
        return bytes;
    for (int i = 0; i < AudioStreamer::kBlockSamples; ++i) {
        const double t = double(slot * AudioStreamer::kBlockSamples + i) / 16000.0;
        const auto sample = std::int16_t(kAmplitude * std::sin(2 * M_PI * toneHz * t));
        bytes[std::size_t(2 * i)] = std::uint8_t(sample & 0xff);
        bytes[std::size_t(2 * i + 1)] = std::uint8_t((sample >> 8) & 0xff);
    }
    return bytes;
}

// Sends one side's spoken slots [firstSlot, kCallSlots) at the moments arrival gives.
void SendSide(std::uint16_t port, int firstSlot, const Arrival& arrival, int delaySlots, int toneHz,
              std::chrono::steady_clock::time_point start)
{
    test::SocketClient connection(port);
    for (int slot = firstSlot; slot < kCallSlots; ++slot) {
        const std::optional<int> at = arrival(slot);
        if (!at)
            continue;
        std::this_thread::sleep_until(start + std::chrono::milliseconds(*at));
        if (!connection.Send(BlockOfSlot(slot, delaySlots, toneHz)))
            return;
    }
    // The connection stays open until the recording has taken every block.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// The 10 ms pieces of a channel where a beep begins.
std::vector<int> BeepOnsets(const test::DecodedMp3& mp3, int channel)
{
    const std::vector<std::int16_t>& samples = mp3.Channel(channel);
    const std::size_t piece = std::size_t(mp3.Rate() / 100);
    std::vector<int> onsets;
    bool sounding = false;
    for (std::size_t first = 0; first + piece <= samples.size(); first += piece) {
        int loudest = 0;
        for (std::size_t i = first; i < first + piece; ++i)
            loudest = std::max(loudest, std::abs(int(samples[i])));
        if (!sounding && loudest > kAmplitude / 4)
            onsets.push_back(int(first / piece));
        sounding = loudest > kAmplitude / 8;
    }
    return onsets;
}

struct LateRemoteCase
{
    const char* name;
    int remoteFirstSlot;
    Arrival remoteArrival;
};

void PrintTo(const LateRemoteCase& c, std::ostream* out)
{
    *out << c.name;
}

class CallClockOverSocketsTest : public ::testing::TestWithParam<LateRemoteCase>
{
protected:
    void SetUp() override
    {
        m_server.m_hNotifyWnd = &m_window;
        ASSERT_TRUE(m_server.StartMySidePort());
        ASSERT_TRUE(m_server.StartRemoteSidePort());
    }

    QTemporaryDir m_dir;
    test::MessageRecorder m_window;
    CAudioServer m_server{0, 0};
};

TEST_P(CallClockOverSocketsTest, TheRemoteBeepsStayAQuarterSecondAfterMine)
{
    const LateRemoteCase c = GetParam();
    m_server.StartRecording(m_dir.path() + "/call", 16000, 64, 1);
    m_server.ChangeState(REC_STATE_RECORDING);
    const auto start = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    std::thread mine(SendSide, m_server.MySideListeningPort(), 0, test::PacedBy(0), 0,
                     AudioStreamer::kMySideToneHz, start);
    std::thread remote(SendSide, m_server.RemoteSideListeningPort(), c.remoteFirstSlot,
                       c.remoteArrival, kRemoteBeepDelaySlots, AudioStreamer::kRemoteSideToneHz,
                       start);
    mine.join();
    remote.join();
    m_server.StopRecording();
    ASSERT_TRUE(test::WaitUntil([&] { return m_window.Count(WM_RECORD_FINISHED) == 1; }));

    const test::DecodedMp3 mp3(m_dir.path() + "/call.mp3");
    ASSERT_TRUE(mp3.DecodedCleanly()) << mp3.DecodeError();
    ASSERT_EQ(mp3.Channels(), 2);
    const std::vector<int> myBeeps = BeepOnsets(mp3, 0);
    const std::vector<int> remoteBeeps = BeepOnsets(mp3, 1);
    EXPECT_EQ(myBeeps.size(), std::size_t(kCallSlots / kBeepEverySlots));
    ASSERT_GE(remoteBeeps.size(), 3u);
    for (const int remoteBeep : remoteBeeps) {
        const auto before = std::lower_bound(myBeeps.begin(), myBeeps.end(), remoteBeep);
        ASSERT_NE(before, myBeeps.begin()) << "a remote beep at " << remoteBeep;
        // 60 ms, and as much again for the threads of a busy machine that wake late: a side
        // off the call's clock is off by its whole gap or burst, far more.
        EXPECT_NEAR(remoteBeep - *(before - 1), kRemoteBeepDelaySlots, 12)
            << "the remote beep at piece " << remoteBeep;
    }
    // As long as the call, give or take the encoder's delay and the last frame.
    EXPECT_NEAR(double(mp3.Channel(0).size()) / double(mp3.Rate()), kCallSlots / 100.0, 0.2);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, CallClockOverSocketsTest,
    ::testing::Values(LateRemoteCase{"JoinsASecondLate", 100, test::PacedBy(5)},
                      LateRemoteCase{"ArrivesInBursts", 0, test::InBursts()},
                      LateRemoteCase{"StallsThenCatchesUp", 0,
                                     test::StallingThenCatchingUp(80, 1500)},
                      LateRemoteCase{"StallsWithItsSocketOpen", 0, test::Skipping(80, 180)}),
    [](const ::testing::TestParamInfo<LateRemoteCase>& info) { return info.param.name; });

} // namespace
} // namespace ovento
