#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace ovento {

// One stream the sound server reports: a program playing to a sink or recording from a source.
struct SoundStream
{
    enum class Kind
    {
        Playback,
        Capture
    };

    Kind kind = Kind::Playback;
    std::uint32_t index = 0;
    QString program; // application.name
    std::int64_t pid = 0;
    // The device it plays to or records from, by name.
    QString device;
    // A capture from a monitor (what a sink plays) rather than from a microphone.
    bool fromMonitor = false;
    // For a playback stream: the monitor source of its sink, through which it is tapped.
    QString monitorOfDevice;
    // The sound server's index of the device.
    std::uint32_t deviceIndex = 0;
    // Muted or corked: what it plays or records goes nowhere for now.
    bool silenced = false;
};

using SoundStreams = std::vector<SoundStream>;

} // namespace ovento
