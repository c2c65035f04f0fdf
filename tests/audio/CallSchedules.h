#pragma once

#include <functional>
#include <optional>

namespace ovento::test {

// When the block spoken in a 10 ms slot of a call reaches its port, in ms from the call's
// start; none for a block the sender never sends. Arrivals keep the spoken order, as on a TCP
// stream.
using Arrival = std::function<std::optional<int>(int slot)>;

// Every block delayMs after it was spoken.
Arrival PacedBy(int delayMs);
// Spoken slots [from, to) are never sent; the rest arrive paced.
Arrival Skipping(int from, int to);
// The sender stalls from slot `from` until resumeMs, then sends its backlog at three times real
// time until it has caught up.
Arrival StallingThenCatchingUp(int from, int resumeMs);
// The sender stalls from slot `from` until resumeMs, then sends its backlog at once.
Arrival StallingThenFlushing(int from, int resumeMs);
// Each 300 ms of audio arrives in its last 100 ms, at three times real time.
Arrival InBursts();

} // namespace ovento::test
