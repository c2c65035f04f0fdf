#include "CDesktopCallFinder.h"

namespace ovento {

bool CDesktopCallFinder::Counts(const SoundStream& stream) const
{
    if (stream.program.isEmpty() || m_ignored.contains(stream.pid))
        return false;
    return stream.kind == SoundStream::Kind::Playback || !stream.fromMonitor;
}

DesktopCallStreams CDesktopCallFinder::StreamsOf(const SoundStreams& streams,
                                                 const QString& program) const
{
    DesktopCallStreams call{program, {}, {}};
    for (const SoundStream& stream : streams) {
        if (stream.program != program || !Counts(stream))
            continue;
        if (stream.kind == SoundStream::Kind::Playback)
            call.playback.push_back(stream);
        else if (call.microphone.isEmpty())
            call.microphone = stream.device;
    }
    return call;
}

DesktopCallStreams CDesktopCallFinder::Find(const SoundStreams& streams,
                                            const QString& current) const
{
    if (!current.isEmpty())
        return StreamsOf(streams, current);
    for (const SoundStream& stream : streams) {
        if (stream.kind != SoundStream::Kind::Capture || !Counts(stream))
            continue;
        DesktopCallStreams call = StreamsOf(streams, stream.program);
        if (!call.playback.empty())
            return call;
    }
    return {};
}

} // namespace ovento
