#include "CAudioMixer.h"

#include "platform/LastError.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace ovento {
namespace {

constexpr int kSamplesPerBlock = CAudioMixer::kBlockBytes / 2;
constexpr std::array<std::uint8_t, CAudioMixer::kBlockBytes> kSilentBlock{};

std::int16_t SaturatedSum(std::int16_t a, std::int16_t b)
{
    return std::int16_t(std::clamp(int(a) + int(b), -32768, 32767));
}

// Whole blocks in a span of time, rounded down (towards the past for a negative span).
std::int64_t BlocksIn(CAudioMixer::Clock::duration span)
{
    return std::chrono::floor<std::chrono::milliseconds>(span) / CAudioMixer::kBlockTime;
}

} // namespace

CAudioMixer::CAudioMixer(CWriterStage::Notify fileNotify)
    : m_stage(std::move(fileNotify)), m_myRing(kMostBlocksWaiting * kBlockBytes),
      m_remoteRing(kMostBlocksWaiting * kBlockBytes),
      m_output(std::size_t(2 * kBurstBlocks * kBlockBytes)),
      m_moved(std::size_t(kMostBlocksWaiting * kBlockBytes))
{}

CAudioMixer::~CAudioMixer()
{
    std::lock_guard guard(m_lock);
    CloseLocked();
}

bool CAudioMixer::Open(int mode, const QString& fileName, int sampleRate, int bitRate)
{
    std::lock_guard guard(m_lock);
    if (fileName.isEmpty()) {
        SetLastError(kMp3ErrorNoFileName);
        return false;
    }
    CloseLocked();
    m_stage.Begin(mode, fileName, sampleRate, bitRate);
    StartLocked(mode, m_stage);
    return true;
}

void CAudioMixer::OpenWith(int mode, IWriteToFile& writer)
{
    std::lock_guard guard(m_lock);
    CloseLocked();
    StartLocked(mode, writer);
}

void CAudioMixer::StartLocked(int mode, IWriteToFile& writer)
{
    m_bStereo = mode > 0;
    m_pWriter = &writer;
    // The clock was left unset by the last recording's close, or was never set.
    m_nSlotsWritten = 0;
    ++m_nRecording;
    m_bRecording = true;
}

std::uint64_t CAudioMixer::CurrentRecording()
{
    std::lock_guard guard(m_lock);
    return m_bRecording ? m_nRecording : 0;
}

void CAudioMixer::CloseRecording(std::uint64_t recording)
{
    std::lock_guard guard(m_lock);
    if (m_bRecording && recording == m_nRecording)
        CloseLocked();
}

void CAudioMixer::Close()
{
    std::lock_guard guard(m_lock);
    if (!m_pWriter)
        m_stage.ReportNoFile();
    CloseLocked();
}

void CAudioMixer::CloseLocked()
{
    if (!m_pWriter)
        return;
    m_bRecording = false;
    WriteWaitingLocked();
    m_pWriter->Close();
    m_pWriter = nullptr;
}

void CAudioMixer::WriteWaitingBlocks()
{
    std::lock_guard guard(m_lock);
    if (m_bRecording)
        WriteWaitingLocked();
}

void CAudioMixer::WriteWaitingLocked()
{
    WriteSlots(std::max(EndOf(Side::Mine), EndOf(Side::Remote)) - m_nSlotsWritten);
    WriteOutput();
    m_remoteRing.Reset();
    m_myRing.Reset();
    m_clockOrigin.reset();
    m_lastArrival = {};
    m_lateness = {};
}

bool CAudioMixer::OnMySideBlock(const CBuffer& block)
{
    return block.m_nSize == kBlockBytes && OnBlocks(Side::Mine, block);
}

bool CAudioMixer::OnRemoteSideBlock(const CBuffer& block)
{
    return block.m_nSize == kBlockBytes && OnBlocks(Side::Remote, block);
}

