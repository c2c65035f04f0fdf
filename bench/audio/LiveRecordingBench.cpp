// The whole recorder during a live call against paced lame, in one run: the real
// ovento-recorder (window shown offscreen, meters moving, recording automatically) records a
// call that skype-sim streams in real time, while lame encodes the same audio with the same
// settings, fed through a pipe at the same pace. Prints each one's CPU time over the call and
// the ratio. With --desktop 1 the call is made instead by call-sim, a stand-in call program, on a
// private sound server (PulseAudio), and the recorder records it as a call in another program.
//
//   live_recording_bench [--seconds 60] [--amode 1] [--asample 1] [--abitrate 1] [--x11 0]
//                        [--desktop 0]
//   (the settings' indexes: amode 0 mono, 1 stereo, 2 joint; asample 0..3 = 16000, 32000,
//   44100, 48000 Hz; abitrate 0..5 = 32, 64, 96, 128, 192, 256 kbit/s; --x11 1 shows the window
//   on the X display that DISPLAY names instead of offscreen)

#include "BenchRecording.h"
#include "LameCommand.h"
#include "tools/skype-sim/AudioStreamer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef OVENTO_RECORDER_PATH
#error "OVENTO_RECORDER_PATH must name the recorder program"
#endif
#ifndef OVENTO_SKYPE_SIM_PATH
#error "OVENTO_SKYPE_SIM_PATH must name the simulated Skype"
#endif
#ifndef OVENTO_CALL_SIM_PATH
#error "OVENTO_CALL_SIM_PATH must name the stand-in call program"
#endif

namespace ovento::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSampleRates[] = {16000, 32000, 44100, 48000};
constexpr int kBitRates[] = {32, 64, 96, 128, 192, 256};

struct Options
{
    int seconds = 60;
    int mode = 1;
    int rateIndex = 1;
    int bitRateIndex = 1;
    int onX11 = 0;
    int desktop = 0;
};

Options ParseOptions(int argc, char** argv)
{
    Options options;
    BenchRecording::ReadNumberOptions(argc, argv,
                                      {{"--seconds", &options.seconds},
                                       {"--amode", &options.mode},
                                       {"--asample", &options.rateIndex},
                                       {"--abitrate", &options.bitRateIndex},
                                       {"--x11", &options.onX11},
                                       {"--desktop", &options.desktop}});
    options.mode = std::clamp(options.mode, 0, 2);
    options.rateIndex = std::clamp(options.rateIndex, 0, 3);
    options.bitRateIndex = std::clamp(options.bitRateIndex, 0, 5);
    return options;
}

// A throw-away home: the user's own settings and recordings are not touched.
void MakeProfile(const QString& root, const Options& options)
{
    const QString config = root + "/home/.config";
    QDir().mkpath(config + "/Ovento");
    QDir().mkpath(root + "/home/.local/share");
    QDir().mkpath(root + "/home/Documents/Ovento");
    QDir().mkpath(root + "/run");
    QFile::setPermissions(root + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", (root + "/home").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (root + "/home/.local/share").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (root + "/run").toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", options.onX11 ? "xcb" : "offscreen");
    std::ofstream settings((config + "/Ovento/registry.conf").toStdString());
    settings << "[software\\Ovento\\config]\n"
             << "rectype = binary:01\n"
             << "amode = dword:" << options.mode << "\n"
             << "asample = dword:" << options.rateIndex << "\n"
             << "abitrate = dword:" << options.bitRateIndex << "\n";
}

