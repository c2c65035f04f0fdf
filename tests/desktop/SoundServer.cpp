#include "SoundServer.h"

#include "tests/support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <csignal>

namespace ovento::test {
namespace {

// If OVENTO_BUILD_DIR is unset the result is the bare path starting at /tools, resolved from the
// filesystem root.
QString CallSimPath()
{
    return qEnvironmentVariable("OVENTO_BUILD_DIR") + QStringLiteral("/tools/call-sim/call-sim");
}

// Does nothing for a process that is not running. Otherwise it sends a terminate or kill request
// and waits up to 5 s, then falls back to kill with another 5 s wait, so one process that ignores
// terminate stalls the caller for about ten seconds at most.
void EndProcess(QProcess& process, bool kill)
{
    if (process.state() == QProcess::NotRunning)
        return;
    if (kill)
        process.kill();
    else
        process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

SoundServer::SoundServer(Kind kind) : m_kind(kind)
{
    // pipewire-pulse keeps its socket where clients look for it by default.
    m_socket = m_dir.path() + (kind == Kind::PulseAudio ? QStringLiteral("/native")
                                                        : QStringLiteral("/runtime/pulse/native"));
    // Whether the variable was set is kept apart from its value, so the destructor can tell
    // set-but-empty from unset and restore exactly what was there.
    m_hadServer = qEnvironmentVariableIsSet("PULSE_SERVER");
    m_savedServer = qgetenv("PULSE_SERVER");
    // This must happen before any child starts: Environment() copies this process's environment,
    // so every child inherits the variable.
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(m_socket));
}

SoundServer::~SoundServer()
{
    // Clients end first. Servers then end in reverse of start order, so under PipeWire
    // pipewire-pulse and wireplumber end before the pipewire they depend on.
    EndPrograms();
    for (auto it = m_servers.rbegin(); it != m_servers.rend(); ++it)
        EndProcess(**it, false);
    if (m_hadServer)
        qputenv("PULSE_SERVER", m_savedServer);
    else
        qunsetenv("PULSE_SERVER");
}

// All paths point into the temporary folder. With XDG_RUNTIME_DIR set to runtime, pipewire-pulse's
// default socket runtime/pulse/native is the path the constructor chose for m_socket.
QProcessEnvironment SoundServer::Environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString runtime = m_dir.path() + QStringLiteral("/runtime");
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime + QStringLiteral("/pulse"));
    environment.insert(QStringLiteral("HOME"), m_dir.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), m_dir.path() + QStringLiteral("/state"));
    return environment;
}

