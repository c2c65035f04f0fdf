/*
 * Feeds 16-bit PCM blocks to the encoder library through a stream handle, in pieces of at most
 * kMaxPieceValues samples, and gathers the encoded bytes in one buffer before passing them to the
 * sink. Open and OpenToSink each close the current stream, start a new one through OpenStream and
 * set the sink, which for Open appends to m_file. Write, Close and the destructor hold m_lock, so
 * one stream's pieces and final bytes reach the sink in order. CloseLocked ends the stream, writes
 * its last bytes and then drops the sink and buffer.
 */
#include "CMp3File.h"

#include "platform/LastError.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace ovento {
namespace {

// The largest piece handed to the encoder at once: one 10 ms stereo pair.
constexpr std::uint32_t kMaxPieceValues = 320;
// Pieces whose output may gather before it is written: a Write of many blocks costs a few
// writes to the system instead of one per piece.
constexpr std::uint32_t kGatheredPieces = 8;
constexpr int kQualityPreset = 4;

std::int32_t ChannelModeOf(int mode)
{
    switch (mode) {
    case CMp3File::kModeStereo:
        return BE_MP3_MODE_STEREO;
    case CMp3File::kModeJointStereo:
        return BE_MP3_MODE_JSTEREO;
    default:
        // Any mode other than stereo or joint stereo is encoded as mono.
        return BE_MP3_MODE_MONO;
    }
}

} // namespace

CMp3File::CMp3File() = default;

CMp3File::~CMp3File()
{
    std::lock_guard guard(m_lock);
    CloseLocked();
}

BE_CONFIG CMp3File::MakeConfig(int mode, int sampleRate, int bitRate)
{
    BE_CONFIG config;
    std::memset(&config, 0, sizeof config);
    config.dwConfig = BE_CONFIG_LAME;
    config.dwStructVersion = BE_CONFIG_STRUCT_VERSION;
    config.dwStructSize = sizeof config;
    // The input rate is fixed; sampleRate is the rate the encoder resamples to.
    config.dwSampleRate = kInputSampleRate;
    config.dwReSampleRate = std::uint32_t(sampleRate);
    config.nMode = ChannelModeOf(mode);
    config.dwBitrate = std::uint32_t(bitRate);
    config.nPreset = kQualityPreset;
    // Bit rates above 32 select MPEG-1; 32 and below select MPEG-2.
    config.dwMpegVersion = bitRate > 32 ? BE_MPEG1 : BE_MPEG2;
    config.bOriginal = 1;
    config.bWriteVBRHeader = 1;
    config.bNoRes = 1;
    return config;
}

bool CMp3File::Open(int mode, const QString& fileName, int sampleRate, int bitRate)
{
    std::lock_guard guard(m_lock);
    // An empty name leaves any current recording open and untouched.
    if (fileName.isEmpty())
        return false;
    CloseLocked();
    if (!m_file.Create(fileName))
        return false;
    if (!OpenStream(mode, sampleRate, bitRate)) {
        // The empty file stays behind; only the handle goes.
        [[maybe_unused]] const bool closed = m_file.Close();
        return false;
    }
    // The sink captures this, so it is valid only while this object owns m_file.
    m_sink = [this](const std::uint8_t* bytes, std::uint32_t count) {
        return m_file.Append(bytes, count);
    };
    m_bClosed = false;
    return true;
}

bool CMp3File::OpenToSink(int mode, int sampleRate, int bitRate, Sink sink)
{
    std::lock_guard guard(m_lock);
    CloseLocked();
    if (!OpenStream(mode, sampleRate, bitRate))
        return false;
    m_sink = std::move(sink);
    m_bClosed = false;
    return true;
}

