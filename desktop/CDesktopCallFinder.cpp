/*
 * Tells a call apart from a list of sound streams. Without a current call, Find tries each counted
 * capture stream in turn: CallAround looks for a program playing beside it, and StreamsOf then
 * gathers every counted stream of that program by name or process. With a current call, Find only
 * gathers again. Counts leaves out streams with no program name, streams of ignored processes, and
 * captures from monitors. IsIgnored walks up the process's ancestors through m_parentOf, which is
 * ParentFromProc unless another function is given.
 */
#include "CDesktopCallFinder.h"

#include <QFile>

namespace ovento {
namespace {

// Deeper than any program's helper processes go; it also ends a walk in a loop of stale reads.
constexpr int kMostAncestors = 32;

} // namespace

CDesktopCallFinder::CDesktopCallFinder(ParentOf parentOf) : m_parentOf(std::move(parentOf)) {}

// "/proc/PID/stat" reads "PID (NAME) STATE PPID ...", where NAME may hold spaces and brackets.
std::int64_t CDesktopCallFinder::ParentFromProc(std::int64_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readLine();
    // The last ')' ends the name even when the name itself holds one: for "12 (a) b) S 7 ..." the
    // remainder is "S 7 ...", so fields[1] is "7".
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0)
        return 0;
    const QList<QByteArray> fields = line.mid(nameEnd + 1).simplified().split(' ');
    // A missing or unreadable field gives 0, the value for a parent that cannot be told.
    return fields.size() > 1 ? fields[1].toLongLong() : 0;
}

bool CDesktopCallFinder::IsIgnored(std::int64_t pid) const
{
    // A stream that reports no process (pid 0) is never ignored.
    if (pid <= 0)
        return false;
    if (m_ignored.contains(pid))
        return true;
    // Stops at init (1), at an unknown parent (0), or after 32 steps. Example: if pid 500 has
    // parent 400 and 400 is in m_ignoredTrees, the second pass returns true.
    for (int depth = 0; depth < kMostAncestors && pid > 1; ++depth) {
        if (m_ignoredTrees.contains(pid))
            return true;
        pid = m_parentOf(pid);
    }
    return false;
}

bool CDesktopCallFinder::Counts(const SoundStream& stream) const
{
    if (stream.program.isEmpty() || IsIgnored(stream.pid))
        return false;
    // Playback always counts; a capture counts only when it does not record from a monitor.
    return stream.kind == SoundStream::Kind::Playback || !stream.fromMonitor;
}

bool CDesktopCallFinder::BelongsTo(const SoundStream& stream, const DesktopCallStreams& call)
{
    return call.names.contains(stream.program) ||
           (stream.pid > 0 && call.processes.contains(stream.pid));
}

// The program that plays beside a capture stream: under the same name, or else from the same
// process under another name.
DesktopCallStreams CDesktopCallFinder::CallAround(const SoundStreams& streams,
                                                  const SoundStream& capture) const
{
    const SoundStream* player = nullptr;
    for (const SoundStream& stream : streams) {
        if (stream.kind != SoundStream::Kind::Playback || !Counts(stream))
            continue;
        // A player with the same name wins at once. A player from the same process is only a
        // fallback, and the first such one is kept.
        if (stream.program == capture.program) {
            player = &stream;
            break;
        }
        if (!player && capture.pid > 0 && stream.pid == capture.pid)
            player = &stream;
    }
    if (!player)
        return {};
    DesktopCallStreams call;
    call.program = player->program;
    // Both names are kept, so the capture's own name and the player's name each match later.
    call.names = {capture.program, player->program};
    for (const std::int64_t pid : {capture.pid, player->pid})
        if (pid > 0)
            call.processes.insert(pid);
    return call;
}

DesktopCallStreams CDesktopCallFinder::StreamsOf(const SoundStreams& streams,
                                                 DesktopCallStreams call) const
{
    // call is a copy of the current call, so its stream state is cleared before it is gathered
    // again.
    call.capturing = false;
    call.microphone.clear();
    call.microphoneSilenced = false;
    call.playback.clear();
    for (const SoundStream& stream : streams) {
        if (!BelongsTo(stream, call) || !Counts(stream))
            continue;
        if (stream.kind == SoundStream::Kind::Playback) {
            call.playback.push_back(stream);
        } else if (!call.capturing) {
            call.capturing = true;
            call.microphone = stream.device;
            call.microphoneSilenced = stream.silenced;
        }
    }
    return call;
}

DesktopCallStreams CDesktopCallFinder::Find(const SoundStreams& streams,
                                            const DesktopCallStreams* current) const
{
    // With a current call, no new call is sought; the result may have capturing false.
    if (current)
        return StreamsOf(streams, *current);
    for (const SoundStream& stream : streams) {
        if (stream.kind != SoundStream::Kind::Capture || !Counts(stream))
            continue;
        const DesktopCallStreams call = CallAround(streams, stream);
        // An empty program means no player was found next to this capture.
        if (!call.program.isEmpty())
            return StreamsOf(streams, call);
    }
    return {};
}

} // namespace ovento
