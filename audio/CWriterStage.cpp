#include "CWriterStage.h"

#include <pthread.h>
#include <utility>

namespace ovento {
namespace {

constexpr std::int64_t kInputRate = CMp3File::kInputSampleRate;
constexpr std::size_t kBytesPerValue = 2;
constexpr std::size_t kHighestBitRate = 256;
// Encoded audio is gathered for a fifth of a second before the writer thread takes it: it
// wakes a few times a second however fast the audio comes, rather than once per read of the
// sockets.
constexpr std::chrono::milliseconds kGatherTime{200};

constexpr std::size_t kQueueLimit =
    kHighestBitRate * 1000 / 8 * std::size_t(CWriterStage::kQueueLength.count());

int ChannelsOf(int mode)
{
    return mode == CMp3File::kModeMono ? 1 : 2;
}

} // namespace

CWriterStage::CWriterStage(Notify notify)
    : m_notify(std::move(notify)), m_thread(&CWriterStage::Run, this)
{}

CWriterStage::~CWriterStage()
{
    {
        std::lock_guard guard(m_lock);
        m_bStopping = true;
    }
    m_queueChanged.notify_all();
    m_thread.join();
}

void CWriterStage::Begin(int mode, const QString& fileName, int sampleRate, int bitRate)
{
    m_nChannels = ChannelsOf(mode);
    m_nFramesNotQueued = 0;
    m_bQueueFull = false;
    Job job{Job::Kind::Begin};
    job.fileName = fileName;
    Push(std::move(job), true);
    // An encoder that refuses the settings leaves the file empty.
    m_encoder.OpenToSink(mode, sampleRate, bitRate,
                         [this](const std::uint8_t* bytes, std::uint32_t count) {
                             return QueueEncoded(bytes, count);
                         });
}

bool CWriterStage::Write(const CBuffer& block)
{
    m_nFramesNotQueued += std::int64_t(block.m_nSize / int(kBytesPerValue)) / m_nChannels;
    return m_encoder.Write(block);
}

bool CWriterStage::QueueEncoded(const std::uint8_t* bytes, std::uint32_t count)
{
    if (m_bQueueFull)
        return false;
    {
        std::lock_guard guard(m_lock);
        m_bQueueFull = m_nQueuedBytes + count > kQueueLimit;
    }
    if (m_bQueueFull) {
        // Audio left out of the middle of the stream would be a gap the file does not show,
        // and could split a frame: the file ends where the queue ran full.
        Push(Job{Job::Kind::QueueFull}, true);
        return false;
    }
    Job job{Job::Kind::Audio};
    job.audio.assign(bytes, bytes + count);
    job.frames = std::exchange(m_nFramesNotQueued, 0);
    Push(std::move(job), false);
    return true;
}

bool CWriterStage::Close()
{
    m_encoder.Close();
    Job end{Job::Kind::End};
    end.frames = std::exchange(m_nFramesNotQueued, 0);
    Push(std::move(end), true);
    return true;
}

void CWriterStage::ReportNoFile()
{
    Push(Job{Job::Kind::NoFile}, true);
}

// The writer thread is woken when the queue stops being empty, and at once for the start or
// end of a file.
void CWriterStage::Push(Job job, bool wakeAtOnce)
{
    bool wake = wakeAtOnce;
    {
        std::lock_guard guard(m_lock);
        wake = wake || m_jobs.empty();
        m_nQueuedBytes += job.audio.size();
        m_jobs.push_back(std::move(job));
        m_bFlushWanted = m_bFlushWanted || wakeAtOnce;
    }
    if (wake)
        m_queueChanged.notify_all();
}

bool CWriterStage::WaitUntilWritten(std::chrono::milliseconds limit)
{
    std::unique_lock guard(m_lock);
    m_bFlushWanted = true;
    m_queueChanged.notify_all();
    return m_queueChanged.wait_for(guard, limit, [&] { return m_jobs.empty() && !m_bServing; });
}

void CWriterStage::Run()
{
    pthread_setname_np(pthread_self(), "ovento-writer");
    std::unique_lock guard(m_lock);
    for (;;) {
        m_queueChanged.wait(guard, [&] { return m_bStopping || !m_jobs.empty(); });
        m_queueChanged.wait_for(guard, kGatherTime, [&] { return m_bStopping || m_bFlushWanted; });
        if (m_jobs.empty())
            break;
        std::deque<Job> jobs = std::exchange(m_jobs, {});
        m_bFlushWanted = false;
        m_bServing = true;
        guard.unlock();
        std::size_t servedBytes = 0;
        for (Job& job : jobs) {
            Serve(job);
            servedBytes += job.audio.size();
        }
        jobs.clear();
        guard.lock();
        m_nQueuedBytes -= servedBytes;
        m_bServing = false;
        m_queueChanged.notify_all();
    }
}

void CWriterStage::Serve(Job& job)
{
    switch (job.kind) {
    case Job::Kind::Begin:
        BeginFile(job);
        break;
    case Job::Kind::Audio:
        WriteAudio(job);
        break;
    case Job::Kind::QueueFull:
        EndWritingEarly(kDiskTooSlow);
        break;
    case Job::Kind::End:
        EndFile(job);
        break;
    case Job::Kind::NoFile:
        m_notify(WM_RECORD_FINISHED, 0, kFileNotMade);
        break;
    }
}

void CWriterStage::BeginFile(const Job& job)
{
    m_bFileBegun = true;
    m_bFailed = false;
    m_nHeldFrames = 0;
    m_file.Create(job.fileName);
}

void CWriterStage::WriteAudio(const Job& job)
{
    if (!m_file.IsOpen() || m_bFailed)
        return;
    if (m_file.Append(job.audio.data(), std::uint32_t(job.audio.size()))) {
        m_nHeldFrames += job.frames;
        return;
    }
    EndWritingEarly(WPARAM(m_file.Error()));
}

void CWriterStage::EndWritingEarly(WPARAM reason)
{
    if (!m_file.IsOpen() || m_bFailed)
        return;
    m_bFailed = true;
    m_notify(WM_RECORD_WRITE_FAILED, reason, 0);
}

// The end carries the frames whose encoding the final flush completed. A file whose close
// fails (its last bytes did not reach the disk, or it was removed and could not be made again)
// is cut short; the file has told the user why. A file without sound is no recording.
void CWriterStage::EndFile(const Job& job)
{
    const bool made = m_file.IsOpen();
    if (made && !m_bFailed)
        m_nHeldFrames += job.frames;
    if (!m_file.Close())
        m_bFailed = true;
    const bool empty = made && m_nHeldFrames == 0;
    if (empty)
        m_file.Remove();
    const bool begun = std::exchange(m_bFileBegun, false);
    const LPARAM outcome = !begun || !made ? kFileNotMade
                           : empty         ? kFileEmpty
                           : m_bFailed     ? kFileCutShort
                                           : kFileComplete;
    const LPARAM copy = LPARAM(m_file.Copy() - 1) << kCopyShift;
    m_notify(WM_RECORD_FINISHED, WPARAM(m_nHeldFrames * 1000 / kInputRate), outcome | copy);
}

} // namespace ovento
