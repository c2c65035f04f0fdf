/*
 * Tests CAudioMixer by feeding it 10 ms blocks of 160 16-bit samples (320 bytes) from my side and
 * the remote side, then comparing what a RecordingWriter was handed with the blocks built by
 * StereoPair, BurstOf and NumberedRun. A mixer only records after OpenWith or Open; before that,
 * blocks are accepted but dropped. The tests cover these cases: sizes that are refused, pairing in
 * arrival order with my side on the left, a lone side written in bursts once its queue overflows,
 * saturating mono sums, Close flushing and closing the writer once, runs matching one-by-one
 * feeding, and failures to open or create the file.
 */
#include "audio/CAudioMixer.h"

#include "platform/LastError.h"
#include "platform/MessageBox.h"
#include "tests/audio/RecordingWriter.h"
#include "tests/support/MessageBoxes.h"

#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace ovento {
namespace {

using test::RecordingWriter;
using Samples = std::vector<std::int16_t>;

// Layout values passed to OpenWith and Open: 0 sums both sides into one channel, 1 keeps my side
// left and the remote side right.
constexpr int kMono = 0;
constexpr int kStereo = 1;

// A block of the given size in bytes whose every sample is value.
bool Feed(CAudioMixer& mixer, bool mySide, std::int16_t value, int bytes = 320)
{
    // Rounding up keeps memory behind an odd byte count, so 319 bytes still points at 160 samples
    // even though the mixer must refuse it.
    Samples samples(std::size_t(bytes + 1) / 2, value);
    const CBuffer block(samples.data(), bytes);
    return mySide ? mixer.OnMySideBlock(block) : mixer.OnRemoteSideBlock(block);
}

// One block as the mixer writes a pair in stereo: 160 frames, left sample first, 320 samples in
// all.
Samples StereoPair(std::int16_t left, std::int16_t right)
{
    Samples pair;
    for (int i = 0; i < 160; ++i) {
        pair.push_back(left);
        pair.push_back(right);
    }
    return pair;
}

class CAudioMixerTest : public ::testing::Test
{
protected:
    // Returns a snapshot, so a test re-reads it after each feed.
    std::vector<Samples> Written() { return m_writer.Blocks(); }

