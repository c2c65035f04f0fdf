#pragma once

#include "audio/CAudioServer.h"

#include <QString>
#include <filesystem>
#include <map>
#include <string>

namespace ovento::bench {

// A recorder's audio path as the program runs it: both ports open on free port numbers, a
// recording open and the state set to recording.
class BenchRecording
{
public:
    BenchRecording(const QString& pathWithoutExtension, int sampleRate, int bitRate,
                   int mode = CMp3File::kModeStereo);

    std::uint16_t MySidePort() const { return m_server.MySideListeningPort(); }
    std::uint16_t RemoteSidePort() const { return m_server.RemoteSideListeningPort(); }
    // Returns once every connection has closed, i.e. the server has read all they sent.
    void WaitUntilStreamsEnd() const;
    // Closes the recording (final frames flushed, file closed).
    void Finish();

    // Block number index of a call as the recorder writes it when both sides are paired: my
    // side's tone left and the remote side's right, or their clamped sum for mono. Returns the
    // number of values placed in out (room for two blocks).
    static int FillCallBlock(std::uint64_t index, bool mono, std::int16_t* out);
    // Sets each named number ("--seconds" -> &seconds) given as "--name value" on the command line.
    static void ReadNumberOptions(int argc, char** argv,
                                  const std::map<std::string, int*>& numbers);
    // CPU seconds (user and system) this process has used so far.
    static double ProcessCpuSeconds();
    // The process's resident memory in KiB.
    static long ResidentKiB();
    // CPU seconds used so far by each of the recorder's own threads, by thread name; of
    // another process (its pid), by every thread.
    static std::map<std::string, double> ThreadCpuSeconds(int pid = 0);
    // CPU seconds a thread (its folder under /proc/<pid>/task) has used so far.
    static double ThreadCpuSecondsOf(const std::filesystem::path& taskPath);
    // CPU seconds (user and system) in a process's or thread's stat file under /proc.
    static double CpuSecondsOfStat(const std::filesystem::path& statPath);

private:
    CAudioServer m_server{0, 0};
};

} // namespace ovento::bench
