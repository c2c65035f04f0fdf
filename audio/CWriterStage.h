#pragma once

#include "audio/CMp3File.h"
#include "audio/COutputFile.h"
#include "audio/IWriteToFile.h"
#include "platform/WindowMessages.h"

#include <QString>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ovento {

// Posted when a write to the recording's file first fails: wParam the system's error (0 when
// the encoder failed, CWriterStage::kDiskTooSlow when the disk took nothing for minutes),
// lParam 0.
constexpr UINT WM_RECORD_WRITE_FAILED = WM_USER + 276;

// Keeps the disk away from the receive thread: the mixed audio is encoded where it is mixed,
// and the encoded bytes wait in a queue of several minutes for a thread of their own that
// makes, writes and closes the files, so a slow or stalled disk holds up neither the sockets
// nor the window. When a recording's file is complete, WM_RECORD_FINISHED is posted with the
// milliseconds of audio the file holds (wParam) and what became of it (lParam: OutcomeOf gives
// the kFile* outcome, CopyOf which copy of the asked-for name the file is, since a name
// already taken is never overwritten). The first failed write (a full disk) posts
// WM_RECORD_WRITE_FAILED; nothing more of that recording is written, so the file stays
// playable up to it.
class CWriterStage : public IWriteToFile
{
public:
    // lParam flags of WM_RECORD_FINISHED.
    static constexpr LPARAM kFileComplete = 0;
    // A write failed (a full disk): the file holds only what came before it.
    static constexpr LPARAM kFileCutShort = 1;
    // The file could not be made, or no recording was open.
    static constexpr LPARAM kFileNotMade = 2;
    // No sound reached the file, so it was removed again.
    static constexpr LPARAM kFileEmpty = 3;
    static LPARAM OutcomeOf(LPARAM finished) { return finished & kOutcomeMask; }
    // 1 for the asked-for name itself (COutputFile::CopyName).
    static int CopyOf(LPARAM finished) { return int(finished >> kCopyShift) + 1; }

    // How much audio may wait for a slow disk (at the highest bit rate). Beyond it the file
    // ends where the queue was full, as after a failed write, so it stays playable.
    static constexpr std::chrono::seconds kQueueLength{300};
    // WM_RECORD_WRITE_FAILED's wParam when the queue ran full.
    static constexpr WPARAM kDiskTooSlow = ~WPARAM(0);

    using Notify = std::function<void(UINT message, WPARAM wParam, LPARAM lParam)>;

    // notify is called on the writer thread.
    explicit CWriterStage(Notify notify);
    // Finishes every recording queued before it returns.
    ~CWriterStage() override;
    CWriterStage(const CWriterStage&) = delete;
    CWriterStage& operator=(const CWriterStage&) = delete;

    // Starts encoding a recording; its file is made on the writer thread.
    void Begin(int mode, const QString& fileName, int sampleRate, int bitRate);
    // Encodes the block and queues the bytes; never waits for the disk. False when the
    // encoder failed or the queue was full and the audio lost.
    bool Write(const CBuffer& block) override;
    // Finishes the encoding and queues the end of the file; its WM_RECORD_FINISHED follows
    // when the file is complete.
    bool Close() override;
    // Queues a WM_RECORD_FINISHED for a recording that never had a file, in its turn.
    void ReportNoFile();

    // Waits until everything queued so far has reached the file, or limit passes; true when it did.
    bool WaitUntilWritten(std::chrono::milliseconds limit);

private:
    static constexpr LPARAM kOutcomeMask = 0xFF;
    static constexpr int kCopyShift = 8;

    struct Job
    {
        enum class Kind
        {
            Begin,
            Audio,
            QueueFull,
            End,
            NoFile
        };
        Kind kind;
        // Encoded bytes, and the frames of input audio they complete.
        std::vector<std::uint8_t> audio = {};
        std::int64_t frames = 0;
        QString fileName = {};
    };

    bool QueueEncoded(const std::uint8_t* bytes, std::uint32_t count);
    void Push(Job job, bool wakeAtOnce);
    void Run();
    void Serve(Job& job);
    void BeginFile(const Job& job);
    void WriteAudio(const Job& job);
    void EndWritingEarly(WPARAM reason);
    void EndFile(const Job& job);

    Notify m_notify;
    // Used by the threads that mix, under the mixer's lock.
    CMp3File m_encoder;
    int m_nChannels = 1;
    std::int64_t m_nFramesNotQueued = 0;
    // The queue ran full during this recording: nothing more of it is queued.
    bool m_bQueueFull = false;
    // Touched by the writer thread only.
    COutputFile m_file;
    std::mutex m_lock;
    std::condition_variable m_queueChanged;
    std::deque<Job> m_jobs;
    // Encoded bytes queued and not yet written, those the writer thread has taken included.
    std::size_t m_nQueuedBytes = 0;
    // Jobs taken from the queue and not yet done.
    bool m_bServing = false;
    // The queue is to be written without gathering more.
    bool m_bFlushWanted = false;
    bool m_bStopping = false;
    // Touched by the writer thread only: the recording being written.
    bool m_bFileBegun = false;
    bool m_bFailed = false;
    std::int64_t m_nHeldFrames = 0;
    std::thread m_thread;
};

} // namespace ovento
