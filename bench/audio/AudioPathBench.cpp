// The whole recording path against the lame command-line encoder, timed side by side: two TCP
// streams sent as fast as the recorder takes them -> audio server -> mixer -> encoder -> file,
// and lame on the same PCM (interleaved, or summed for mono) with the same settings. The two
// take turns at running first, so neither always meets a warmer or a colder machine.
//
//   audio_path_bench [--minutes 60] [--rate 32000] [--bitrate 64] [--mode 1] [--rounds 3]
//                    [--dir DIR]
//   --mode: 0 mono, 1 stereo, 2 joint stereo

#include "BenchRecording.h"
#include "LameCommand.h"
#include "tools/skype-sim/AudioStreamer.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ovento::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Defaults used when a flag is absent; ParseOptions overwrites each field whose flag appears.
struct Options
{
    int minutes = 60;
    int rate = 32000;
    int bitRate = 64;
    int mode = CMp3File::kModeStereo;
    int rounds = 3;
    QString dir;
};

Options ParseOptions(int argc, char** argv)
{
    Options options;
    // Reads flags as name-value pairs, two at a time; an unknown name skips its value, and a
    // trailing flag with no value is ignored. Values go through atoi, so text that is not a number
    // gives 0.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--minutes")
            options.minutes = std::atoi(value);
        else if (name == "--rate")
            options.rate = std::atoi(value);
        else if (name == "--bitrate")
            options.bitRate = std::atoi(value);
        else if (name == "--mode")
            options.mode = std::atoi(value);
        else if (name == "--rounds")
            options.rounds = std::atoi(value);
        else if (name == "--dir")
            options.dir = QString::fromLocal8Bit(value);
    }
    return options;
}

// Settings for one streaming peer: each side gets its own tone and port, sends as fast as possible
// and stops after blocks blocks.
AudioStreamer::Options Side(bool mySide, std::uint16_t port, std::uint64_t blocks)
{
    AudioStreamer::Options side;
    side.port = port;
    side.toneHz = mySide ? AudioStreamer::kMySideToneHz : AudioStreamer::kRemoteSideToneHz;
    side.asFastAsPossible = true;
    side.totalBlocks = blocks;
    return side;
}

// The PCM the recorder's file holds when every block is paired.
void WriteCallPcm(const QString& path, std::uint64_t blocks, bool mono)
{
    std::ofstream out(path.toStdString(), std::ios::binary);
    // Room for one block of two interleaved channels; FillCallBlock returns how many 16-bit values
    // it filled, written as two bytes each.
    std::int16_t frames[2 * AudioStreamer::kBlockSamples];
    for (std::uint64_t k = 0; k < blocks; ++k) {
        const int values = BenchRecording::FillCallBlock(k, mono, frames);
        out.write(reinterpret_cast<const char*>(frames), std::streamsize(2 * values));
    }
}

double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

struct Timing
{
    // -1 marks a failed run; Run treats any wall time not above 0 as a failed round.
    double wall = -1;
    // The encoding process only: lame, or the recorder without the peers that stream to it.
    double cpu = -1;
};

Timing RunLame(const Options& options, const QString& pcm, const QString& mp3)
{
    const LameCommand lame(options.rate, options.bitRate, options.mode, pcm.toStdString(),
                           mp3.toStdString());
    const Clock::time_point start = Clock::now();
    const double cpu = LameCommand::Wait(lame.Spawn());
    // A negative CPU time from Wait signals failure; the default Timing then carries wall -1.
    if (cpu < 0)
        return {};
    return {Seconds(Clock::now() - start), cpu};
}

// The two peers stream from a child process, as Skype does from its own.
[[noreturn]] void StreamBothSides(std::uint16_t myPort, std::uint16_t remotePort,
                                  std::uint64_t blocks)
{
    AudioStreamer mine(Side(true, myPort, blocks));
    AudioStreamer remote(Side(false, remotePort, blocks));
    const bool started = mine.Start() && remote.Start();
    mine.WaitUntilFinished(std::chrono::hours(24));
    remote.WaitUntilFinished(std::chrono::hours(24));
    mine.Stop();
    remote.Stop();
    // _exit ends the child without running exit handlers or flushing stdio buffers copied from the
    // parent; the status is 1 when either streamer failed to start.
    _exit(started ? 0 : 1);
}

