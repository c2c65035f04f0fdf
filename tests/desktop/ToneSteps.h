#pragma once

#include <QByteArray>
#include <cstdint>
#include <span>
#include <vector>

namespace ovento::test {

// Amplitude of a tone in a stretch of 16-bit samples: a Hann-windowed Goertzel filter, so a
// pure tone of amplitude A reads A.
double ToneAmplitudeIn(std::span<const std::int16_t> samples, double rate, double hz);

// A tone that starts at firstHz and rises by stepHz each second, for steps seconds: every
// second of a call's sound can be told from the others.
struct SteppedTone
{
    double firstHz = 500;
    double stepHz = 100;
    int steps = 8;

    double HzOf(int step) const { return firstHz + stepHz * step; }
};

// What was found of a stepped tone, step by step, in one channel of a recording.
struct FoundSteps
{
    // Where each step begins, in seconds; -1 for one not found after the step before it.
    std::vector<double> starts;
    // How long each step is heard before the next one (or anything else) takes over.
    std::vector<double> lengths;
    // Its amplitude in the middle of the step.
    std::vector<double> amplitudes;

    bool AllFound() const;
};

FoundSteps FindSteps(std::span<const std::int16_t> samples, double rate, const SteppedTone& tone);

// The stepped tone as a WAV file of 16-bit samples, in every channel alike, at its peak level.
QByteArray SteppedToneWav(const SteppedTone& tone, int rate, int channels, double dbfs);

} // namespace ovento::test