bool SoundServer::Start()
{
    QDir(m_dir.path()).mkpath(QStringLiteral("runtime/pulse"));
    // The runtime folder is limited to its owner (mode 0700).
    QFile::setPermissions(m_dir.path() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const bool started = m_kind == Kind::PulseAudio ? StartPulseAudio() : StartPipeWire();
    // For PipeWire this is a second check, since StartPipeWire already waits for an answer before
    // loading its modules.
    return started && WaitForAnswer();
}

bool SoundServer::StartPulseAudio()
{
    const QString config = m_dir.path() + QStringLiteral("/server.pa");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The native protocol listens on m_socket with anonymous access, so pactl and the test clients
    // need no cookie.
    file.write("load-module module-native-protocol-unix auth-anonymous=1 socket=" +
               QFile::encodeName(m_socket) + "\n");
    // Two null sinks, and two remapped sources that both read voice.monitor, so anything played
    // into voice is captured by mic and mic2.
    file.write("load-module module-null-sink sink_name=speaker\n"
               "load-module module-null-sink sink_name=voice\n"
               "load-module module-remap-source source_name=mic master=voice.monitor\n"
               "load-module module-remap-source source_name=mic2 master=voice.monitor\n"
               "set-default-sink speaker\n"
               "set-default-source mic\n");
    file.close();
    auto server = std::make_unique<QProcess>();
    server->setProcessEnvironment(Environment());
    server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Running as root, the server warns that it is meant for a user session and goes on.
    server->start(QStringLiteral("pulseaudio"),
                  {QStringLiteral("--daemonize=no"), QStringLiteral("-n"), QStringLiteral("-F"),
                   config, QStringLiteral("--exit-idle-time=-1"),
                   QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-level=error")});
    if (!server->waitForStarted(5000)) {
        m_failure = QStringLiteral("pulseaudio did not start: ") + server->errorString();
        return false;
    }
    // A server is kept only once it has started; one that failed to start is destroyed when this
    // function returns.
    m_servers.push_back(std::move(server));
    return true;
}

// Servers that started before a later one fails stay in m_servers, and the destructor ends them.
bool SoundServer::StartPipeWire()
{
    // The graph, its session manager and the PulseAudio protocol, on the test's bus.
    for (const char* program : {"pipewire", "wireplumber", "pipewire-pulse"}) {
        auto server = std::make_unique<QProcess>();
        server->setProcessEnvironment(Environment());
        server->setStandardOutputFile(QProcess::nullDevice());
        server->setStandardErrorFile(QProcess::nullDevice());
        server->start(QString::fromLatin1(program), {});
        if (!server->waitForStarted(5000)) {
            m_failure = QStringLiteral("%1 did not start: %2")
                            .arg(QLatin1String(program), server->errorString());
            return false;
        }
        m_servers.push_back(std::move(server));
    }
    // pactl needs a live server, so the modules can only be loaded after this wait.
    if (!WaitForAnswer())
        return false;
    // The same sinks and sources as the PulseAudio script, loaded at runtime through
    // pipewire-pulse.
    const QStringList modules[] = {
        {"module-null-sink", "sink_name=speaker"},
        {"module-null-sink", "sink_name=voice"},
        {"module-remap-source", "source_name=mic", "master=voice.monitor"},
        {"module-remap-source", "source_name=mic2", "master=voice.monitor"},
    };
    for (const QStringList& module : modules) {
        if (!RunTool(QStringLiteral("pactl"),
                     QStringList{QStringLiteral("load-module")} + module)) {
            m_failure = QStringLiteral("pipewire-pulse did not load ") + module.join(u' ');
            return false;
        }
    }
    return true;
}

bool SoundServer::RunTool(const QString& program, const QStringList& arguments,
                          QByteArray* output) const
{
    QProcess tool;
    tool.setProcessEnvironment(Environment());
    tool.start(program, arguments);
    // Success requires finishing within 5 s with a normal exit and exit code 0; a tool that
    // crashed, hung or failed counts as false.
    const bool ran = tool.waitForFinished(5000) && tool.exitStatus() == QProcess::NormalExit &&
                     tool.exitCode() == 0;
    // Output is read even when the run failed, so callers may get partial text along with false.
    if (output)
        *output = tool.readAllStandardOutput();
    return ran;
}

QStringList SoundServer::ClientNames() const
{
    QByteArray listing;
    // Any pactl failure gives an empty list, which looks the same as a server with no clients.
    if (!RunTool(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("clients")},
                 &listing))
        return {};
    QStringList names;
    // Captures the quoted value of each application.name property; the expression is static, so it
    // is compiled once.
    static const QRegularExpression name(QStringLiteral(R"re(application\.name = "([^"]*)")re"));
    for (auto match = name.globalMatch(QString::fromUtf8(listing)); match.hasNext();)
        names.append(match.next().captured(1));
    return names;
}

bool SoundServer::WaitForAnswer()
{
    const bool answered = WaitUntil(
        [this] {
            // The file check comes first, so pactl is not started while the socket does not exist
            // yet. WaitUntil repeats the check for up to 15 s.
            return QFile::exists(m_socket) &&
                   RunTool(QStringLiteral("pactl"), {QStringLiteral("info")});
        },
        std::chrono::seconds(15));
    if (!answered)
        m_failure = QStringLiteral("the sound server did not answer on ") + m_socket;
    return answered;
}

void SoundServer::Kill()
{
    // The processes stay in m_servers; the destructor's EndProcess later sees them not running and
    // skips them.
    for (auto& server : m_servers)
        EndProcess(*server, true);
}

QProcess& SoundServer::RunProgram(const QString& path, const QStringList& arguments)
{
    auto program = std::make_unique<QProcess>();
    program->setProcessEnvironment(Environment());
    program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program->setStandardOutputFile(QProcess::nullDevice());
    program->start(path, arguments);
    // The result of waitForStarted is ignored; a program that failed to start is still stored and
    // returned.
    program->waitForStarted(5000);
    m_programs.push_back(std::move(program));
    // The QProcess lives on the heap, so the returned reference stays valid as m_programs grows,
    // until EndPrograms clears the vector.
    return *m_programs.back();
}

QProcess& SoundServer::RunCallSim(const QStringList& arguments)
{
    return RunProgram(CallSimPath(), arguments);
}

QProcess& SoundServer::RunPaplay(const QString& program, const QString& file)
{
    // The speaker and mic device names come from the layout that Start loads.
    return RunProgram(QStringLiteral("paplay"), {QStringLiteral("--client-name=") + program,
                                                 QStringLiteral("--device=speaker"), file});
}

QProcess& SoundServer::RunParec(const QString& program, int rate, int channels)
{
    return RunProgram(QStringLiteral("parec"),
                      {QStringLiteral("--client-name=") + program, QStringLiteral("--device=mic"),
                       QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(rate),
                       QStringLiteral("--channels=%1").arg(channels)});
}

QStringList SoundServer::CapturesWith(const QString& property) const
{
    QByteArray listing;
    if (!RunTool(QStringLiteral("pactl"),
                 {QStringLiteral("list"), QStringLiteral("source-outputs")}, &listing))
        return {};
    // Each stream's block begins "Source Output #INDEX" and lists its properties further down.
    QStringList indexes;
    // The text before the first marker becomes a block of its own. Each later block starts with
    // the stream index, so for a block "42\n\tDriver: ..." the first line, trimmed, gives "42".
    for (const QString& block : QString::fromUtf8(listing).split(QStringLiteral("Source Output #")))
        if (block.contains(property))
            indexes.append(block.section(u'\n', 0, 0).trimmed());
    return indexes;
}

bool SoundServer::MuteCapture(const QString& program)
{
    const QStringList captures =
        CapturesWith(QStringLiteral("application.name = \"%1\"").arg(program));
    // False when no stream matches. all_of stops at the first pactl failure, so later streams may
    // stay unmuted.
    return !captures.isEmpty() &&
           std::all_of(captures.begin(), captures.end(), [&](const QString& index) {
               return RunTool(QStringLiteral("pactl"), {QStringLiteral("set-source-output-mute"),
                                                        index, QStringLiteral("1")});
           });
}

QProcess& SoundServer::RunCall(const QString& program, int hz, double seconds,
                               const QStringList& more)
{
    // Extra arguments in more come after the standard ones.
    return RunCallSim(QStringList{QStringLiteral("--name"), program, QStringLiteral("--tone"),
                                  QString::number(hz), QStringLiteral("--sink"),
                                  QStringLiteral("speaker"), QStringLiteral("--record-from"),
                                  QStringLiteral("mic"), QStringLiteral("--seconds"),
                                  QString::number(seconds)} +
                      more);
}

QProcess& SoundServer::RunVoice(int hz, double seconds)
{
    // Played into the voice sink, this tone reaches mic and mic2 through their remapped sources.
    return RunCallSim({QStringLiteral("--name"), QStringLiteral("voice"), QStringLiteral("--tone"),
                       QString::number(hz), QStringLiteral("--sink"), QStringLiteral("voice"),
                       QStringLiteral("--seconds"), QString::number(seconds)});
}

QProcess& SoundServer::RunMusic(const QString& program, int hz, double seconds)
{
    return RunCallSim({QStringLiteral("--name"), program, QStringLiteral("--tone"),
                       QString::number(hz), QStringLiteral("--sink"), QStringLiteral("speaker"),
                       QStringLiteral("--seconds"), QString::number(seconds)});
}

void SoundServer::EndPrograms()
{
    for (auto& program : m_programs)
        EndProcess(*program, false);
    // Clearing destroys the QProcess objects, so references returned by the Run functions become
    // invalid.
    m_programs.clear();
}

} // namespace ovento::test
