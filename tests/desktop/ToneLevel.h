#pragma once

#include "tests/desktop/ToneSteps.h"

#include <QByteArray>
#include <cstdint>
#include <span>

namespace ovento::test {

// Amplitude of a tone in 16 kHz, 16-bit mono PCM, over pieces of 50 ms, averaged, so a gap or
// a jump in phase costs only the pieces it touches.
inline double ToneLevel(const QByteArray& pcm, double hz)
{
    constexpr qsizetype kPiece = 800;
    const std::span samples(reinterpret_cast<const std::int16_t*>(pcm.constData()),
                            std::size_t(pcm.size() / 2));
    const qsizetype pieces = qsizetype(samples.size()) / kPiece;
    if (pieces == 0)
        return 0;
    double total = 0;
    for (qsizetype piece = 0; piece < pieces; ++piece)
        total += ToneAmplitudeIn(samples.subspan(std::size_t(piece * kPiece), kPiece), 16000, hz);
    return total / double(pieces);
}

} // namespace ovento::test