bool CAudioMixer::OnBlocks(Side side, const CBuffer& blocks,
                           std::optional<Clock::time_point> arrival)
{
    if (blocks.m_nSize <= 0 || blocks.m_nSize % kBlockBytes != 0)
        return false;
    std::lock_guard guard(m_lock);
    if (!m_bRecording)
        return true;
    const int count = blocks.m_nSize / kBlockBytes;
    for (int block = 0; block < count; ++block)
        Queue(side, blocks.m_pData + block * kBlockBytes);
    if (arrival)
        PlaceOnTheClock(side, count, *arrival);
    WritePairs();
    WriteOutput();
    return true;
}

void CAudioMixer::WriteDueBlocks(Clock::time_point now)
{
    std::lock_guard guard(m_lock);
    const std::optional<Clock::time_point> due = DueTime();
    if (!due || now < *due)
        return;
    WriteSlots(BlocksIn(now - kPartnerWait - *m_clockOrigin) - m_nSlotsWritten);
    WriteOutput();
}

std::optional<CAudioMixer::Clock::time_point> CAudioMixer::NextDue()
{
    std::lock_guard guard(m_lock);
    return DueTime();
}

// Due once the last slot of the next burst (or the last slot waiting, if fewer wait) has waited
// for its partner long enough.
std::optional<CAudioMixer::Clock::time_point> CAudioMixer::DueTime()
{
    const std::int64_t furthest = std::max(EndOf(Side::Mine), EndOf(Side::Remote));
    if (!m_bRecording || !m_clockOrigin || furthest <= m_nSlotsWritten)
        return std::nullopt;
    const std::int64_t burstEnd = std::min(furthest, m_nSlotsWritten + kBurstBlocks);
    return *m_clockOrigin + burstEnd * kBlockTime + kPartnerWait;
}

std::int64_t CAudioMixer::EndOf(Side side)
{
    return m_nSlotsWritten + RingOf(side).Count() / kBlockBytes;
}

// A side's blocks up to here are in their slots for good; those after may yet move.
std::int64_t CAudioMixer::SettledEndOf(Side side)
{
    const Lateness& late = m_lateness[IndexOf(side)];
    return late.open ? late.firstSlot : EndOf(side);
}

// The side furthest on carries the clock: when it has fallen behind the clock (both sides
// stalled, or the sender's clock runs slower than ours), the clock waits for it, as nobody
// spoke meanwhile. The other side is measured against that clock.
void CAudioMixer::PlaceOnTheClock(Side side, int blocks, Clock::time_point arrival)
{
    const std::optional<Clock::time_point> lastArrival =
        std::exchange(m_lastArrival[IndexOf(side)], arrival);
    const std::int64_t end = EndOf(side);
    if (!m_clockOrigin || end >= EndOf(PartnerOf(side))) {
        if (!m_clockOrigin || BlocksIn(arrival - *m_clockOrigin) > end)
            m_clockOrigin = arrival - end * kBlockTime;
        m_lateness[IndexOf(side)].open = false;
        return;
    }
    const bool fasterThanRealTime =
        lastArrival && blocks * kBlockTime > arrival - *lastArrival + kRealTimeMargin;
    FollowLateness(side, std::max(end - blocks, m_nSlotsWritten),
                   BlocksIn(arrival - *m_clockOrigin) - end, fasterThanRealTime, arrival);
}

// A side that trails the clock is either catching up (its blocks come faster than real time
// and were spoken earlier than they arrived, maybe in bursts) or it skipped audio (it joined
// late, or its sender dropped blocks). Only the second gets silence, once it has long stopped
// catching up.
void CAudioMixer::FollowLateness(Side side, std::int64_t firstNewSlot, std::int64_t blocksLate,
                                 bool fasterThanRealTime, Clock::time_point arrival)
{
    Lateness& late = m_lateness[IndexOf(side)];
    if (blocksLate <= kMostBlocksLate) {
        late.open = false;
        return;
    }
    if (!late.open) {
        late = {true, firstNewSlot, blocksLate, arrival};
        return;
    }
    // A read can only show a side later than it is (its sender or this thread was held up),
    // so the fewest blocks late it was seen is the gap.
    const bool caughtUp = fasterThanRealTime || blocksLate < late.fewestBlocksLate - 1;
    late.fewestBlocksLate = std::min(late.fewestBlocksLate, blocksLate);
    if (caughtUp) {
        late.lastCaughtUp = arrival;
        return;
    }
    if (arrival - late.lastCaughtUp >= kGapConfirmTime)
        FillGap(side);
}

