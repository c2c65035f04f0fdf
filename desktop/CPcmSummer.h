#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <vector>

namespace ovento {

// Sums several streams of 16-bit samples that run on the same clock (a program's playback
// streams) into one. Samples are handed out once every stream has delivered them; a stream
// that falls more than maxLag samples behind the others no longer holds them back.
class CPcmSummer
{
public:
    explicit CPcmSummer(std::size_t maxLag = 4000) : m_maxLag(maxLag) {}

    void Add(std::uint32_t stream, std::span<const std::int16_t> samples);
    void Remove(std::uint32_t stream);
    // The summed samples that are complete, clipped to 16 bits; they are handed out once.
    std::vector<std::int16_t> Take();

private:
    std::size_t m_maxLag;
    std::deque<std::int32_t> m_sum;
    // Per stream: how many of the pending sums it has contributed to.
    std::map<std::uint32_t, std::size_t> m_delivered;
};

} // namespace ovento
