/*
 * Guards the sender's queue with one mutex, and wakes the waiting sender through one condition
 * variable that is notified after each change that could let it go on.
 */
#include "CSkypeCommandQueue.h"

namespace ovento {
namespace {

bool FitsSendBuffer(const QString& text)
{
    return text.toUtf8().size() < CSkypeCommandQueue::kMaxCommandBytes;
}
} // namespace

bool CSkypeCommandQueue::Push(const QString& text)
{
    // Measured before taking the lock, so the UTF-8 conversion does not hold up the sender; at
    // 1024 bytes or more the terminating NUL would not fit.
    if (!FitsSendBuffer(text))
        return false;
    {
        std::lock_guard guard(m_lock);
        if (!m_bEnabled || text.isEmpty())
            return false;
        m_commands.push_back(text);
    }
    // Notified after the lock is released, so the woken sender does not block on it at once.
    m_changed.notify_all();
    return true;
}

bool CSkypeCommandQueue::PopFront(QString& out)
{
    std::lock_guard guard(m_lock);
    if (!CanTakeLocked())
        return false;
    out = std::move(m_commands.front());
    m_commands.pop_front();
    return true;
}

void CSkypeCommandQueue::SetEnabled(bool enabled)
{
    {
        std::lock_guard guard(m_lock);
        m_bEnabled = enabled;
    }
    m_changed.notify_all();
}

void CSkypeCommandQueue::Clear()
{
    std::lock_guard guard(m_lock);
    m_commands.clear();
}

void CSkypeCommandQueue::WaitForCommand(std::chrono::milliseconds timeout)
{
    std::unique_lock guard(m_lock);
    // The predicate covers spurious wakeups and a WakeWaiter or Push that came before the wait
    // began.
    m_changed.wait_for(guard, timeout, [this] { return m_bWake || CanTakeLocked(); });
    // Cleared even on a timeout or a taken command, so one WakeWaiter ends at most one wait.
    m_bWake = false;
}

void CSkypeCommandQueue::WakeWaiter()
{
    {
        std::lock_guard guard(m_lock);
        m_bWake = true;
    }
    m_changed.notify_all();
}

} // namespace ovento