    // The writers outlive the mixer, which closes its writer when it goes.
    RecordingWriter m_writer;
    // Takes the second recording after Close, to show that the first writer gets nothing more.
    RecordingWriter m_nextWriter;
    CAudioMixer m_mixer;
};

TEST_F(CAudioMixerTest, BlocksOfAnotherSizeAreRefusedAndChangeNothing)
{
    m_mixer.OpenWith(kStereo, m_writer);
    ASSERT_TRUE(Feed(m_mixer, true, 1));
    // Sizes of none, one sample, one byte either side of a block and two blocks. The single-block
    // calls accept exactly 320 bytes.
    for (int bytes : {0, 2, 318, 319, 321, 640})
        EXPECT_FALSE(Feed(m_mixer, false, 99, bytes)) << bytes;
    EXPECT_FALSE(Feed(m_mixer, true, 99, 319));
    // My accepted block has no partner yet, so it waits instead of being written.
    EXPECT_TRUE(Written().empty());
    ASSERT_TRUE(Feed(m_mixer, false, 101));
    // Only one pair appears, so none of the refused blocks was queued.
    EXPECT_EQ(Written(), std::vector<Samples>{StereoPair(1, 101)});
}

TEST_F(CAudioMixerTest, BlocksWithoutARecordingAreIgnored)
{
    // Returns true although no recording is open; the next expectation shows that the block is not
    // kept.
    EXPECT_TRUE(Feed(m_mixer, true, 1));
    m_mixer.OpenWith(kStereo, m_writer);
    ASSERT_TRUE(Feed(m_mixer, false, 101));
    // Remote 101 arrives after opening and finds no queued block of my side, so it waits as well.
    EXPECT_TRUE(Written().empty()) << "the block before the recording was queued";
}

TEST_F(CAudioMixerTest, SidesArePairedInArrivalOrderMySideLeft)
{
    m_mixer.OpenWith(kStereo, m_writer);
    // The remote side starts three blocks late: it pairs with my queued blocks in order.
    for (std::int16_t k : {1, 2, 3})
        Feed(m_mixer, true, k);
    for (std::int16_t k : {101, 102})
        Feed(m_mixer, false, k);
    Feed(m_mixer, true, 4);
    for (std::int16_t k : {103, 104, 105})
        Feed(m_mixer, false, k);
    Feed(m_mixer, true, 5);
    EXPECT_EQ(Written(),
              (std::vector<Samples>{StereoPair(1, 101), StereoPair(2, 102), StereoPair(3, 103),
                                    StereoPair(4, 104), StereoPair(5, 105)}));
}

// mySide picks the side that streams alone; mode is kMono or kStereo.
struct LoneSideCase
{
    bool mySide;
    int mode;
};

class LoneSideTest : public CAudioMixerTest, public ::testing::WithParamInterface<LoneSideCase>
{};

constexpr int kWaiting = CAudioMixer::kMostBlocksWaiting;
constexpr int kBurst = CAudioMixer::kBurstBlocks;

TEST_P(LoneSideTest, ABlockPastAFullQueueWritesTheOldestBurstAndWaitsItself)
{
    const LoneSideCase c = GetParam();
    m_mixer.OpenWith(c.mode, m_writer);
    for (int k = 1; k <= kWaiting; ++k)
        ASSERT_TRUE(Feed(m_mixer, c.mySide, std::int16_t(k)));
    EXPECT_TRUE(Written().empty());
    // One block past a full queue writes the oldest kBurstBlocks blocks in a single piece, then
    // queues itself.
    ASSERT_TRUE(Feed(m_mixer, c.mySide, kWaiting + 1));

    Samples expected;
    for (std::int16_t k = 1; k <= kBurst; ++k) {
        for (int i = 0; i < 160; ++i) {
            // In mono the lone side is summed with silence, so its samples pass through unchanged.
            if (c.mode == kMono) {
                expected.push_back(k);
                continue;
            }
            expected.push_back(c.mySide ? k : 0);
            expected.push_back(c.mySide ? 0 : k);
        }
    }
    ASSERT_EQ(Written(), std::vector<Samples>{expected});

    // Block 33 is the oldest one queued now and the other side's first partner.
    Feed(m_mixer, !c.mySide, 500);
    // One piece for the burst, then one for the new pair.
    ASSERT_EQ(Written().size(), 2u);
    const Samples pair = Written()[1];
    if (c.mode == kMono)
        EXPECT_EQ(pair, Samples(160, 500 + kBurst + 1));
    else
        EXPECT_EQ(pair, c.mySide ? StereoPair(kBurst + 1, 500) : StereoPair(500, kBurst + 1));
}

// Both sides in both layouts.
INSTANTIATE_TEST_SUITE_P(SidesAndLayouts, LoneSideTest,
                         ::testing::Values(LoneSideCase{true, kStereo},
                                           LoneSideCase{false, kStereo}, LoneSideCase{true, kMono},
                                           LoneSideCase{false, kMono}));

// The burst of one side's full queue, written alone: that side's blocks first..last in its
// channel beside silence.
Samples BurstOf(bool mySide, std::int16_t first)
{
    // Stereo only: blocks first to first + kBurst - 1, the given side's channel beside zeros.
    Samples burst;
    for (std::int16_t k = first; k < first + kBurst; ++k)
        for (int i = 0; i < 160; ++i) {
            burst.push_back(mySide ? k : 0);
            burst.push_back(mySide ? 0 : k);
        }
    return burst;
}

TEST_F(CAudioMixerTest, ASideStreamingAloneIsWrittenInBurstsAndPairsAgainWhenThePartnerSpeaks)
{
    RecordingWriter writer;
    CAudioMixer mixer;
    mixer.OpenWith(kStereo, writer);
    // The first overflow comes at kWaiting + 1. Each burst leaves kWaiting - kBurst + 1 blocks
    // queued, so every kBurst more blocks overflow again. That gives three bursts by this block.
    const int lastOfThreeBursts = kWaiting + 2 * kBurst + 1;
    for (int k = 1; k <= lastOfThreeBursts; ++k)
        ASSERT_TRUE(Feed(mixer, true, std::int16_t(k)));
    EXPECT_EQ(writer.Blocks(), (std::vector<Samples>{BurstOf(true, 1), BurstOf(true, kBurst + 1),
                                                     BurstOf(true, 2 * kBurst + 1)}));

    // The partner's block pairs with the oldest one queued; after it, a full queue is written
    // alone again.
    ASSERT_TRUE(Feed(mixer, false, 500));
    // After three bursts the queue starts at block 3 * kBurst + 1.
    const std::int16_t oldest = 3 * kBurst + 1;
    // The pair took one block off the queue, so kBurst + 1 more blocks bring it to kWaiting + 1
    // again, and the next burst starts just after oldest.
    for (int k = lastOfThreeBursts + 1; k <= lastOfThreeBursts + kBurst + 1; ++k)
        ASSERT_TRUE(Feed(mixer, true, std::int16_t(k)));
    const std::vector<Samples> blocks = writer.Blocks();
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(blocks[3], StereoPair(oldest, 500));
    EXPECT_EQ(blocks[4], BurstOf(true, oldest + 1));
    // Close flushes what is still queued and closes the writer exactly once.
    mixer.Close();
    EXPECT_EQ(writer.CloseCount(), 1);
}

TEST_F(CAudioMixerTest, MonoSumsSaturate)
{
    struct Case
    {
        std::int16_t mine, remote, sum;
    };
    m_mixer.OpenWith(kMono, m_writer);
    // 30000 + 10000 = 40000 clamps to 32767, and -40000 clamps to -32768. Sums inside the range,
    // such as 100 - 300 = -200, stay exact.
    const Case cases[] = {{30000, 10000, 32767},
                          {-30000, -10000, -32768},
                          {100, -300, -200},
                          {32767, 32767, 32767},
                          {-32768, -32768, -32768}};
    for (const Case& c : cases) {
        Feed(m_mixer, true, c.mine);
        Feed(m_mixer, false, c.remote);
        // Both sides fed, so the pair is written at once and back() is this case's block.
        EXPECT_EQ(Written().back(), Samples(160, c.sum)) << c.mine << " + " << c.remote;
    }
}

TEST_F(CAudioMixerTest, CloseWritesQueuedBlocksBesideSilenceAndClosesTheWriterOnce)
{
    m_mixer.OpenWith(kStereo, m_writer);
    for (std::int16_t k = 1; k <= 5; ++k)
        Feed(m_mixer, true, k);
    // The five unpaired blocks of my side are written beside silence in one piece.
    m_mixer.Close();
    EXPECT_FALSE(m_mixer.IsRecording());
    Samples alone;
    for (std::int16_t k = 1; k <= 5; ++k)
        for (int i = 0; i < 160; ++i)
            alone.insert(alone.end(), {k, 0});
    EXPECT_EQ(Written(), std::vector<Samples>{alone});
    EXPECT_EQ(m_writer.CloseCount(), 1);
    // A second Close leaves the writer's close count at 1.
    m_mixer.Close();
    EXPECT_EQ(m_writer.CloseCount(), 1);

    m_mixer.OpenWith(kStereo, m_nextWriter);
    // The remote block comes first, yet the pair still puts my side on the left.
    Feed(m_mixer, false, 101);
    Feed(m_mixer, true, 6);
    // Nothing of the new recording reaches the closed writer.
    EXPECT_EQ(Written().size(), 1u);
    EXPECT_EQ(m_nextWriter.Blocks(), std::vector<Samples>{StereoPair(6, 101)});
}

// Every sample written, in order, whatever pieces the writer was handed.
Samples Concatenated(const std::vector<Samples>& blocks)
{
    // Comparing the joined samples ignores how the mixer split its writes between pieces.
    Samples all;
    for (const Samples& block : blocks)
        all.insert(all.end(), block.begin(), block.end());
    return all;
}

// Blocks 1..count of one side, each block's samples all equal to its number plus base.
Samples NumberedRun(int count, std::int16_t base)
{
    // base keeps the sides apart: base 0 gives 1..3, base 100 gives 101 and up.
    Samples run;
    for (int k = 1; k <= count; ++k)
        run.insert(run.end(), 160, std::int16_t(base + k));
    return run;
}

class BlockRunTest : public ::testing::TestWithParam<int>
{};

// A run received in one read pairs, queues and writes lone bursts exactly as the same blocks
// fed one at a time: three of my blocks pair first, then the remote run overflows its queue,
// so mixed pairs, a lone burst and queued blocks follow one another within the run.
TEST_P(BlockRunTest, ARunIsWrittenAsItsBlocksOneByOne)
{
    const int mode = GetParam();
    const Samples mine = NumberedRun(3, 0);
    // Eight blocks more than the queue holds, so the remote run pairs, overflows and queues within
    // one call.
    const int remoteBlocks = kWaiting + 8;
    const Samples remote = NumberedRun(remoteBlocks, 100);
    RecordingWriter oneByOneWriter;
    RecordingWriter runWriter;
    CAudioMixer oneByOne;
    CAudioMixer runs;
    oneByOne.OpenWith(mode, oneByOneWriter);
    runs.OpenWith(mode, runWriter);
    for (std::size_t first = 0; first < mine.size(); first += 160)
        ASSERT_TRUE(oneByOne.OnMySideBlock(CBuffer(const_cast<std::int16_t*>(&mine[first]), 320)));
    for (std::size_t first = 0; first < remote.size(); first += 160)
        ASSERT_TRUE(
            oneByOne.OnRemoteSideBlock(CBuffer(const_cast<std::int16_t*>(&remote[first]), 320)));
    using Side = CAudioMixer::Side;
    // The whole run goes in one OnBlocks call: three blocks, 960 bytes.
    ASSERT_TRUE(
        runs.OnBlocks(Side::Mine, CBuffer(const_cast<std::int16_t*>(mine.data()), 3 * 320)));
    ASSERT_TRUE(runs.OnBlocks(
        Side::Remote, CBuffer(const_cast<std::int16_t*>(remote.data()), remoteBlocks * 320)));
    // The last blocks of both wait in the rings until a block of the other side comes.
    const Samples closing(160, 7);
    oneByOne.OnMySideBlock(CBuffer(const_cast<std::int16_t*>(closing.data()), 320));
    runs.OnBlocks(Side::Mine, CBuffer(const_cast<std::int16_t*>(closing.data()), 320));
    const Samples expected = Concatenated(oneByOneWriter.Blocks());
    // Three pairs, one lone burst of kBurst blocks and the closing pair make 36 blocks. Stereo
    // doubles the samples per block.
    EXPECT_EQ(expected.size(), std::size_t(mode == kMono ? 36 : 2 * 36) * 160);
    EXPECT_EQ(Concatenated(runWriter.Blocks()), expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, BlockRunTest, ::testing::Values(kMono, kStereo));

TEST_F(CAudioMixerTest, ARunThatIsNotAWholeNumberOfBlocksIsRefused)
{
    m_mixer.OpenWith(kStereo, m_writer);
    Samples samples(480, 1);
    // 959 bytes is one byte short of three blocks; 318 and 321 are not whole blocks either.
    for (int bytes : {0, 318, 321, 959})
        EXPECT_FALSE(m_mixer.OnBlocks(CAudioMixer::Side::Mine, CBuffer(samples.data(), bytes)))
            << bytes;
    ASSERT_TRUE(m_mixer.OnBlocks(CAudioMixer::Side::Mine, CBuffer(samples.data(), 960)));
    ASSERT_TRUE(Feed(m_mixer, false, 101));
    // Of the three accepted blocks only the first has a partner; the other two wait.
    EXPECT_EQ(Written(), std::vector<Samples>{StereoPair(1, 101)});
}

TEST_F(CAudioMixerTest, OpenWithoutAFileNameLeavesTheMixerIdle)
{
    SetLastError(0);
    // An empty file name fails at once and sets kMp3ErrorNoFileName as the last error.
    EXPECT_FALSE(m_mixer.Open(kStereo, QString(), 32000, 64));
    EXPECT_EQ(GetLastError(), kMp3ErrorNoFileName);
    EXPECT_FALSE(m_mixer.IsRecording());
}

TEST(CAudioMixerFileTest, AFileThatCannotBeCreatedIsReportedOnceAndFinishesWithoutAFile)
{
    // Atomic because the handler may run on a thread other than the test's.
    std::atomic<int> boxes = 0;
    SetMessageBoxHandler([&boxes](const QString&, const QString&) { ++boxes; });
    std::mutex lock;
    std::vector<std::array<std::intptr_t, 3>> messages;
    CAudioMixer mixer([&](UINT message, WPARAM wParam, LPARAM lParam) {
        // The lock guards the vector that this callback fills and the final check reads.
        std::lock_guard guard(lock);
        messages.push_back({std::intptr_t(message), std::intptr_t(wParam), lParam});
    });
    QTemporaryDir dir;
    // A plain file stands where the recording's folder should be, so call.mp3 cannot be created
    // under it.
    QFile notAFolder(dir.filePath("not-a-folder"));
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    // Open still succeeds and blocks are accepted; the failure shows up only once writing
    // finishes.
    EXPECT_TRUE(mixer.Open(kStereo, dir.path() + "/not-a-folder/call.mp3", 32000, 64));
    EXPECT_TRUE(Feed(mixer, true, 1));
    EXPECT_TRUE(Feed(mixer, false, 1));
    mixer.Close();
    // The report is checked only after the mixer has finished writing.
    ASSERT_TRUE(mixer.WaitUntilWritten(std::chrono::seconds(10)));
    test::PassOverMessageBoxes();
    // The failure is shown to the user once, and exactly one WM_RECORD_FINISHED is posted,
    // carrying kFileNotMade.
    EXPECT_EQ(boxes, 1);
    std::lock_guard guard(lock);
    EXPECT_EQ(messages, (std::vector<std::array<std::intptr_t, 3>>{
                            {WM_RECORD_FINISHED, 0, CWriterStage::kFileNotMade}}));
}

} // namespace
} // namespace ovento
