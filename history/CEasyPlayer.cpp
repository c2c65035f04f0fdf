#include "CEasyPlayer.h"

#include "history/CAudioFeeder.h"
#include "history/Mp3Decoder.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QMetaObject>
#include <QThread>
#include <algorithm>

namespace ovento {

CEasyPlayer::CEasyPlayer(QObject* parent) : QObject(parent) {}

CEasyPlayer::~CEasyPlayer()
{
    Close();
    if (m_pThread) {
        m_pThread->quit();
        m_pThread->wait();
    }
}

// The sound system is looked at only when a file is first opened, so making the history
// window at start-up does not wait for it.
void CEasyPlayer::StartFeeder()
{
    if (m_pThread || QMediaDevices::defaultAudioOutput().isNull())
        return;
    m_pThread = new QThread(this);
    m_pThread->setObjectName(QStringLiteral("player"));
    m_pFeeder = new CAudioFeeder;
    m_pFeeder->moveToThread(m_pThread);
    connect(m_pThread, &QThread::finished, m_pFeeder, &QObject::deleteLater);
    m_pThread->start();
}

bool CEasyPlayer::CreatePlayerWindow()
{
    Close();
    StartFeeder();
    Mp3Decoder probe;
    m_bOpen = probe.Open(m_strFile);
    m_nLength = probe.LengthMs();
    return m_bOpen;
}

void CEasyPlayer::Close()
{
    Halt();
    m_bOpen = false;
    m_nLength = 0;
    m_nBase = 0;
}

void CEasyPlayer::Play()
{
    if (!m_bOpen || m_bPlaying || m_nBase >= m_nLength)
        return;
    m_bPlaying = true;
    m_started = Clock::now();
    if (m_pFeeder) {
        const float volume = static_cast<float>(m_nVolume) / 1000.0f;
        QMetaObject::invokeMethod(
            m_pFeeder,
            [feeder = m_pFeeder, path = m_strFile, from = m_nBase, volume] {
                feeder->Start(path, from, volume);
            },
            Qt::QueuedConnection);
    }
}

void CEasyPlayer::Pause()
{
    if (!m_bPlaying)
        return;
    m_nBase = GetPosition();
    Halt();
}

void CEasyPlayer::Stop()
{
    Pause();
}

void CEasyPlayer::Seek(std::int64_t ms)
{
    const bool wasPlaying = m_bPlaying;
    Halt();
    m_nBase = std::clamp<std::int64_t>(ms, 0, m_nLength);
    if (wasPlaying)
        Play();
}

std::int64_t CEasyPlayer::GetPosition()
{
    if (!m_bPlaying)
        return m_nBase;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_started).count();
    const std::int64_t position = std::min(m_nLength, m_nBase + elapsed);
    if (position == m_nLength) {
        m_nBase = position;
        Halt(); // the end: stopped there, as a player that ran out of sound
    }
    return position;
}

void CEasyPlayer::SetVolume(int volume)
{
    m_nVolume = std::clamp(volume, 0, 1000);
    if (m_pFeeder) {
        const float level = static_cast<float>(m_nVolume) / 1000.0f;
        QMetaObject::invokeMethod(
            m_pFeeder, [feeder = m_pFeeder, level] { feeder->SetVolume(level); },
            Qt::QueuedConnection);
    }
}

void CEasyPlayer::Halt()
{
    if (!m_bPlaying)
        return;
    m_bPlaying = false;
    if (m_pFeeder)
        QMetaObject::invokeMethod(
            m_pFeeder, [feeder = m_pFeeder] { feeder->Halt(); }, Qt::QueuedConnection);
}

} // namespace ovento
