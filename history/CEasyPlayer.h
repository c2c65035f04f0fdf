#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>

class QThread;

namespace ovento {

class CAudioFeeder;

// The history window's player: one MP3 file at a time, time in milliseconds. Position and
// the end of playback follow a steady clock from the moment play starts, so they behave the
// same with a sound device and without one (where nothing is heard). Decoding for the device
// runs on a thread of its own, and a file is opened and measured off the caller's thread, so a
// FIFO, a stalled network mount or a long recording never holds up the window.
class CEasyPlayer : public QObject
{
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;

    explicit CEasyPlayer(QObject* parent = nullptr);
    ~CEasyPlayer() override;

    void SetFile(const QString& path) { m_strFile = path; }
    const QString& File() const { return m_strFile; }
    // Starts opening the stored file, closing any other first; `opened` tells the outcome. A
    // file that cannot be played (not a regular file, or no MP3 sound) leaves length and
    // position 0.
    void Open();
    bool IsOpening() const { return m_bOpening; }
    void Close();

    void Play();
    void Pause();
    void Stop();
    void Seek(std::int64_t ms);
    std::int64_t GetLength() const { return m_nLength; }
    // Reaches the length exactly at the end, where playing stops by itself.
    std::int64_t GetPosition();
    // 0 .. 1000.
    void SetVolume(int volume);
    int Volume() const { return m_nVolume; }
    bool IsPlaying() const { return m_bPlaying; }
    // False when nothing can be heard: no sound device, or a format it does not take.
    bool HasSoundDevice() const { return m_pFeeder != nullptr; }

signals:
    // The file asked for by the latest Open can be played (true) or not.
    void opened(bool playable);

private:
    struct ProbeTarget;

    void StartFeeder();
    void OnProbed(std::uint64_t request, bool playable, std::int64_t lengthMs);
    void Halt();

    QString m_strFile;
    std::int64_t m_nLength = 0;
    std::int64_t m_nBase = 0; // position when playing last started or the player last stopped
    Clock::time_point m_started;
    bool m_bPlaying = false;
    bool m_bOpen = false;
    bool m_bOpening = false;
    std::uint64_t m_nRequest = 0; // the latest Open; answers to earlier ones are dropped
    std::shared_ptr<ProbeTarget> m_pProbeTarget;
    int m_nVolume = 1000;
    QThread* m_pThread = nullptr;
    CAudioFeeder* m_pFeeder = nullptr;
};

} // namespace ovento