pid_t Spawn(const std::vector<std::string>& args)
{
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

using ThreadSeconds = std::map<std::string, double>;

double Sum(const ThreadSeconds& threads)
{
    double total = 0;
    for (const auto& entry : threads)
        total += entry.second;
    return total;
}

// Lines "audio <call> <output|mic> <port> <event> ..." in the sim's log.
int CountStreamEvents(const QString& logPath, const std::string& event)
{
    std::ifstream log(logPath.toStdString());
    std::string line;
    int count = 0;
    while (std::getline(log, line)) {
        std::istringstream words(line);
        std::string kind, call, side, port, what;
        if (words >> kind >> call >> side >> port >> what && kind == "audio" && what == event)
            ++count;
    }
    return count;
}

// Waits until the sim has logged both streams' starts (or stops); false after the timeout.
bool WaitForBothStreams(const QString& logPath, const std::string& event,
                        std::chrono::seconds timeout)
{
    const Clock::time_point deadline = Clock::now() + timeout;
    while (CountStreamEvents(logPath, event) < 2) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Writes the call's audio into lame's pipe at the pace a call runs: one 10 ms block at a time
// on an absolute schedule.
void FeedPaced(int pipeFd, std::uint64_t blocks, bool mono)
{
    std::int16_t frames[2 * AudioStreamer::kBlockSamples];
    const Clock::time_point start = Clock::now();
    for (std::uint64_t k = 0; k < blocks; ++k) {
        std::this_thread::sleep_until(start + k * AudioStreamer::kBlockInterval);
        const int values = BenchRecording::FillCallBlock(k, mono, frames);
        if (write(pipeFd, frames, std::size_t(2 * values)) != 2 * values)
            break;
    }
    close(pipeFd);
}

// The recorder listens on the program's fixed ports: wait for the machine-wide lock that the
// tests take on them, so that a test run and the bench never stream into each other's recorder.
int LockAudioPorts()
{
    const QByteArray path = QFile::encodeName(QDir::tempPath() + "/ovento-test-audio-ports.lock");
    const int fd = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0)
        flock(fd, LOCK_EX);
    return fd;
}

// A sound server of the profile's own: a speaker, a voice sink and a microphone hearing it.
pid_t StartSoundServer(const QString& root)
{
    const QString socket = root + "/pulse-native";
    std::ofstream config((root + "/server.pa").toStdString());
    config << "load-module module-native-protocol-unix auth-anonymous=1 socket="
           << socket.toStdString() << "\n"
           << "load-module module-null-sink sink_name=speaker\n"
           << "load-module module-null-sink sink_name=voice\n"
           << "load-module module-remap-source source_name=mic master=voice.monitor\n";
    config.close();
    qputenv("PULSE_SERVER", ("unix:" + socket).toLocal8Bit());
    const pid_t server = Spawn({"/usr/bin/pulseaudio", "--daemonize=no", "-n", "-F",
                                (root + "/server.pa").toStdString(), "--exit-idle-time=-1",
                                "--use-pid-file=no", "--log-level=error"});
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(15);
    while (!QFile::exists(socket) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return server;
}

// Encodes the call's audio with lame at the call's pace, beside the recorder, until callEnded
// returns; prints both one's CPU time. 0 when both were measured.
template <typename CallEnded>
int MeasureAgainstLame(pid_t recorder, const Options& options, const QString& profile,
                       CallEnded callEnded)
{
    const int rate = kSampleRates[options.rateIndex];
    const int bitRate = kBitRates[options.bitRateIndex];
    const ThreadSeconds recorderAtStart = BenchRecording::ThreadCpuSeconds(recorder);
    int lameInput[2];
    if (pipe2(lameInput, O_CLOEXEC) != 0)
        return 1;
    const LameCommand lame(rate, bitRate, options.mode, "-", (profile + "/lame.mp3").toStdString());
    const pid_t lamePid = lame.Spawn(lameInput[0]);
    close(lameInput[0]);
    std::thread feeder(FeedPaced, lameInput[1], std::uint64_t(options.seconds) * 100,
                       options.mode == 0);
    const bool ended = callEnded();
    const ThreadSeconds recorderAtEnd = BenchRecording::ThreadCpuSeconds(recorder);
    const double recorderCpu = Sum(recorderAtEnd) - Sum(recorderAtStart);
    feeder.join();
    const double lameCpu = LameCommand::Wait(lamePid);
    if (!ended || lameCpu <= 0)
        return 1;
    std::printf("cpu over the call: recorder %.3f s (%.3f %% of one core), paced lame "
                "%.3f s (%.3f %%)\n",
                recorderCpu, 100 * recorderCpu / options.seconds, lameCpu,
                100 * lameCpu / options.seconds);
    std::printf("recorder/lame cpu: x%.3f\n", recorderCpu / lameCpu);
    std::printf("recorder threads over the call:\n");
    for (const auto& [name, seconds] : recorderAtEnd) {
        const auto atStart = recorderAtStart.find(name);
        const double before = atStart == recorderAtStart.end() ? 0 : atStart->second;
        std::printf("  %-16s %.3f s\n", name.c_str(), seconds - before);
    }
    return 0;
}

// The call made in another program: measured from the moment its recording file appears
// until the call program ends.
int RunDesktopCall(const Options& options)
{
    const int portsLock = LockAudioPorts();
    QTemporaryDir profile;
    MakeProfile(profile.path(), options);
    const pid_t server = StartSoundServer(profile.path());
    const pid_t recorder = Spawn({OVENTO_RECORDER_PATH});
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::string seconds = std::to_string(options.seconds);
    const pid_t voice = Spawn({OVENTO_CALL_SIM_PATH, "--name", "voice", "--tone", "1000", "--sink",
                               "voice", "--seconds", seconds});
    const pid_t call = Spawn({OVENTO_CALL_SIM_PATH, "--name", "Talkie", "--tone", "440", "--sink",
                              "speaker", "--record-from", "mic", "--seconds", seconds});
    std::printf("live desktop call: %d s, mode %d, %d Hz, %d kbit/s\n", options.seconds,
                options.mode, kSampleRates[options.rateIndex], kBitRates[options.bitRateIndex]);
    const QDir recordings(profile.path() + "/home/Documents/Ovento");
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
    while (recordings.entryList({"*.mp3"}, QDir::Files).isEmpty() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    int result = 1;
    if (!recordings.entryList({"*.mp3"}, QDir::Files).isEmpty())
        result = MeasureAgainstLame(recorder, options, profile.path(),
                                    [call] { return waitpid(call, nullptr, 0) == call; });
    else
        std::fprintf(stderr, "the call in another program was not recorded\n");
    for (const pid_t child : {voice, call, recorder, server})
        kill(child, SIGTERM);
    for (const pid_t child : {voice, recorder, server})
        waitpid(child, nullptr, 0);
    close(portsLock);
    return result;
}

int Run(const Options& options)
{
    const int portsLock = LockAudioPorts();
    QTemporaryDir profile;
    MakeProfile(profile.path(), options);
    const QString simLog = profile.path() + "/skype-sim.log";
    const pid_t recorder = Spawn({OVENTO_RECORDER_PATH});
    const pid_t sim = Spawn({OVENTO_SKYPE_SIM_PATH, "--demo-call", std::to_string(options.seconds),
                             "--log", simLog.toStdString()});
    const int rate = kSampleRates[options.rateIndex];
    const int bitRate = kBitRates[options.bitRateIndex];
    std::printf("live call: %d s, mode %d, %d Hz, %d kbit/s\n", options.seconds, options.mode, rate,
                bitRate);
    int result = 1;
    if (WaitForBothStreams(simLog, "start", std::chrono::seconds(60))) {
        result = MeasureAgainstLame(recorder, options, profile.path(), [&] {
            return WaitForBothStreams(simLog, "stop", std::chrono::seconds(options.seconds + 60));
        });
    } else {
        std::ifstream log(simLog.toStdString());
        std::fprintf(stderr, "the call's streams did not start; the simulated Skype said:\n%s\n",
                     std::string(std::istreambuf_iterator<char>(log), {}).c_str());
    }
    kill(sim, SIGTERM);
    kill(recorder, SIGTERM);
    waitpid(sim, nullptr, 0);
    waitpid(recorder, nullptr, 0);
    close(portsLock);
    return result;
}

} // namespace
} // namespace ovento::bench

int main(int argc, char** argv)
{
    // The recorder and the sim meet on a session bus of their own.
    if (!std::getenv("OVENTO_BENCH_OWN_BUS")) {
        setenv("OVENTO_BENCH_OWN_BUS", "1", 1);
        std::vector<char*> args = {const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp(args[0], args.data());
        std::perror("dbus-run-session");
        return 1;
    }
    const ovento::bench::Options options = ovento::bench::ParseOptions(argc, argv);
    return options.desktop ? ovento::bench::RunDesktopCall(options) : ovento::bench::Run(options);
}
