#pragma once

#include <QString>
#include <cstdint>

struct mpg123_handle_struct;

namespace ovento {

// One MP3 file opened for decoding to 16-bit samples: its exact length (the encoder's delay
// and padding taken off), sample-accurate seeking and reading.
class Mp3Decoder
{
public:
    Mp3Decoder() = default;
    ~Mp3Decoder();
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    // Opens the file and walks its frames for the length; false when it is not a regular file
    // (a FIFO or a device could keep the reader waiting for ever) or holds no MP3 sound.
    bool Open(const QString& path);
    void Close();

    bool IsOpen() const { return m_handle != nullptr; }
    long Rate() const { return m_rate; }
    int Channels() const { return m_channels; }
    std::int64_t LengthSamples() const { return m_samples; }
    std::int64_t LengthMs() const { return m_rate > 0 ? m_samples * 1000 / m_rate : 0; }

    bool SeekMs(std::int64_t ms);
    // Decodes up to `bytes` bytes of interleaved samples; 0 at the end or on an error.
    std::size_t Read(unsigned char* buffer, std::size_t bytes);

private:
    mpg123_handle_struct* m_handle = nullptr;
    int m_fd = -1; // the decoder reads it but leaves closing it to us
    long m_rate = 0;
    int m_channels = 0;
    std::int64_t m_samples = 0;
};

} // namespace ovento
