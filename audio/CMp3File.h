#pragma once

#include "audio/COutputFile.h"
#include "audio/IWriteToFile.h"
#include "audio/LameEnc.h"
#include "audio/Mp3Errors.h"

#include <QString>
#include <functional>
#include <mutex>
#include <vector>

namespace ovento {

// Encodes 16000 Hz PCM blocks into one MP3 file per recording (constant bit rate), or hands
// the encoded bytes to a sink that writes them elsewhere. Every encoded byte reaches the file
// (or the sink) before Write returns, so a process that dies mid-recording leaves a file that
// plays up to that moment.
class CMp3File : public IWriteToFile
{
public:
    // Channel modes of Open.
    static constexpr int kModeMono = 0;
    static constexpr int kModeStereo = 1;
    static constexpr int kModeJointStereo = 2;
    static constexpr int kInputSampleRate = 16000;

    CMp3File();
    ~CMp3File() override;

    // Creates a new file (see COutputFile::Create: an existing one is never truncated) and
    // opens an encoder stream. Opening an open writer finishes its recording first.
    bool Open(int mode, const QString& fileName, int sampleRate, int bitRate);
    // Receives encoded bytes in order; false when they could not be kept.
    using Sink = std::function<bool(const std::uint8_t* bytes, std::uint32_t count)>;
    // Opens an encoder stream whose bytes go to sink instead of a file.
    bool OpenToSink(int mode, int sampleRate, int bitRate, Sink sink);
    bool Write(const CBuffer& block) override;
    // False when the end of the stream did not reach the file whole.
    bool Close() override;

    // The encoder configuration Open uses for these choices.
    static BE_CONFIG MakeConfig(int mode, int sampleRate, int bitRate);

private:
    bool OpenStream(int mode, int sampleRate, int bitRate);
    bool EncodePiece(const std::int16_t* values, std::uint32_t count);
    bool WritePendingOutput();
    bool AppendOutput(std::uint32_t bytes);
    bool CloseLocked();

    COutputFile m_file;
    Sink m_sink;
    // Encoded bytes of the current Write gather here and go to the file in one write.
    std::vector<std::uint8_t> m_outputBuffer;
    std::uint32_t m_nPendingBytes = 0;
    // The most one piece can produce.
    std::uint32_t m_nPieceOutputBytes = 0;
    HBE_STREAM m_hStream = 0;
    std::uint32_t m_nFinalBytes = 0;
    std::uint32_t m_nPieceValues = 0;
    bool m_bClosed = true;
    std::mutex m_lock;
};

} // namespace ovento
