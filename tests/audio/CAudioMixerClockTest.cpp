#include "audio/CAudioMixer.h"
#include "tests/audio/CallSchedules.h"
#include "tests/audio/RecordingWriter.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

// The two sides of a call fed to the mixer as the audio thread does: every 60 ms, each side's
// blocks that have arrived by then, with that time. Each block carries the 10 ms slot it was
// spoken in (plus one, so that silence reads 0), so the file shows where every block went.
namespace ovento {
namespace {

using Clock = CAudioMixer::Clock;
using Side = CAudioMixer::Side;

constexpr int kCallSlots = 600;

using test::Arrival;
using test::InBursts;
using test::PacedBy;
using test::Skipping;
using test::StallingThenCatchingUp;
using test::StallingThenFlushing;

struct StreamOfSide
{
    int firstSlot;
    Arrival arrival;
};

struct ClockCase
{
    const char* name;
    StreamOfSide mine;
    StreamOfSide remote;
    // Slots the file holds in the end.
    int fileSlots;
    // How often the audio thread reads: every gathering tick, or less often on a busy machine.
    int tickMs = 60;
};

void PrintTo(const ClockCase& c, std::ostream* out)
{
    *out << c.name;
}

struct Fed
{
    std::vector<int> sentSlots;
    std::size_t next = 0;
};

class CallClockTest : public ::testing::TestWithParam<ClockCase>
{
protected:
    // The file as (my slot, remote slot) per 10 ms, 0 where a side is silent.
    std::vector<std::pair<int, int>> Record(const ClockCase& c)
    {
        std::array<Fed, 2> fed;
        int lastArrival = 0;
        for (const auto& [index, stream] : {std::pair{0, &c.mine}, std::pair{1, &c.remote}})
            for (int slot = stream->firstSlot; slot < kCallSlots; ++slot)
                if (const std::optional<int> at = stream->arrival(slot)) {
                    fed[std::size_t(index)].sentSlots.push_back(slot);
                    lastArrival = std::max(lastArrival, *at);
                }
        m_sent = {fed[0].sentSlots, fed[1].sentSlots};
        test::RecordingWriter writer;
        CAudioMixer mixer;
        mixer.OpenWith(1, writer);
        const Clock::time_point start = Clock::now();
        for (int tick = 0; tick <= lastArrival + c.tickMs; tick += c.tickMs) {
            const Clock::time_point now = start + std::chrono::milliseconds(tick);
            for (const auto& [side, stream, index] :
                 {std::tuple{Side::Mine, &c.mine, 0}, std::tuple{Side::Remote, &c.remote, 1}})
                Feed(mixer, side, *stream, fed[std::size_t(index)], tick, now);
            mixer.WriteDueBlocks(now);
        }
        mixer.Close();
        std::vector<std::pair<int, int>> file;
        for (const std::vector<std::int16_t>& piece : writer.Blocks())
            for (std::size_t frame = 0; frame < piece.size(); frame += 320)
                file.emplace_back(piece[frame], piece[frame + 1]);
        return file;
    }

    void Feed(CAudioMixer& mixer, Side side, const StreamOfSide& stream, Fed& fed, int tick,
              Clock::time_point now)
    {
        std::vector<std::int16_t> samples;
        for (; fed.next < fed.sentSlots.size(); ++fed.next) {
            const int slot = fed.sentSlots[fed.next];
            if (*stream.arrival(slot) > tick)
                break;
            samples.insert(samples.end(), 160, std::int16_t(slot + 1));
        }
        if (!samples.empty())
            mixer.OnBlocks(side, CBuffer(samples.data(), int(samples.size() * 2)), now);
    }

