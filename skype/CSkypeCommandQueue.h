#pragma once

#include "platform/ProcessSingleton.h"

#include <QString>
#include <QtGlobal>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace ovento {

// The commands waiting for the sender thread, oldest first. Disabled until Skype accepts the
// attach: while disabled, new commands are dropped and nothing can be taken, but what is
// already queued stays for the next attach. Every operation holds the queue's lock, which is
// never held across a delivery.
class CSkypeCommandQueue : public ProcessSingleton<CSkypeCommandQueue>
{
public:
    // Created on first use; deleted by the Skype client's destruction.

    // The sender's buffer: a command's UTF-8 form with its NUL must fit.
    static constexpr qsizetype kMaxCommandBytes = 1024;

    CSkypeCommandQueue() = default;
    CSkypeCommandQueue(const CSkypeCommandQueue&) = delete;
    CSkypeCommandQueue& operator=(const CSkypeCommandQueue&) = delete;

    // False when the text was dropped: queue disabled, text empty, or too long to send. A text
    // the sender can never deliver is refused here, before it could spend the sender's retries.
    bool Push(const QString& text);
    // Moves the oldest text to out; false when disabled or empty.
    bool PopFront(QString& out);
    void SetEnabled(bool enabled);
    void Clear();
    // Returns once a command can be taken, WakeWaiter was called, or the timeout ran out.
    void WaitForCommand(std::chrono::milliseconds timeout);
    // Ends the current or the next WaitForCommand at once.
    void WakeWaiter();

private:
    bool CanTakeLocked() const { return m_bEnabled && !m_commands.empty(); }

    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_bWake = false;
    std::deque<QString> m_commands;
    bool m_bEnabled = false;
};

} // namespace ovento
