#pragma once

#include "audio/CBuffer.h"
#include "audio/CMp3File.h"
#include "audio/CRingBuffer.h"
#include "audio/CWriterStage.h"
#include "audio/IWriteToFile.h"

#include <QString>
#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

namespace ovento {

// Pairs the 10 ms blocks of the two sides of a call and writes each pair as one block: two
// channels (my side left, remote side right) or one channel holding the sum. A recording into
// an MP3 file is handed to a writer stage, which encodes and writes it on a thread of its own.
//
// Blocks given with their arrival time are kept on the call's clock. The file's slots (10 ms
// each) follow the side that is furthest on; blocks of the two sides that arrive together are
// paired in order, as steady streams always are. A side that falls behind that clock by more
// than 60 ms and stays behind (it skipped audio, or joined late) gets silence for its gap; a
// side that only lags for a moment and then catches up (a burst) keeps its blocks in order.
// A side ahead of the other waits for it; once a slot of one side has waited kPartnerWait for
// the other, it is written beside silence. Blocks given without a time are paired by order
// of arrival alone.
class CAudioMixer
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kBlockBytes = 320;
    static constexpr std::chrono::milliseconds kBlockTime{10};
    // How far a side may trail the other before it counts as having a gap.
    static constexpr int kMostBlocksLate = 6;
    // How long a trailing side has to stop catching up before its gap is filled with silence:
    // longer than the lull between the bursts of a side that arrives in bursts.
    static constexpr std::chrono::milliseconds kGapConfirmTime{500};
    // More blocks than the time since a side's last read, by this much, count as catching up.
    static constexpr std::chrono::milliseconds kRealTimeMargin{20};
    // How long a slot one side filled waits for the other side.
    static constexpr std::chrono::milliseconds kPartnerWait{2000};
    // The blocks one side may have waiting at most (4 s); beyond, the oldest are written in
    // bursts of kBurstBlocks beside the other side's silence.
    static constexpr int kMostBlocksWaiting = 400;
    static constexpr int kBurstBlocks = 32;

    // fileNotify receives the writer stage's messages about the recordings' files.
    explicit CAudioMixer(CWriterStage::Notify fileNotify = [](UINT, WPARAM, LPARAM) {});
    ~CAudioMixer();
    CAudioMixer(const CAudioMixer&) = delete;
    CAudioMixer& operator=(const CAudioMixer&) = delete;

    // Starts a recording into an MP3 file, made by the writer stage: false only without a file
    // name. mode: 0 mono, 1 stereo, 2 joint stereo.
    bool Open(int mode, const QString& fileName, int sampleRate, int bitRate);
    // Starts a recording through another writer, called on this thread (which the mixer
    // closes but does not own).
    void OpenWith(int mode, IWriteToFile& writer);
    // Ends the recording: blocks still waiting for a partner are written beside silence, the
    // writer is closed. A recording into a file is finished behind it by the writer stage,
    // which then posts WM_RECORD_FINISHED; without an open recording, the stage posts one for
    // no file.
    void Close();
    bool IsRecording() const { return m_bRecording.load(std::memory_order_relaxed); }
    // The open recording's number (each Open takes a new one), 0 when none is open.
    std::uint64_t CurrentRecording();
    // Closes the recording of that number if it is still the open one.
    void CloseRecording(std::uint64_t recording);
    // Waits until the writer stage has written every file ended so far, or limit passes.
    bool WaitUntilWritten(std::chrono::milliseconds limit)
    {
        return m_stage.WaitUntilWritten(limit);
    }

    enum class Side
    {
        Mine,
        Remote
    };

    // One received block of each side, paired by order of arrival; false only for a block
    // that is not 320 bytes long.
    bool OnMySideBlock(const CBuffer& block);
    bool OnRemoteSideBlock(const CBuffer& block);
    // Blocks of one side received together at arrival (placed on the call's clock) or at no
    // known time; false only when the size is not a whole number of blocks.
    bool OnBlocks(Side side, const CBuffer& blocks,
                  std::optional<Clock::time_point> arrival = std::nullopt);
    // Writes the slots whose partner has been waited for long enough by now.
    void WriteDueBlocks(Clock::time_point now);
    // When WriteDueBlocks has something to write next; none while nothing waits.
    std::optional<Clock::time_point> NextDue();
    // Writes everything waiting, beside silence where a side has nothing: the recording
    // pauses, and the call's clock starts anew with the next block.
    void WriteWaitingBlocks();

private:
    // A side that trails the call's clock by more than kMostBlocksLate: its blocks from
    // firstSlot on wait until it is clear whether it catches up (a burst) or skipped audio.
    struct Lateness
    {
        bool open = false;
        std::int64_t firstSlot = 0;
        std::int64_t fewestBlocksLate = 0;
        Clock::time_point lastCaughtUp;
    };

    static Side PartnerOf(Side side) { return side == Side::Mine ? Side::Remote : Side::Mine; }
    static std::size_t IndexOf(Side side) { return std::size_t(side); }
    void StartLocked(int mode, IWriteToFile& writer);
    void CloseLocked();
    void WriteWaitingLocked();
    CRingBuffer& RingOf(Side side) { return side == Side::Mine ? m_myRing : m_remoteRing; }
    std::int64_t EndOf(Side side);
    std::int64_t SettledEndOf(Side side);
    void PlaceOnTheClock(Side side, int blocks, Clock::time_point arrival);
    void FollowLateness(Side side, std::int64_t firstNewSlot, std::int64_t blocksLate,
                        bool fasterThanRealTime, Clock::time_point arrival);
    void FillGap(Side side);
    void Queue(Side side, const std::uint8_t* block);
    void WriteSlots(std::int64_t count);
    void WriteSlot();
    void WritePairs();
    std::optional<Clock::time_point> DueTime();
    void WriteOutput();

    IWriteToFile* m_pWriter = nullptr;
    CWriterStage m_stage;
    CRingBuffer m_myRing;
    CRingBuffer m_remoteRing;
    std::atomic<bool> m_bRecording = false;
    bool m_bStereo = true;
    std::uint64_t m_nRecording = 0;
    std::mutex m_lock;
    // Slots written to the file so far; each ring holds its side's blocks from this slot on.
    std::int64_t m_nSlotsWritten = 0;
    // The call's clock: when slot 0 was spoken; none until the first timed block.
    std::optional<Clock::time_point> m_clockOrigin;
    std::array<Lateness, 2> m_lateness{};
    // Per side: when its last timed blocks arrived.
    std::array<std::optional<Clock::time_point>, 2> m_lastArrival{};
    // Slots built for the writer gather here (m_nOutputBytes of it) and go out together.
    std::vector<std::uint8_t> m_output;
    int m_nOutputBytes = 0;
    // Room for the blocks a gap moves aside.
    std::vector<std::uint8_t> m_moved;
};

} // namespace ovento
