/*
 * Holds one int32 running sum for each pending sample position, where the front is the oldest sum
 * not yet taken. Each stream's count says how far it has added. Take hands out the prefix that all
 * streams have reached, or that maxLag forces, and shifts the counts back by that amount.
 */
#include "CPcmSummer.h"

#include <algorithm>

namespace ovento {

void CPcmSummer::Add(std::uint32_t stream, std::span<const std::int16_t> samples)
{
    // A new stream starts at 0, so its first samples add to the oldest pending sums.
    std::size_t& position = m_delivered[stream];
    if (m_sum.size() < position + samples.size())
        m_sum.resize(position + samples.size(), 0);
    std::transform(samples.begin(), samples.end(), m_sum.begin() + std::ptrdiff_t(position),
                   m_sum.begin() + std::ptrdiff_t(position),
                   [](std::int16_t sample, std::int32_t sum) { return sum + sample; });
    position += samples.size();
}

void CPcmSummer::Remove(std::uint32_t stream)
{
    m_delivered.erase(stream);
}

std::vector<std::int16_t> CPcmSummer::Take()
{
    // Without streams, the pending sums are dropped and nothing is handed out.
    if (m_delivered.empty()) {
        m_sum.clear();
        return {};
    }
    std::size_t complete = m_sum.size();
    for (const auto& [stream, position] : m_delivered)
        complete = std::min(complete, position);
    // Example: with maxLag 4000, 5000 sums and the slowest stream at 200, complete becomes 1000.
    if (m_sum.size() > m_maxLag)
        complete = std::max(complete, m_sum.size() - m_maxLag);

    std::vector<std::int16_t> out(complete);
    std::transform(m_sum.begin(), m_sum.begin() + std::ptrdiff_t(complete), out.begin(),
                   [](std::int32_t sum) { return std::int16_t(std::clamp(sum, -32768, 32767)); });
    m_sum.erase(m_sum.begin(), m_sum.begin() + std::ptrdiff_t(complete));
    for (auto& [stream, position] : m_delivered)
        position = position > complete ? position - complete : 0;
    return out;
}

} // namespace ovento
