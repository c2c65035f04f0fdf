#pragma once

#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace ovento::test {

// Amplitude of a tone in 16 kHz, 16-bit mono PCM: a Hann-windowed Goertzel filter over
// pieces of 50 ms, averaged, so a gap or a jump in phase costs only the pieces it touches.
inline double ToneLevel(const QByteArray& pcm, double hz)
{
    constexpr qsizetype kPiece = 800;
    const auto* samples = reinterpret_cast<const std::int16_t*>(pcm.constData());
    const qsizetype pieces = pcm.size() / 2 / kPiece;
    if (pieces == 0)
        return 0;
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * hz / 16000);
    double total = 0;
    for (qsizetype piece = 0; piece < pieces; ++piece) {
        double previous = 0;
        double beforePrevious = 0;
        for (qsizetype i = 0; i < kPiece; ++i) {
            const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / kPiece);
            const double current =
                window * samples[piece * kPiece + i] + coefficient * previous - beforePrevious;
            beforePrevious = previous;
            previous = current;
        }
        const double power = previous * previous + beforePrevious * beforePrevious -
                             coefficient * previous * beforePrevious;
        total += 2 * std::sqrt(std::max(power, 0.0)) / (kPiece / 2.0);
    }
    return total / double(pieces);
}

} // namespace ovento::test
