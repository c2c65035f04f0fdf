#pragma once

#include "audio/CAudioMixer.h"

namespace ovento::test {

// Hands the mixer block number index of each side, each with its side's tone, as a call's
// two streams would bring them.
void FeedTonePair(CAudioMixer& mixer, int index);

} // namespace ovento::test