// Silence goes in before the blocks that came late, never past the other side's last block.
void CAudioMixer::FillGap(Side side)
{
    Lateness& late = m_lateness[IndexOf(side)];
    if (!late.open)
        return;
    late.open = false;
    const std::int64_t end = EndOf(side);
    const std::int64_t gap = std::min(late.fewestBlocksLate, EndOf(PartnerOf(side)) - end);
    if (gap <= 0)
        return;
    CRingBuffer& ring = RingOf(side);
    const int movedBytes = int(end - late.firstSlot) * kBlockBytes;
    ring.TakeNewest(m_moved.data(), movedBytes);
    for (std::int64_t block = 0; block < gap; ++block)
        ring.Put(kSilentBlock.data(), kBlockBytes);
    ring.Put(m_moved.data(), movedBytes);
}

// A side whose queue is full has had no partner for its oldest blocks for a long while: once
// the pairs it has are written, the oldest burst is written beside silence to make room.
void CAudioMixer::Queue(Side side, const std::uint8_t* block)
{
    CRingBuffer& ring = RingOf(side);
    if (ring.Put(block, kBlockBytes))
        return;
    WritePairs();
    if (ring.Count() == ring.Capacity())
        WriteSlots(kBurstBlocks);
    ring.Put(block, kBlockBytes);
}

void CAudioMixer::WritePairs()
{
    const std::int64_t paired =
        std::min(SettledEndOf(Side::Mine), SettledEndOf(Side::Remote)) - m_nSlotsWritten;
    if (paired > 0)
        WriteSlots(paired);
}

// Writes the next count slots (no more than are filled), each side's block or silence where it
// has none. A side whose late blocks would be passed has its gap filled first.
void CAudioMixer::WriteSlots(std::int64_t count)
{
    for (const Side side : {Side::Mine, Side::Remote})
        if (m_lateness[IndexOf(side)].open &&
            m_lateness[IndexOf(side)].firstSlot < m_nSlotsWritten + count)
            FillGap(side);
    count = std::min(count, std::max(EndOf(Side::Mine), EndOf(Side::Remote)) - m_nSlotsWritten);
    for (std::int64_t slot = 0; slot < count; ++slot)
        WriteSlot();
}

void CAudioMixer::WriteSlot()
{
    std::array<std::array<std::int16_t, kSamplesPerBlock>, 2> sides;
    for (const Side side : {Side::Mine, Side::Remote}) {
        auto* samples = reinterpret_cast<std::uint8_t*>(sides[IndexOf(side)].data());
        if (!RingOf(side).Get(samples, kBlockBytes))
            std::memcpy(samples, kSilentBlock.data(), kBlockBytes);
    }
    const int slotBytes = m_bStereo ? 2 * kBlockBytes : kBlockBytes;
    if (m_nOutputBytes + slotBytes > int(m_output.size()))
        WriteOutput();
    CBuffer output(m_output.data() + m_nOutputBytes, slotBytes);
    m_nOutputBytes += slotBytes;
    ++m_nSlotsWritten;
    const auto& mine = sides[IndexOf(Side::Mine)];
    const auto& remote = sides[IndexOf(Side::Remote)];
    for (int i = 0; i < kSamplesPerBlock; ++i) {
        if (m_bStereo) {
            output.SetSampleAt(2 * i, mine[std::size_t(i)]);
            output.SetSampleAt(2 * i + 1, remote[std::size_t(i)]);
        } else {
            output.SetSampleAt(i, SaturatedSum(mine[std::size_t(i)], remote[std::size_t(i)]));
        }
    }
}

void CAudioMixer::WriteOutput()
{
    if (m_nOutputBytes == 0)
        return;
    m_pWriter->Write(CBuffer(m_output.data(), m_nOutputBytes));
    m_nOutputBytes = 0;
}

} // namespace ovento
