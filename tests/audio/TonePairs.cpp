#include "TonePairs.h"

#include "tools/skype-sim/AudioStreamer.h"

namespace ovento::test {

// Builds one 10 ms block per side with that side's tone at block number index, and hands my side's
// block to the mixer before the remote side's.
void FeedTonePair(CAudioMixer& mixer, int index)
{
    for (bool mySide : {true, false}) {
        AudioStreamer::Options side;
        side.toneHz = mySide ? AudioStreamer::kMySideToneHz : AudioStreamer::kRemoteSideToneHz;
        std::int16_t samples[AudioStreamer::kBlockSamples];
        AudioStreamer::FillBlock(side, std::uint64_t(index), samples);
        const CBuffer block(samples, AudioStreamer::kBlockBytes);
        if (mySide)
            mixer.OnMySideBlock(block);
        else
            mixer.OnRemoteSideBlock(block);
    }
}

} // namespace ovento::test
