/*
 * Builds a mono MP3 test file holding a 440 Hz sine tone by feeding the program's own MP3 writer
 * 10 ms blocks of 16-bit samples. It returns false as soon as making the folder, opening, any
 * block write or closing fails.
 */
#include "Mp3Maker.h"

#include "audio/CBuffer.h"
#include "audio/CMp3File.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <numbers>

namespace ovento::test {

bool MakeMp3(const QString& path, int ms)
{
    // Throw-away homes start without a documents folder, as a minimal install does.
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    CMp3File file;
    if (!file.Open(CMp3File::kModeMono, path, CMp3File::kInputSampleRate, 32))
        return false;
    constexpr int kBlockSamples = 160; // 10 ms
    int sample = 0;
    // Only whole blocks are written, so ms = 25 gives two blocks and 20 ms of sound; sample keeps
    // counting across blocks so the tone has no phase jumps.
    for (int block = 0; block < ms / 10; ++block) {
        CBuffer pcm(kBlockSamples * 2);
        for (int i = 0; i < kBlockSamples; ++i, ++sample)
            pcm.SetSampleAt(i, static_cast<std::int16_t>(
                                   8000 * std::sin(2 * std::numbers::pi * 440 * sample / 16000)));
        if (!file.Write(pcm))
            return false;
    }
    return file.Close();
}

} // namespace ovento::test
