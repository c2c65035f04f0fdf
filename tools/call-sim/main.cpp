// call-sim: behaves towards the sound server as a call program does. It plays a tone (the
// remote party's voice) and records from a microphone at the same time, under a program name
// of its choice, for a given time; the recorded sound is thrown away.
//
//   call-sim --name NAME [--capture-name NAME] [--tone HZ] [--step HZ] [--level DBFS]
//            [--sink SINK] [--record-from SOURCE] [--voice-sink SINK --voice-tone HZ]
//            [--switch-to SOURCE --switch-after SECONDS] [--seconds SECONDS]
//
// Without --record-from it only plays (music); without --tone it only records (a memo).
// --capture-name names the capture stream apart from the playback, as browsers built on
// Chromium do ("NAME input"). --step raises the tones by that much each second, so every
// second of the sound can be told apart; --level is their peak (about -12 dBFS by default).
// --voice-sink also plays --voice-tone into another sink (the user speaking into the
// microphone), written together with the call's tone so both start at the same moment.
// --switch-to closes the capture stream after --switch-after seconds and opens a new one on
// another source, as a call program does when the user picks another headset.

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRate = 16000;
constexpr double kPi = 3.14159265358979323846;
std::atomic<bool> g_stop = false;

struct Options
{
    std::string name = "call-sim";
    std::string captureName;
    double toneHz = 0;
    double stepHz = 0;
    double amplitude = 8000;
    std::string sink;
    std::string source;
    std::string voiceSink;
    double voiceHz = 0;
    std::string switchTo;
    double switchAfter = 0;
    double seconds = 5;
};

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--name")
            options.name = value;
        else if (key == "--capture-name")
            options.captureName = value;
        else if (key == "--tone")
            options.toneHz = std::atof(value);
        else if (key == "--step")
            options.stepHz = std::atof(value);
        else if (key == "--level")
            options.amplitude = 32767 * std::pow(10.0, std::atof(value) / 20);
        else if (key == "--sink")
            options.sink = value;
        else if (key == "--record-from")
            options.source = value;
        else if (key == "--voice-sink")
            options.voiceSink = value;
        else if (key == "--voice-tone")
            options.voiceHz = std::atof(value);
        else if (key == "--switch-to")
            options.switchTo = value;
        else if (key == "--switch-after")
            options.switchAfter = std::atof(value);
        else if (key == "--seconds")
            options.seconds = std::atof(value);
        else
            return false;
    }
    return argc % 2 == 1;
}

pa_simple* Open(const std::string& name, pa_stream_direction_t direction, const std::string& device)
{
    const pa_sample_spec format{PA_SAMPLE_S16LE, kRate, 1};
    const pa_buffer_attr attributes{std::uint32_t(-1), 12800, std::uint32_t(-1), std::uint32_t(-1),
                                    640};
    int error = 0;
    pa_simple* stream =
        pa_simple_new(nullptr, name.c_str(), direction, device.empty() ? nullptr : device.c_str(),
                      direction == PA_STREAM_PLAYBACK ? "call playback" : "call capture", &format,
                      nullptr, &attributes, &error);
    if (!stream)
        std::fprintf(stderr, "call-sim: %s\n", pa_strerror(error));
    return stream;
}

// The next 20 ms of a tone that steps up each second, its phase carried across the steps.
void FillPiece(const Options& options, double hz, double& phase, long firstSample,
               std::vector<std::int16_t>& piece)
{
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const long second = (firstSample + long(i)) / kRate;
        phase += 2 * kPi * (hz + options.stepHz * double(second)) / kRate;
        piece[i] = std::int16_t(options.amplitude * std::sin(phase));
    }
}

// Plays a tone in 20 ms writes, once the other side of the barrier is ready too (none: -1);
// the server's clock paces them.
void PlayTone(const Options& options, const std::string& name, const std::string& sink, double hz,
              int ready, int go)
{
    pa_simple* stream = Open(name, PA_STREAM_PLAYBACK, sink);
    if (!stream)
        std::exit(1);
    char byte = 0;
    if (ready >= 0 && ::write(ready, &byte, 1) != 1)
        std::exit(1);
    if (go >= 0 && ::read(go, &byte, 1) != 1)
        std::exit(1);
    std::vector<std::int16_t> piece(kRate / 50);
    double phase = 0;
    const long total = long(options.seconds * kRate);
    for (long sample = 0; !g_stop && sample < total; sample += long(piece.size())) {
        FillPiece(options, hz, phase, sample, piece);
        if (pa_simple_write(stream, piece.data(), piece.size() * 2, nullptr) < 0)
            break;
    }
    pa_simple_drain(stream, nullptr);
    pa_simple_free(stream);
}

// The user's voice: a process of its own (the call program never plays it), forked before
// any other thread runs.
struct Voice
{
    pid_t pid = 0;
    int ready = -1; // the voice's stream is open
    int go = -1;    // the call's one is too: both start
};

Voice StartVoice(const Options& options)
{
    int ready[2];
    int go[2];
    if (options.voiceSink.empty())
        return {};
    if (::pipe(ready) != 0 || ::pipe(go) != 0)
        std::exit(1);
    const pid_t pid = ::fork();
    if (pid == 0) {
        PlayTone(options, "voice", options.voiceSink, options.voiceHz, ready[1], go[0]);
        std::_Exit(0);
    }
    if (pid < 0)
        std::exit(1);
    return {pid, ready[0], go[1]};
}

// The call's tone starts at the same moment as the voice: each opens its stream first.
void Play(const Options& options, const Voice& voice)
{
    char byte = 0;
    if (voice.pid > 0 && ::read(voice.ready, &byte, 1) != 1)
        std::exit(1);
    PlayTone(options, options.name, options.sink, options.toneHz, voice.go, -1);
}

// Reads the microphone for the seconds given, in 20 ms pieces.
bool Record(const Options& options, const std::string& source, long pieces)
{
    pa_simple* stream = Open(options.captureName.empty() ? options.name : options.captureName,
                             PA_STREAM_RECORD, source);
    if (!stream)
        return false;
    std::vector<std::int16_t> piece(kRate / 50);
    for (long i = 0; i < pieces && !g_stop; ++i)
        if (pa_simple_read(stream, piece.data(), piece.size() * 2, nullptr) < 0)
            break;
    pa_simple_free(stream);
    return true;
}

void RecordAll(const Options& options)
{
    const long total = long(options.seconds * 50);
    if (options.switchTo.empty()) {
        Record(options, options.source, total);
        return;
    }
    const long before = long(options.switchAfter * 50);
    if (!Record(options, options.source, before) ||
        !Record(options, options.switchTo, total - before))
        std::exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: call-sim --name NAME [--capture-name NAME] [--tone HZ] [--step HZ] "
                     "[--level DBFS] [--sink SINK] [--record-from SOURCE] [--voice-sink SINK "
                     "--voice-tone HZ] [--switch-to SOURCE --switch-after SECONDS] "
                     "[--seconds SECONDS]\n");
        return 2;
    }
    std::signal(SIGTERM, [](int) { g_stop = true; });
    std::signal(SIGINT, [](int) { g_stop = true; });

    const Voice voice = StartVoice(options);
    std::thread player;
    if (options.toneHz > 0)
        player = std::thread(Play, std::cref(options), std::cref(voice));
    if (!options.source.empty())
        RecordAll(options);
    if (player.joinable())
        player.join();
    if (voice.pid > 0) {
        if (g_stop)
            ::kill(voice.pid, SIGTERM);
        ::waitpid(voice.pid, nullptr, 0);
    }
    return 0;
}
