#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace ovento {

// Keeps one small file's content on a thread of its own, so the caller never waits for the
// disk: each Replace or Remove is carried out there in one atomic step (WriteFileAtomically),
// and a newer one asked for before an older was carried out takes its place, since only the
// latest content matters. A failure is logged; the next change tries again.
class CBackgroundFileWriter
{
public:
    explicit CBackgroundFileWriter(QString path);
    // Carries out the change still waiting before it returns.
    ~CBackgroundFileWriter();
    CBackgroundFileWriter(const CBackgroundFileWriter&) = delete;
    CBackgroundFileWriter& operator=(const CBackgroundFileWriter&) = delete;

    void Replace(const QByteArray& content);
    void Remove();
    // Waits until every change asked for so far is carried out, or limit passes; true when it
    // was.
    bool WaitUntilWritten(std::chrono::milliseconds limit);

private:
    // The content to write; none for a removal.
    using Change = std::optional<QByteArray>;

    void Ask(Change change);
    void Run();
    void CarryOut(const Change& change) const;

    const QString m_strPath;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::optional<Change> m_waiting;
    bool m_bWriting = false;
    bool m_bStopping = false;
    std::thread m_thread;
};

} // namespace ovento
