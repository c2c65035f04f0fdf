/*
 * Measures pure tones in 16-bit PCM, locates the steps of a stepped tone in a recording, and
 * writes such a tone as a WAV file. ToneAmplitudeIn is a Hann-windowed Goertzel filter.
 * StepPerWindow applies it for every step over 20 ms windows that overlap by half, and labels each
 * window with the single step that clearly dominates. FindSteps walks those labels, searching for
 * each step from the point where the previous one ended, and returns every step's start, length
 * and amplitude.
 */
#include "ToneSteps.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ovento::test {
namespace {

// At 16000 Hz a window is 320 samples and the hop 160, so starts and lengths come out in multiples
// of 10 ms.
constexpr double kWindowSeconds = 0.02;
constexpr double kHopSeconds = 0.01;
// A step counts as heard in a window where its tone is this strong and stronger than every
// other step's by this factor.
constexpr double kHeard = 1000;
// The loudest step must exceed every other step's level by more than three times.
constexpr double kDominance = 3;
// A step begins where it is heard in most of the windows that follow.
constexpr int kConfirmWindows = 5;

// The step heard in each window, -1 where none is.
std::vector<int> StepPerWindow(std::span<const std::int16_t> samples, double rate,
                               const SteppedTone& tone)
{
    const auto window = std::size_t(kWindowSeconds * rate);
    const auto hop = std::size_t(kHopSeconds * rate);
    std::vector<int> heard;
    for (std::size_t begin = 0; begin + window <= samples.size(); begin += hop) {
        const auto piece = samples.subspan(begin, window);
        std::vector<double> levels;
        for (int step = 0; step < tone.steps; ++step)
            levels.push_back(ToneAmplitudeIn(piece, rate, tone.HzOf(step)));
        const auto loudest = std::max_element(levels.begin(), levels.end());
        bool dominant = *loudest > kHeard;
        for (auto level = levels.begin(); level != levels.end(); ++level)
            dominant = dominant && (level == loudest || *level * kDominance < *loudest);
        // The label is the index of the loudest step.
        heard.push_back(dominant ? int(loudest - levels.begin()) : -1);
    }
    return heard;
}

// The window must itself carry the step, and the step must fill more than half of the windows from
// it up to five ahead. For labels 2,2,-1,2,1 starting at this window, step 2 counts 3 of 5, and 6
// > 5, so it is heard. Near the end fewer windows remain; with two left, both must match.
bool HeardFrom(const std::vector<int>& heard, std::size_t window, int step)
{
    const std::size_t end = std::min(heard.size(), window + kConfirmWindows);
    const auto count = std::count(heard.begin() + std::ptrdiff_t(window),
                                  heard.begin() + std::ptrdiff_t(end), step);
    return heard[window] == step && 2 * count > std::ptrdiff_t(end - window);
}

} // namespace

double ToneAmplitudeIn(std::span<const std::int16_t> samples, double rate, double hz)
{
    const auto count = samples.size();
    if (count == 0)
        return 0;
    // Goertzel coefficient 2·cos(2πf/rate) for the frequency asked for.
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * hz / rate);
    double previous = 0;
    double beforePrevious = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double window =
            0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(count));
        const double current = window * samples[i] + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    // Clamping to zero keeps rounding error from passing a negative value to sqrt.
    const double power = previous * previous + beforePrevious * beforePrevious -
                         coefficient * previous * beforePrevious;
    // The Hann window halves the average gain, so a sine of amplitude A at hz gives a magnitude of
    // about A·count/4. Multiplying by 2 and dividing by count/2 brings the result back to about A.
    return 2 * std::sqrt(std::max(power, 0.0)) / (double(count) / 2);
}

QByteArray SteppedToneWav(const SteppedTone& tone, int rate, int channels, double dbfs)
{
    // Converts dBFS to a peak value, for example −6 dB gives about 16422.
    const double amplitude = 32767 * std::pow(10.0, dbfs / 20);
    // Each step lasts one second (rate frames), and the frame's step is frame / rate.
    const auto frames = std::int64_t(rate) * tone.steps;
    QByteArray data;
    data.reserve(qsizetype(frames * channels * 2));
    double phase = 0;
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        // The phase is accumulated rather than computed from time, so the wave has no jump where
        // the frequency changes.
        phase += 2 * std::numbers::pi * tone.HzOf(int(frame / rate)) / rate;
        const auto sample = std::int16_t(std::lround(amplitude * std::sin(phase)));
        for (int channel = 0; channel < channels; ++channel)
            data.append(reinterpret_cast<const char*>(&sample), 2);
    }
    const auto u32 = [](std::uint32_t value) {
        return QByteArray(reinterpret_cast<const char*>(&value), 4);
    };
    const auto u16 = [](std::uint16_t value) {
        return QByteArray(reinterpret_cast<const char*>(&value), 2);
    };
    // A 44-byte PCM header. For rate 48000 and 2 channels the byte rate is 192000 and the block
    // align is 4.
    return "RIFF" + u32(std::uint32_t(36 + data.size())) + "WAVEfmt " + u32(16) + u16(1) +
           u16(std::uint16_t(channels)) + u32(std::uint32_t(rate)) +
           u32(std::uint32_t(rate * channels * 2)) + u16(std::uint16_t(channels * 2)) + u16(16) +
           "data" + u32(std::uint32_t(data.size())) + data;
}

bool FoundSteps::AllFound() const
{
    // A start of −1 marks a step that was never confirmed.
    return std::none_of(starts.begin(), starts.end(), [](double start) { return start < 0; });
}

FoundSteps FindSteps(std::span<const std::int16_t> samples, double rate, const SteppedTone& tone)
{
    const std::vector<int> heard = StepPerWindow(samples, rate, tone);
    FoundSteps found;
    std::size_t window = 0;
    for (int step = 0; step < tone.steps; ++step) {
        std::size_t begin = window;
        while (begin < heard.size() && !HeardFrom(heard, begin, step))
            ++begin;
        // A missing step gets −1, 0 and 0, and window is left unchanged, so the next step is
        // searched for from the same place.
        if (begin == heard.size()) {
            found.starts.push_back(-1);
            found.lengths.push_back(0);
            found.amplitudes.push_back(0);
            continue;
        }
        window = begin;
        std::size_t end = window;
        // The step lasts until some window starts a confirmed run of another label, and a
        // confirmed run of silence (−1) counts too. Short dropouts or stray windows do not end it.
        while (end < heard.size() && (heard[end] == step || !HeardFrom(heard, end, heard[end])))
            ++end;
        const double start = double(window) * kHopSeconds;
        const double length = double(end - window) * kHopSeconds;
        found.starts.push_back(start);
        found.lengths.push_back(length);
        // The middle half: clear of the windows that straddle a change.
        const auto middle = std::min(std::size_t((start + length / 4) * rate), samples.size());
        const auto middleLength = std::min(std::size_t(length / 2 * rate), samples.size() - middle);
        found.amplitudes.push_back(
            ToneAmplitudeIn(samples.subspan(middle, middleLength), rate, tone.HzOf(step)));
        window = end;
    }
    return found;
}

} // namespace ovento::test
