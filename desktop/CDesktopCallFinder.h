#pragma once

#include "desktop/SoundStream.h"

#include <QString>
#include <cstdint>
#include <set>
#include <vector>

namespace ovento {

// What one program in a call holds: the microphone it records from and the streams it plays.
struct DesktopCallStreams
{
    QString program;
    // Empty when its capture stream is gone (it may come back on another device).
    QString microphone;
    // Its playback streams, each tapped through the monitor of the sink it plays to.
    std::vector<SoundStream> playback;
};

// Tells a call from the streams the sound server reports: one program recording from a real
// source while it plays. A program only playing (music) or only recording (a memo) is no
// call; the recorder's own streams, any other ignored process and monitor captures never count.
class CDesktopCallFinder
{
public:
    void IgnoreProcess(std::int64_t pid) { m_ignored.insert(pid); }
    void ForgetIgnoredProcess(std::int64_t pid) { m_ignored.erase(pid); }

    // The streams of the program in a call. current: the program already in a call (its
    // streams are reported even while its capture stream is away); empty to look for a new call.
    DesktopCallStreams Find(const SoundStreams& streams, const QString& current) const;

private:
    bool Counts(const SoundStream& stream) const;
    DesktopCallStreams StreamsOf(const SoundStreams& streams, const QString& program) const;

    std::set<std::int64_t> m_ignored;
};

} // namespace ovento