    std::array<std::vector<int>, 2> m_sent;
};

std::vector<int> SlotsIn(const std::vector<std::pair<int, int>>& file, bool mine)
{
    std::vector<int> spoken;
    for (const auto& [left, right] : file)
        if (const int value = mine ? left : right)
            spoken.push_back(value - 1);
    return spoken;
}

TEST_P(CallClockTest, BothSidesStayWithin60msOfWhenTheyWereSpokenAndNoBlockIsLost)
{
    const ClockCase c = GetParam();
    const std::vector<std::pair<int, int>> file = Record(c);
    EXPECT_EQ(SlotsIn(file, true), m_sent[0]) << "my side, in order, each block once";
    EXPECT_EQ(SlotsIn(file, false), m_sent[1]) << "the remote side, in order, each block once";
    int worst = 0;
    for (const auto& [left, right] : file)
        if (left != 0 && right != 0)
            worst = std::max(worst, std::abs(left - right));
    EXPECT_LE(worst, CAudioMixer::kMostBlocksLate) << "slots apart at worst";
    EXPECT_EQ(int(file.size()), c.fileSlots);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, CallClockTest,
    ::testing::Values(
        ClockCase{"Steady", {0, PacedBy(3)}, {0, PacedBy(8)}, kCallSlots},
        ClockCase{"RemoteJoinsASecondLate", {0, PacedBy(3)}, {100, PacedBy(5)}, kCallSlots},
        ClockCase{"MineJoinsASecondLate", {100, PacedBy(3)}, {0, PacedBy(5)}, kCallSlots},
        ClockCase{
            "RemoteInBurstsAtThreeTimesRealTime", {0, PacedBy(3)}, {0, InBursts()}, kCallSlots},
        ClockCase{"RemoteInBurstsReadRarely", {0, PacedBy(3)}, {0, InBursts()}, kCallSlots, 170},
        ClockCase{"RemoteCatchesUpAfterAStall",
                  {0, PacedBy(3)},
                  {0, StallingThenCatchingUp(100, 2500)},
                  kCallSlots},
        ClockCase{"RemoteSkipsASecond", {0, PacedBy(3)}, {0, Skipping(100, 200)}, kCallSlots},
        ClockCase{"MineStallsASecondThenFlushes",
                  {0, StallingThenFlushing(100, 2000)},
                  {0, PacedBy(5)},
                  kCallSlots},
        ClockCase{"RemoteReconnectsAfter300ms",
                  {0, PacedBy(3)},
                  {0, StallingThenFlushing(150, 1800)},
                  kCallSlots},
        // Nobody spoke for a second: the file leaves it out, as it always did.
        ClockCase{"BothSkipASecond", {0, Skipping(100, 200)}, {0, Skipping(100, 200)}, 500}),
    [](const ::testing::TestParamInfo<ClockCase>& info) { return info.param.name; });

// Steady streams are paired in order exactly as blocks given without a time are.
TEST(CallClockSteadyTest, SteadyStreamsGiveTheSameFileAsPairingInOrder)
{
    test::RecordingWriter timed;
    test::RecordingWriter inOrder;
    CAudioMixer timedMixer;
    CAudioMixer inOrderMixer;
    timedMixer.OpenWith(1, timed);
    inOrderMixer.OpenWith(1, inOrder);
    const Clock::time_point start = Clock::now();
    // My side starts 40 ms before the remote side, each read brings what 60 ms gathered.
    for (int tick = 1; tick <= 50; ++tick) {
        const int mineBlocks = tick == 1 ? 10 : 6;
        std::vector<std::int16_t> mine(std::size_t(mineBlocks) * 160, std::int16_t(tick));
        std::vector<std::int16_t> remote(6 * 160, std::int16_t(-tick));
        const Clock::time_point now = start + std::chrono::milliseconds(60 * tick);
        for (auto* mixer : {&timedMixer, &inOrderMixer}) {
            const auto at = mixer == &timedMixer ? std::optional(now) : std::nullopt;
            mixer->OnBlocks(Side::Mine, CBuffer(mine.data(), int(mine.size() * 2)), at);
            mixer->OnBlocks(Side::Remote, CBuffer(remote.data(), int(remote.size() * 2)), at);
        }
        timedMixer.WriteDueBlocks(now);
    }
    timedMixer.Close();
    inOrderMixer.Close();
    std::vector<std::int16_t> timedSamples;
    std::vector<std::int16_t> inOrderSamples;
    for (const auto& piece : timed.Blocks())
        timedSamples.insert(timedSamples.end(), piece.begin(), piece.end());
    for (const auto& piece : inOrder.Blocks())
        inOrderSamples.insert(inOrderSamples.end(), piece.begin(), piece.end());
    EXPECT_EQ(timedSamples, inOrderSamples);
}

} // namespace
} // namespace ovento
