/*
 * Runs skype-sim as a child process and answers the tests' questions from its log. Start writes
 * the scenario, with its checkpoint lines expanded, into the folder and starts the sim on it. Each
 * query re-reads the whole log and keeps the lines of one kind, such as "recv" or "audio", with
 * the kind and its space cut off. The destructor kills the sim if it is still running.
 */
#include "SkypeSimProcess.h"

#include <QFile>
#include <QRegularExpression>
#include <csignal>
#include <sys/prctl.h>

namespace ovento::test {

SkypeSimProcess::SkypeSimProcess(QString folder) : m_folder(std::move(folder)) {}

SkypeSimProcess::~SkypeSimProcess()
{
    Stop();
}

bool SkypeSimProcess::Start(const QString& scenario)
{
    const QString scenarioPath = m_folder + QStringLiteral("/scenario.txt");
    QFile file(scenarioPath);
    // Truncating means a second Start replaces the earlier scenario rather than adding to it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(ExpandCheckpoints(scenario).toUtf8());
    file.close();
    // The sim's output goes straight to the test's own output rather than being captured.
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    // A test that dies must not leave the sim behind: it would hold the test's output open and
    // keep the test runner waiting for the time-out.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process.start(
        qEnvironmentVariable("OVENTO_SKYPE_SIM"),
        {QStringLiteral("--scenario"), scenarioPath, QStringLiteral("--log"), LogPath()});
    // This only waits for the process to start, not for the scenario to make any progress.
    return m_process.waitForStarted();
}

// The sim keeps nothing worth a clean exit: its log lines are written as they happen.
void SkypeSimProcess::Stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished();
}

QString SkypeSimProcess::ContinueUser(const QString& checkpoint)
{
    return QStringLiteral("go-") + checkpoint;
}

QString SkypeSimProcess::ExpandCheckpoints(const QString& scenario)
{
    // Multiline mode lets each line that holds only "checkpoint NAME" match on its own.
    // "checkpoint ring" becomes "send CURRENTUSERHANDLE ring" followed by a wait for "get user
    // go-ring fullname", which is the request that ContinueUser's name produces.
    static const QRegularExpression checkpoint(QStringLiteral("^\\s*checkpoint\\s+(\\S+)\\s*$"),
                                               QRegularExpression::MultilineOption);
    QString expanded = scenario;
    expanded.replace(checkpoint, QStringLiteral("send CURRENTUSERHANDLE \\1\n"
                                                "wait-for-command get user go-\\1 fullname"));
    return expanded;
}

QString SkypeSimProcess::LogPath() const
{
    return m_folder + QStringLiteral("/sim.log");
}

QStringList SkypeSimProcess::Lines(const QString& kind) const
{
    QFile log(LogPath());
    // A log that does not exist yet reads as no lines, so every count is zero.
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    // The space keeps a kind such as "recv" from also matching lines of a longer kind that begins
    // the same way.
    const QString prefix = kind + QLatin1Char(' ');
    for (const QString& line : QString::fromUtf8(log.readAll()).split(QLatin1Char('\n')))
        if (line.startsWith(prefix))
            lines << line.mid(prefix.size());
    return lines;
}

int SkypeSimProcess::Received(const QString& command) const
{
    // Only whole lines that equal the command are counted.
    return int(Lines(QStringLiteral("recv")).count(command));
}

bool SkypeSimProcess::HasLine(const QString& kind, const QString& text) const
{
    return Lines(kind).contains(text);
}

int SkypeSimProcess::StreamedBlocks(const QString& callId, const QString& side) const
{
    const QRegularExpression stop(
        QStringLiteral("^%1 %2 \\d+ stop (\\d+)$").arg(QRegularExpression::escape(callId), side));
    int blocks = 0;
    for (const QString& line : Lines(QStringLiteral("audio"))) {
        const QRegularExpressionMatch match = stop.match(line);
        if (match.hasMatch())
            blocks += match.captured(1).toInt();
    }
    return blocks;
}

} // namespace ovento::test
