#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace ovento::test {

// A private sound server for one test: a speaker, a "voice" sink whose monitor feeds the
// microphone "mic" (and a second microphone "mic2", for a device switch), and its socket in a
// runtime folder of its own. While it lives, this process and its children reach it through
// PULSE_SERVER. PulseAudio by default; PipeWire with pipewire-pulse when asked for.
class SoundServer
{
public:
    enum class Kind
    {
        PulseAudio,
        PipeWire
    };

    explicit SoundServer(Kind kind = Kind::PulseAudio);
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // Starts the server and waits until it answers; false with a reason when it did not.
    bool Start();
    QString Failure() const { return m_failure; }
    // Ends the server at once, as a crash would.
    void Kill();

    // Starts call-sim with the arguments; it ends by itself after its --seconds.
    QProcess& RunCallSim(const QStringList& arguments);
    // A call: the program plays hz on the speaker and records from mic for the seconds given.
    QProcess& RunCall(const QString& program, int hz, double seconds, const QStringList& more = {});
    // A tone into the voice sink, which the microphones hear.
    QProcess& RunVoice(int hz, double seconds);
    // Another program's sound on the speaker (music).
    QProcess& RunMusic(const QString& program, int hz, double seconds);
    // The server's own clients at their default buffering, under the program name given:
    // paplay playing a sound file on the speaker, parec recording from mic (and throwing it
    // away) in the format given.
    QProcess& RunPaplay(const QString& program, const QString& file);
    QProcess& RunParec(const QString& program, int rate, int channels);
    // Mutes the capture streams of the program, as its own mute button does.
    bool MuteCapture(const QString& program);
    // Ends the stand-in programs started so far.
    void EndPrograms();
    // The application names of the clients connected now (pactl's own included).
    QStringList ClientNames() const;

private:
    bool StartPulseAudio();
    bool StartPipeWire();
    bool WaitForAnswer();
    bool RunTool(const QString& program, const QStringList& arguments,
                 QByteArray* output = nullptr) const;
    QProcess& RunProgram(const QString& path, const QStringList& arguments);
    // The indexes of the capture streams with the property given ("key = \"value\"").
    QStringList CapturesWith(const QString& property) const;
    QProcessEnvironment Environment() const;

    Kind m_kind;
    QTemporaryDir m_dir;
    QString m_socket;
    QString m_failure;
    QByteArray m_savedServer;
    bool m_hadServer = false;
    std::vector<std::unique_ptr<QProcess>> m_servers;
    std::vector<std::unique_ptr<QProcess>> m_programs;
};

} // namespace ovento::test
