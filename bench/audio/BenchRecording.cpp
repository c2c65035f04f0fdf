/*
 * Runs a CAudioServer through a recording for benchmarks, and provides static helpers that make
 * call audio, read numeric options, and read CPU time and memory from the process and from /proc.
 * The constructor opens both ports, then starts the recording, then sets the recording state.
 * WaitUntilStreamsEnd polls the connection count; Finish then stops the recording and waits for
 * the mixer to write it out. A thread's CPU time comes from its schedstat run time and, failing
 * that, from the utime and stime ticks in its stat file.
 */
#include "BenchRecording.h"

#include "LameCommand.h"
#include "tools/skype-sim/AudioStreamer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace ovento::bench {

BenchRecording::BenchRecording(const QString& pathWithoutExtension, int sampleRate, int bitRate,
                               int mode)
{
    m_server.StartMySidePort();
    m_server.StartRemoteSidePort();
    m_server.StartRecording(pathWithoutExtension, sampleRate, bitRate, mode);
    m_server.ChangeState(REC_STATE_RECORDING);
}

void BenchRecording::WaitUntilStreamsEnd() const
{
    // Polls once a millisecond, so with no connection yet it returns at once: call it only after
    // the senders have connected.
    while (m_server.ConnectionCount() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void BenchRecording::Finish()
{
    m_server.StopRecording();
    // The one-hour timeout bounds the wait, and its result is not checked.
    m_server.GetMixer()->WaitUntilWritten(std::chrono::hours(1));
}

int BenchRecording::FillCallBlock(std::uint64_t index, bool mono, std::int16_t* out)
{
    AudioStreamer::Options side;
    // Both blocks come from the same index, so the two tones stay in step; in stereo, out needs
    // room for 2 * kBlockSamples values.
    std::int16_t mine[AudioStreamer::kBlockSamples];
    std::int16_t remote[AudioStreamer::kBlockSamples];
    side.toneHz = AudioStreamer::kMySideToneHz;
    AudioStreamer::FillBlock(side, index, mine);
    side.toneHz = AudioStreamer::kRemoteSideToneHz;
    AudioStreamer::FillBlock(side, index, remote);
    for (int i = 0; i < AudioStreamer::kBlockSamples; ++i) {
        if (mono) {
            // The sum of two 16-bit samples can leave the range, e.g. 30000 + 10000 = 40000 is
            // clamped to 32767.
            out[i] = std::int16_t(std::clamp(int(mine[i]) + int(remote[i]), -32768, 32767));
        } else {
            out[2 * i] = mine[i];
            out[2 * i + 1] = remote[i];
        }
    }
    return mono ? AudioStreamer::kBlockSamples : 2 * AudioStreamer::kBlockSamples;
}

void BenchRecording::ReadNumberOptions(int argc, char** argv,
                                       const std::map<std::string, int*>& numbers)
{
    // Arguments are taken in fixed pairs from argv[1], and an unknown name skips its pair. A lone
    // flag shifts the pairing: "--x --seconds 5" pairs "--x" with "--seconds". A non-numeric value
    // sets 0.
    for (int i = 1; i + 1 < argc; i += 2)
        if (const auto number = numbers.find(argv[i]); number != numbers.end())
            *number->second = std::atoi(argv[i + 1]);
}

double BenchRecording::ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return CpuSecondsOf(usage);
}

long BenchRecording::ResidentKiB()
{
    // The line reads like "VmRSS:   1234 kB"; stol skips the spaces and stops at " kB". 0 is
    // returned when no such line exists.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

std::map<std::string, double> BenchRecording::ThreadCpuSeconds(int pid)
{
    std::map<std::string, double> seconds;
    // pid 0 means this process.
    const std::string process = pid ? "/proc/" + std::to_string(pid) : "/proc/self";
    for (const auto& task : std::filesystem::directory_iterator(process + "/task")) {
        std::ifstream commFile(task.path() / "comm");
        std::string name;
        std::getline(commFile, name);
        // In this process only threads whose name starts with "ovento-" count, and threads sharing
        // a name are summed under it.
        if (!pid && name.rfind("ovento-", 0) != 0)
            continue;
        seconds[name] += ThreadCpuSecondsOf(task.path());
    }
    return seconds;
}

// The scheduler's own count (nanoseconds) where the kernel keeps one, else the clock ticks of
// the stat file: a thread that runs a few hundred microseconds at a time needs the former.
double BenchRecording::ThreadCpuSecondsOf(const std::filesystem::path& taskPath)
{
    std::ifstream schedstat(taskPath / "schedstat");
    double nanoseconds = 0;
    // The first schedstat field is the time spent running, in nanoseconds.
    if (schedstat >> nanoseconds)
        return nanoseconds / 1e9;
    return CpuSecondsOfStat(taskPath / "stat");
}

double BenchRecording::CpuSecondsOfStat(const std::filesystem::path& statPath)
{
    std::ifstream statFile(statPath);
    std::string stat;
    std::getline(statFile, stat);
    // Fields after the parenthesised name: state is field 3, utime 14 and stime 15.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    // index follows the field numbers from 3, and only fields 14 and 15 are added.
    for (int index = 3; fields >> field && index <= 15; ++index)
        if (index >= 14)
            ticks += std::stod(field);
    // Ticks to seconds, e.g. 250 ticks at 100 ticks per second gives 2.5 s.
    return ticks / double(sysconf(_SC_CLK_TCK));
}

} // namespace ovento::bench
