#pragma once

#include "desktop/SoundStream.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

namespace ovento {

// What one program in a call holds: the microphone it records from and the streams it plays.
struct DesktopCallStreams
{
    // The name the program plays under (a capture stream may carry another, "<name> input").
    QString program;
    // What tells the program's streams from others: the application names and the processes
    // of the streams that made up its call.
    std::set<QString> names;
    std::set<std::int64_t> processes;
    // Whether it holds a capture stream; it may come back on another device once gone.
    bool capturing = false;
    // The source it records from; empty too while the server has not placed its stream yet.
    QString microphone;
    // The program's capture stream is muted or corked: the other end hears nothing of my side.
    bool microphoneSilenced = false;
    // Its playback streams, each tapped through the monitor of the sink it plays to.
    std::vector<SoundStream> playback;
};

// Tells a call from the streams the sound server reports: one program recording from a real
// source while it plays, where its streams share an application name or a process. A program
// only playing (music) or only recording (a memo) is no call; the recorder's own streams, any
// other ignored process and monitor captures never count.
class CDesktopCallFinder
{
public:
    // The parent of a process, 0 when it cannot be told.
    using ParentOf = std::function<std::int64_t(std::int64_t)>;

    explicit CDesktopCallFinder(ParentOf parentOf = ParentFromProc);

    // That process's own streams never count.
    void IgnoreProcess(std::int64_t pid) { m_ignored.insert(pid); }
    // Neither do those of that process and of every process it started (a program that plays
    // and records from helper processes of its own).
    void IgnoreProcessTree(std::int64_t pid) { m_ignoredTrees.insert(pid); }
    void ForgetIgnoredProcess(std::int64_t pid) { m_ignoredTrees.erase(pid); }

    // The streams of the program in a call: of the current one (its streams are reported even
    // while its capture stream is away), or of a new one when current is null.
    DesktopCallStreams Find(const SoundStreams& streams, const DesktopCallStreams* current) const;

    static std::int64_t ParentFromProc(std::int64_t pid);

private:
    bool Counts(const SoundStream& stream) const;
    bool IsIgnored(std::int64_t pid) const;
    DesktopCallStreams CallAround(const SoundStreams& streams, const SoundStream& capture) const;
    static bool BelongsTo(const SoundStream& stream, const DesktopCallStreams& call);
    DesktopCallStreams StreamsOf(const SoundStreams& streams, DesktopCallStreams call) const;

    ParentOf m_parentOf;
    std::set<std::int64_t> m_ignored;
    std::set<std::int64_t> m_ignoredTrees;
};

} // namespace ovento