Timing RunRecorder(const Options& options, std::uint64_t blocks, const QString& path)
{
    BenchRecording recording(path, options.rate, options.bitRate, options.mode);
    const Clock::time_point start = Clock::now();
    const double cpuBefore = BenchRecording::ProcessCpuSeconds();
    // The peers are forked after start and cpuBefore are taken, so the wall time covers streaming
    // and encoding together.
    const pid_t peers = fork();
    if (peers == 0)
        StreamBothSides(recording.MySidePort(), recording.RemoteSidePort(), blocks);
    int status = 0;
    // Blocks until the peers have sent everything and exited; only then does the recording wait
    // for its streams and finish the file.
    waitpid(peers, &status, 0);
    recording.WaitUntilStreamsEnd();
    recording.Finish();
    // The recording is finished before this check, so a failed peer still leaves the file closed;
    // the round then fails through its -1 wall time.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    for (const auto& [name, seconds] : BenchRecording::ThreadCpuSeconds())
        std::printf("  %s %.2f s cpu\n", name.c_str(), seconds);
    return {Seconds(Clock::now() - start), BenchRecording::ProcessCpuSeconds() - cpuBefore};
}

int Run(const Options& options)
{
    QTemporaryDir temporary;
    const QString dir = options.dir.isEmpty() ? temporary.path() : options.dir;
    QDir().mkpath(dir);
    // 100 blocks per second per side; the default 60 minutes gives 360000 blocks.
    const std::uint64_t blocks = std::uint64_t(options.minutes) * 60 * 100;
    const QString pcm = dir + "/call.pcm";
    WriteCallPcm(pcm, blocks, options.mode == CMp3File::kModeMono);
    static const char* const modes[] = {"mono", "stereo", "joint stereo"};
    // clamp keeps an out-of-range mode from indexing past modes; the mode passed to the encoders
    // is unchanged.
    std::printf("call: %d min %s, %d Hz, %d kbit/s (%llu blocks per side)\n", options.minutes,
                modes[std::clamp(options.mode, 0, 2)], options.rate, options.bitRate,
                static_cast<unsigned long long>(blocks));
    const long rssBefore = BenchRecording::ResidentKiB();
    std::vector<double> wallRatios;
    std::vector<double> cpuRatios;
    for (int round = 1; round <= options.rounds; ++round) {
        Timing lame;
        Timing recorder;
        // With the default 3 rounds, lame goes first twice and the recorder once.
        if (round % 2 == 1) {
            lame = RunLame(options, pcm, dir + "/lame.mp3");
            recorder = RunRecorder(options, blocks, dir + "/recorder");
        } else {
            recorder = RunRecorder(options, blocks, dir + "/recorder");
            lame = RunLame(options, pcm, dir + "/lame.mp3");
        }
        if (lame.wall <= 0 || recorder.wall <= 0) {
            std::fprintf(stderr, "round %d failed\n", round);
            return 1;
        }
        // A ratio above 1 means the recorder took longer than lame on the same audio.
        wallRatios.push_back(recorder.wall / lame.wall);
        cpuRatios.push_back(recorder.cpu / lame.cpu);
        std::printf(
            "round %d (%s first): wall lame %.2f s, recorder %.2f s (x%.3f); cpu lame %.2f s, "
            "recorder %.2f s (x%.3f)\n",
            round, round % 2 == 1 ? "lame" : "recorder", lame.wall, recorder.wall,
            wallRatios.back(), lame.cpu, recorder.cpu, cpuRatios.back());
        std::fflush(stdout);
    }
    // After sorting, front is the smallest ratio, the best, and index size / 2 is the median, the
    // second of 3 rounds by default.
    std::sort(wallRatios.begin(), wallRatios.end());
    std::sort(cpuRatios.begin(), cpuRatios.end());
    std::printf("recorder/lame wall time: best x%.3f, median x%.3f\n", wallRatios.front(),
                wallRatios[wallRatios.size() / 2]);
    std::printf("recorder/lame cpu time:  best x%.3f, median x%.3f\n", cpuRatios.front(),
                cpuRatios[cpuRatios.size() / 2]);
    std::printf("file sizes: lame %lld bytes, recorder %lld bytes\n",
                QFileInfo(dir + "/lame.mp3").size(), QFileInfo(dir + "/recorder.mp3").size());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // rssBefore is taken after the PCM is written and before any round; ru_maxrss is this
    // process's own peak, in KiB on Linux, without the forked peers or lame.
    std::printf("recorder process memory: resident %ld KiB before, %ld KiB after, peak %ld KiB\n",
                rssBefore, BenchRecording::ResidentKiB(), usage.ru_maxrss);
    // Only the PCM is removed; both MP3 files stay in dir.
    QFile::remove(pcm);
    return 0;
}

} // namespace
} // namespace ovento::bench

int main(int argc, char** argv)
{
    return ovento::bench::Run(ovento::bench::ParseOptions(argc, argv));
}
