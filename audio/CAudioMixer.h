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
#include <limits>
#include <mutex>

namespace ovento {

// Pairs the 10 ms blocks of the two sides of a call in arrival order and writes each pair as
// one block: two channels (my side left, remote side right) or one channel holding the sum.
// A side that streams alone is queued and written in bursts of 320 ms. A recording into an
// MP3 file is handed to a writer stage, which encodes and writes it on a thread of its own.
class CAudioMixer
{
public:
    static constexpr int kBlockBytes = 320;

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

    // One received block of each side; false only for a block that is not 320 bytes long.
    bool OnMySideBlock(const CBuffer& block);
    bool OnRemoteSideBlock(const CBuffer& block);
    // Several blocks of one side received together, taken under one lock and handed to the
    // writer as one piece; false only when the size is not a whole number of blocks.
    bool OnMySideBlocks(const CBuffer& blocks);
    bool OnRemoteSideBlocks(const CBuffer& blocks);

    enum class Side
    {
        Mine,
        Remote
    };
    static constexpr int kNoLimit = std::numeric_limits<int>::max();

    // Bytes of one side the mixer takes now without waiting for the other side: those that
    // pair with the other side's queued blocks and the room left in its own queue. No limit
    // while nothing is recorded or once the other side counts as absent. A caller that serves
    // both sides from one thread reads no more than this, as a wait would be in vain, and
    // waits for the other side itself.
    int RoomFor(Side side);
    // The other side stayed silent while this side's queue was full: it counts as absent until
    // it sends again, and this side is written alone meanwhile.
    void GiveUpOnPartnerOf(Side side);

private:
    bool OnBlocks(Side side, const CBuffer& blocks);
    static Side PartnerOf(Side side) { return side == Side::Mine ? Side::Remote : Side::Mine; }
    void OnBlock(Side side, const std::uint8_t* block);
    void StartLocked(int mode, IWriteToFile& writer);
    void CloseLocked();
    CRingBuffer& RingOf(Side side) { return side == Side::Mine ? m_myRing : m_remoteRing; }
    void WriteAlone(Side side);
    void WritePairWith(Side side, const std::uint8_t* block);
    void MixPair(const CBuffer& mine, const CBuffer& remote);
    void WriteMixed();

    IWriteToFile* m_pWriter = nullptr;
    CWriterStage m_stage;
    CRingBuffer m_myRing;
    CRingBuffer m_remoteRing;
    std::atomic<bool> m_bRecording = false;
    bool m_bStereo = true;
    std::uint64_t m_nRecording = 0;
    std::mutex m_lock;
    // Per side (Side as index): the side let the other's full ring wait in vain and has sent
    // nothing since.
    std::array<bool, 2> m_sideAbsent{};
    // Scratch space for the blocks built for the writer: a whole ring, and twice that as
    // stereo, so the step never allocates. Pairs mixed from one run of blocks gather in
    // m_output (m_nMixedBytes of it) and go to the writer together.
    std::array<std::uint8_t, CRingBuffer::kCapacity> m_queued{};
    std::array<std::uint8_t, 2 * CRingBuffer::kCapacity> m_output{};
    int m_nMixedBytes = 0;
};

} // namespace ovento
