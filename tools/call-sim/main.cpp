// call-sim: behaves towards the sound server as a call program does. It plays a tone (the
// remote party's voice) and records from a microphone at the same time, under a program name
// of its choice, for a given time; the recorded sound is thrown away.
//
//   call-sim --name NAME [--tone HZ] [--sink SINK] [--record-from SOURCE]
//            [--switch-to SOURCE --switch-after SECONDS] [--seconds SECONDS]
//
// Without --record-from it only plays (music); without --tone it only records (a memo).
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
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 16000;
constexpr double kPi = 3.14159265358979323846;
std::atomic<bool> g_stop = false;

struct Options
{
    std::string name = "call-sim";
    double toneHz = 0;
    std::string sink;
    std::string source;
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
        else if (key == "--tone")
            options.toneHz = std::atof(value);
        else if (key == "--sink")
            options.sink = value;
        else if (key == "--record-from")
            options.source = value;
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

pa_simple* Open(const Options& options, pa_stream_direction_t direction, const std::string& device)
{
    const pa_sample_spec format{PA_SAMPLE_S16LE, kRate, 1};
    const pa_buffer_attr attributes{std::uint32_t(-1), 12800, std::uint32_t(-1), std::uint32_t(-1),
                                    640};
    int error = 0;
    pa_simple* stream = pa_simple_new(
        nullptr, options.name.c_str(), direction, device.empty() ? nullptr : device.c_str(),
        direction == PA_STREAM_PLAYBACK ? "call playback" : "call capture", &format, nullptr,
        &attributes, &error);
    if (!stream)
        std::fprintf(stderr, "call-sim: %s\n", pa_strerror(error));
    return stream;
}

// Plays the tone in 20 ms writes; the server's clock paces them.
void Play(const Options& options)
{
    pa_simple* stream = Open(options, PA_STREAM_PLAYBACK, options.sink);
    if (!stream)
        std::exit(1);
    std::vector<std::int16_t> piece(kRate / 50);
    long sample = 0;
    const long total = long(options.seconds * kRate);
    while (!g_stop && sample < total) {
        for (auto& value : piece)
            value =
                std::int16_t(8000 * std::sin(2 * kPi * options.toneHz * double(sample++) / kRate));
        if (pa_simple_write(stream, piece.data(), piece.size() * 2, nullptr) < 0)
            break;
    }
    pa_simple_drain(stream, nullptr);
    pa_simple_free(stream);
}

// Reads the microphone for the seconds given, in 20 ms pieces.
bool Record(const Options& options, const std::string& source, long pieces)
{
    pa_simple* stream = Open(options, PA_STREAM_RECORD, source);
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
        std::fprintf(stderr, "usage: call-sim --name NAME [--tone HZ] [--sink SINK] "
                             "[--record-from SOURCE] [--switch-to SOURCE --switch-after SECONDS] "
                             "[--seconds SECONDS]\n");
        return 2;
    }
    std::signal(SIGTERM, [](int) { g_stop = true; });
    std::signal(SIGINT, [](int) { g_stop = true; });

    std::thread player;
    if (options.toneHz > 0)
        player = std::thread(Play, std::cref(options));
    if (!options.source.empty())
        RecordAll(options);
    if (player.joinable())
        player.join();
    return 0;
}
