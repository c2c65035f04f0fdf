#pragma once

#include "history/Mp3Decoder.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

class QAudioSink;
class QIODevice;
class QTimer;

namespace ovento {

// Decodes an MP3 file into the sound device, on the thread it is moved to, so decoding never
// holds up painting. It keeps the device fed a little ahead of what plays.
class CAudioFeeder : public QObject
{
    Q_OBJECT
public:
    CAudioFeeder();
    ~CAudioFeeder() override;

    // Plays the file from the position; the file stays open for the next start.
    void Start(const QString& path, std::int64_t fromMs, float volume);
    void Halt();
    void SetVolume(float volume);

private:
    void Feed();
    bool PrepareSink();

    Mp3Decoder m_decoder;
    QString m_path;
    std::unique_ptr<QAudioSink> m_sink;
    QIODevice* m_device = nullptr;
    QTimer* m_feedTimer;
    float m_volume = 1.0f;
};

} // namespace ovento
