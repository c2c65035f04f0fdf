#include "CEasyPlayer.h"

#include "history/CAudioFeeder.h"
#include "history/Mp3Decoder.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <mutex>
#include <thread>

namespace ovento {

// Where a probe sends its answer. A probe may be stuck in a stalled file system for as long as
// that lasts, so nobody waits for it: the player lets go of this when it goes, and a late probe
// then has nobody to tell.
struct CEasyPlayer::ProbeTarget
{
    std::mutex lock;
    CEasyPlayer* player = nullptr;
};

CEasyPlayer::CEasyPlayer(QObject* parent)
    : QObject(parent), m_pProbeTarget(std::make_shared<ProbeTarget>())
{
    m_pProbeTarget->player = this;
}

CEasyPlayer::~CEasyPlayer()
{
    {
        const std::lock_guard guard(m_pProbeTarget->lock);
        m_pProbeTarget->player = nullptr;
    }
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

void CEasyPlayer::Open()
{
    Close();
    StartFeeder();
    m_bOpening = true;
    std::thread([target = m_pProbeTarget, path = m_strFile, request = m_nRequest] {
        std::int64_t length = 0;
        bool playable = false;
        {
            Mp3Decoder probe; // walks every frame for the exact length
            playable = probe.Open(path);
            length = probe.LengthMs();
        }
        const std::lock_guard guard(target->lock);
        if (CEasyPlayer* player = target->player)
            QMetaObject::invokeMethod(
                player,
                [player, request, playable, length] {
                    player->OnProbed(request, playable, length);
                },
                Qt::QueuedConnection);
    }).detach();
}

void CEasyPlayer::OnProbed(std::uint64_t request, bool playable, std::int64_t lengthMs)
{
    if (request != m_nRequest)
        return;
    m_bOpening = false;
    m_bOpen = playable;
    m_nLength = playable ? lengthMs : 0;
    emit opened(playable);
}

void CEasyPlayer::Close()
{
    ++m_nRequest;
    m_bOpening = false;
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
