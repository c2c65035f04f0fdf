/*
 * Builds the Arrival schedules from one rule: slot n is spoken at n × 10 ms. Each schedule adds a
 * delay, a gap or a stall to that time.
 */
#include "CallSchedules.h"

#include <algorithm>

namespace ovento::test {
namespace {

constexpr int kSlotMs = 10;
constexpr int kPacedDelayMs = 5;

int SpokenAt(int slot)
{
    return slot * kSlotMs;
}

} // namespace

Arrival PacedBy(int delayMs)
{
    return [delayMs](int slot) {
        return SpokenAt(slot) + delayMs;
    };
}

Arrival Skipping(int from, int to)
{
    return [from, to](int slot) -> std::optional<int> {
        if (slot >= from && slot < to)
            return std::nullopt;
        return SpokenAt(slot) + kPacedDelayMs;
    };
}

Arrival StallingThenCatchingUp(int from, int resumeMs)
{
    return [from, resumeMs](int slot) {
        if (slot < from)
            return SpokenAt(slot) + kPacedDelayMs;
        // After the stall, slot from arrives at resumeMs and each later slot a third of 10 ms
        // after the one before. With from 80 and resume 1500, slot 110 arrives at 1500 + 300 / 3 =
        // 1600, until the paced time overtakes this.
        return std::max(SpokenAt(slot) + kPacedDelayMs, resumeMs + SpokenAt(slot - from) / 3);
    };
}

Arrival StallingThenFlushing(int from, int resumeMs)
{
    return [from, resumeMs](int slot) {
        if (slot < from)
            return SpokenAt(slot) + kPacedDelayMs;
        return std::max(SpokenAt(slot) + kPacedDelayMs, resumeMs);
    };
}

Arrival InBursts()
{
    constexpr int kChunkSlots = 30;
    return [](int slot) {
        const int chunkStart = SpokenAt(slot / kChunkSlots * kChunkSlots);
        // Slot 29 of the first chunk arrives at 0 + 200 + 290 / 3 = 296 ms (integer division), so
        // the whole chunk arrives between 200 and 300 ms.
        return chunkStart + SpokenAt(kChunkSlots) * 2 / 3 + SpokenAt(slot % kChunkSlots) / 3;
    };
}

} // namespace ovento::test
