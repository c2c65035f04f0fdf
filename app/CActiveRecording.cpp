/*
 * Tracks one recording for its history entry, timed by an injected clock in seconds: Begin resets
 * all accounting, Pause and Resume sum paused time, and Finish folds that in to set the duration.
 * One lazily made process-wide instance is shared until DeleteInstance.
 */
#include "CActiveRecording.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>

namespace ovento {
namespace {
CActiveRecording* g_instance = nullptr;
}

CActiveRecording* CActiveRecording::GetInstance()
{
    return CreateInstance(SystemClock());
}

CActiveRecording* CActiveRecording::CreateInstance(Clock clock)
{
    // Only the first call's clock counts; later calls return the existing instance.
    if (!g_instance)
        g_instance = new CActiveRecording(std::move(clock));
    return g_instance;
}

void CActiveRecording::DeleteInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

CActiveRecording::Clock CActiveRecording::SystemClock()
{
    return [] {
        return QDateTime::currentSecsSinceEpoch();
    };
}

CActiveRecording::CActiveRecording(Clock clock) : m_clock(std::move(clock)) {}

void CActiveRecording::Begin(const QString& name, int type, const QString& pathWithoutExtension)
{
    m_tStart = m_clock();
    m_info.bNew = true;
    m_info.strName = name;
    m_info.nType = type;
    m_info.strTime = QString::number(m_tStart);
    m_info.strFile = pathWithoutExtension + QStringLiteral(".mp3");
    m_nPausedSeconds = 0;
    m_bPaused = false;
    m_tPauseStart = 0;
    m_nEndedEarlierSeconds = 0;
}

void CActiveRecording::Describe(const QString& name, int type)
{
    m_info.strName = name;
    m_info.nType = type;
}

void CActiveRecording::AddCallId(const QString& id)
{
    // Ids match without regard to case; an empty list splits into one empty item, so the first id
    // goes in without a comma.
    const QStringList known = m_strCallIds.split(QLatin1Char(','));
    if (known.contains(id, Qt::CaseInsensitive))
        return;
    if (!m_strCallIds.isEmpty())
        m_strCallIds += QLatin1Char(',');
    m_strCallIds += id;
}

void CActiveRecording::Pause()
{
    if (m_bPaused)
        return;
    m_bPaused = true;
    m_tPauseStart = m_clock();
}

void CActiveRecording::Resume()
{
    if (!m_bPaused)
        return;
    m_nPausedSeconds += static_cast<std::int32_t>(m_clock() - m_tPauseStart);
    m_tPauseStart = 0;
    m_bPaused = false;
}

void CActiveRecording::Finish(RecordInfo& info)
{
    // Closing an open pause first counts it in the paused total.
    Resume();
    // Example: start 1000, now 1100, 20 seconds paused and a call that ended 5 earlier give 75; a
    // negative result is clamped to 0.
    const auto duration = m_clock() - m_nPausedSeconds - m_tStart - m_nEndedEarlierSeconds;
    m_info.nDuration = static_cast<std::int32_t>(std::max<std::int64_t>(duration, 0));
    info = m_info;
}

void CActiveRecording::ClearCalls()
{
    m_strCallIds.clear();
    m_nPausedSeconds = 0;
    m_tPauseStart = 0;
}

} // namespace ovento
