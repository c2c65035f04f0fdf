#pragma once

#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

namespace ovento::bench {

// The lame command-line encoder run with the recorder's settings on raw 16000 Hz 16-bit PCM:
// CBR, quality 4, no bit reservoir, original bit, a header frame, no ReplayGain analysis (the
// recorder does none).
class LameCommand
{
public:
    // mode: 0 mono, 1 stereo, 2 joint stereo. input and output are file names; "-" reads
    // standard input.
    LameCommand(int sampleRate, int bitRate, int mode, const std::string& input,
                const std::string& output);

    // Starts lame; inputFd, when not -1, becomes its standard input. The pid, or -1.
    pid_t Spawn(int inputFd = -1) const;
    // Waits for lame to end: its CPU seconds (user and system), or -1 when it failed.
    static double Wait(pid_t child);

private:
    std::vector<std::string> m_args;
};

// CPU seconds (user and system) in a resource usage report.
double CpuSecondsOf(const rusage& usage);

} // namespace ovento::bench
