/*
 * Plays a decoded file through a Qt audio sink, writing 4096-byte blocks whenever the sink has
 * room, on a 10 ms timer. Start halts any playback and reopens the decoder only for a new path or
 * a closed decoder. It then seeks, builds the sink once per opened file, and fills it before
 * starting the timer. Halt stops the timer and the sink but keeps the decoder and sink for the
 * next Start.
 */
#include "CAudioFeeder.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <QTimer>
#include <vector>

namespace ovento {

CAudioFeeder::CAudioFeeder() : m_feedTimer(new QTimer(this))
{
    m_feedTimer->setInterval(10);
    connect(m_feedTimer, &QTimer::timeout, this, &CAudioFeeder::Feed);
}

CAudioFeeder::~CAudioFeeder()
{
    Halt();
}

void CAudioFeeder::Start(const QString& path, std::int64_t fromMs, float volume)
{
    Halt();
    m_volume = volume;
    // The same path with the decoder still open reuses the decoder and the sink, so a restart only
    // seeks; a new path drops the sink, whose format follows the decoder's rate and channels.
    if (path != m_path || !m_decoder.IsOpen()) {
        m_sink.reset();
        m_path = path;
        if (!m_decoder.Open(path))
            return;
    }
    if (!m_decoder.SeekMs(fromMs) || !PrepareSink())
        return;
    m_device = m_sink->start();
    if (!m_device)
        return;
    Feed();
    m_feedTimer->start();
}

bool CAudioFeeder::PrepareSink()
{
    if (m_sink)
        return true;
    QAudioFormat format;
    format.setSampleRate(static_cast<int>(m_decoder.Rate()));
    format.setChannelCount(m_decoder.Channels());
    format.setSampleFormat(QAudioFormat::Int16);
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull() || !device.isFormatSupported(format))
        return false; // nothing to hear; the player's clock still runs
    m_sink = std::make_unique<QAudioSink>(device, format);
    // bytesForDuration takes microseconds, so this buffers 200 ms of sound in the decoder's
    // format.
    m_sink->setBufferSize(format.bytesForDuration(200000));
    m_sink->setVolume(m_volume);
    return true;
}

void CAudioFeeder::Halt()
{
    m_feedTimer->stop();
    if (m_sink)
        m_sink->stop();
    // With the device cleared, a tick that arrives late returns at once.
    m_device = nullptr;
}

void CAudioFeeder::SetVolume(float volume)
{
    m_volume = volume;
    if (m_sink)
        m_sink->setVolume(volume);
}

void CAudioFeeder::Feed()
{
    if (!m_device || !m_sink)
        return;
    std::vector<unsigned char> block(4096);
    // Only whole blocks are written; a gap smaller than 4096 bytes waits for the next tick.
    while (m_sink->bytesFree() >= static_cast<qsizetype>(block.size())) {
        const std::size_t decoded = m_decoder.Read(block.data(), block.size());
        if (decoded == 0) {
            m_feedTimer->stop(); // the end: what was written still plays out
            return;
        }
        m_device->write(reinterpret_cast<const char*>(block.data()), static_cast<qint64>(decoded));
    }
}

} // namespace ovento
