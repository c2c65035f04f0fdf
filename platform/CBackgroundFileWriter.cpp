/*
 * Runs disk writes for one path on a worker thread started by the constructor. Replace and Remove
 * put the latest request in m_waiting under m_lock and wake Run. Run takes the request and drops
 * the lock while CarryOut touches the disk. It then clears m_bWriting and wakes every waiter on
 * m_changed, which WaitUntilWritten also uses. The destructor sets m_bStopping, but Run returns
 * only when nothing is waiting, so a pending change is still written before join returns.
 */
#include "CBackgroundFileWriter.h"

#include "platform/AtomicFileWrite.h"
#include "platform/DebugOutput.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <pthread.h>
#include <utility>

namespace ovento {

CBackgroundFileWriter::CBackgroundFileWriter(QString path)
    : m_strPath(std::move(path)), m_thread(&CBackgroundFileWriter::Run, this)
{}

CBackgroundFileWriter::~CBackgroundFileWriter()
{
    {
        std::lock_guard guard(m_lock);
        m_bStopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void CBackgroundFileWriter::Replace(const QByteArray& content)
{
    Ask(content);
}

void CBackgroundFileWriter::Remove()
{
    Ask(std::nullopt);
}

void CBackgroundFileWriter::Ask(Change change)
{
    {
        std::lock_guard guard(m_lock);
        // A request not yet taken by Run is overwritten here, so only the newest content reaches
        // the disk.
        m_waiting = std::move(change);
    }
    m_changed.notify_all();
}

bool CBackgroundFileWriter::WaitUntilWritten(std::chrono::milliseconds limit)
{
    std::unique_lock guard(m_lock);
    // An empty m_waiting alone is not enough: Run may have taken a change that is still being
    // written.
    return m_changed.wait_for(guard, limit, [&] { return !m_waiting && !m_bWriting; });
}

void CBackgroundFileWriter::Run()
{
    pthread_setname_np(pthread_self(), "ovento-files");
    std::unique_lock guard(m_lock);
    for (;;) {
        m_changed.wait(guard, [&] { return m_bStopping || m_waiting; });
        if (!m_waiting)
            return;
        // Taking the request empties m_waiting, so a Replace that arrives during the write is
        // queued and not lost.
        const Change change = *std::exchange(m_waiting, std::nullopt);
        m_bWriting = true;
        // The lock is released for the disk work so that Replace, Remove and waiters never block
        // on I/O.
        guard.unlock();
        CarryOut(change);
        guard.lock();
        m_bWriting = false;
        m_changed.notify_all();
    }
}

void CBackgroundFileWriter::CarryOut(const Change& change) const
{
    if (!change) {
        // A file that is already gone counts as removed; only a file still present is logged.
        if (!QFile::remove(m_strPath) && QFileInfo::exists(m_strPath))
            OutputDebugString(QStringLiteral("%1 not removed\n").arg(m_strPath));
        return;
    }
    if (const int error = WriteFileAtomically(m_strPath, *change))
        OutputDebugString(QStringLiteral("%1 not written: %2\n")
                              .arg(m_strPath, QString::fromLocal8Bit(std::strerror(error))));
}

} // namespace ovento