bool CMp3File::OpenStream(int mode, int sampleRate, int bitRate)
{
    const BE_CONFIG config = MakeConfig(mode, sampleRate, bitRate);
    std::uint32_t chunkValues = 0;
    std::uint32_t bufferSize = 0;
    if (beInitStream(&config, &chunkValues, &bufferSize, &m_hStream) != BE_ERR_SUCCESSFUL) {
        // Zeroed so that CloseLocked does not end or close a stream that never opened.
        m_hStream = 0;
        return false;
    }
    m_nPieceOutputBytes = bufferSize;
    // Room for kGatheredPieces worst-case pieces: a 1000-byte worst case per piece gives an
    // 8000-byte buffer.
    m_outputBuffer.assign(std::size_t(kGatheredPieces) * bufferSize, 0);
    m_nPendingBytes = 0;
    // Pieces never exceed the local array in Write, even when the encoder would accept more.
    m_nPieceValues = std::min(kMaxPieceValues, chunkValues);
    return true;
}

bool CMp3File::Write(const CBuffer& block)
{
    std::lock_guard guard(m_lock);
    if (m_bClosed) {
        SetLastError(kMp3ErrorClosed);
        return false;
    }
    if (!m_sink) {
        SetLastError(kMp3ErrorNoFile);
        return false;
    }
    if (!m_hStream)
        return false;
    std::array<std::int16_t, kMaxPieceValues> piece;
    const std::uint32_t total = std::uint32_t(block.SampleCount());
    for (std::uint32_t first = 0; first < total; first += m_nPieceValues) {
        const std::uint32_t count = std::min(m_nPieceValues, total - first);
        // 700 samples with 320-value pieces are sent as 320, 320 and 60.
        std::memcpy(piece.data(), block.m_pData + 2 * first, 2 * count);
        if (!EncodePiece(piece.data(), count)) {
            // What was encoded before the failure still belongs in the file; the error
            // reported stays the encoder's.
            AppendOutput(std::exchange(m_nPendingBytes, 0));
            return false;
        }
    }
    return WritePendingOutput();
}

bool CMp3File::EncodePiece(const std::int16_t* values, std::uint32_t count)
{
    // Flushes first when the space left could not hold a worst-case piece, so beEncodeChunk never
    // writes past the buffer's end.
    if (m_outputBuffer.size() - m_nPendingBytes < m_nPieceOutputBytes && !WritePendingOutput())
        return false;
    std::uint32_t produced = 0;
    if (beEncodeChunk(m_hStream, count, values, m_outputBuffer.data() + m_nPendingBytes,
                      &produced) != BE_ERR_SUCCESSFUL) {
        SetLastError(kMp3ErrorEncoder);
        return false;
    }
    m_nPendingBytes += produced;
    return true;
}

bool CMp3File::WritePendingOutput()
{
    const std::uint32_t bytes = std::exchange(m_nPendingBytes, 0);
    if (!AppendOutput(bytes)) {
        SetLastError(kMp3ErrorShortWrite);
        return false;
    }
    return true;
}

bool CMp3File::AppendOutput(std::uint32_t bytes)
{
    // Zero bytes succeed without calling the sink.
    return bytes == 0 || m_sink(m_outputBuffer.data(), bytes);
}

bool CMp3File::Close()
{
    std::lock_guard guard(m_lock);
    return CloseLocked();
}

// The end of the stream that did not reach the file leaves a recording cut short.
bool CMp3File::CloseLocked()
{
    if (m_bClosed)
        return true;
    bool ended = true;
    if (m_hStream) {
        // Every Write leaves nothing pending, so the final bytes can be written from the start of
        // the buffer.
        m_nFinalBytes = 0;
        if (beDeinitStream(m_hStream, m_outputBuffer.data(), &m_nFinalBytes) == BE_ERR_SUCCESSFUL)
            ended = AppendOutput(m_nFinalBytes);
        beCloseStream(m_hStream);
        m_hStream = 0;
    }
    if (!ended)
        SetLastError(kMp3ErrorShortWrite);
    // The file is closed even when the stream's end failed; after OpenToSink, m_file holds no
    // file.
    const bool closed = m_file.Close();
    m_sink = nullptr;
    m_outputBuffer = {};
    m_bClosed = true;
    return ended && closed;
}

} // namespace ovento
