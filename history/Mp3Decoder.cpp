#include "Mp3Decoder.h"

#include <QFile>
#include <mpg123.h>

namespace ovento {

Mp3Decoder::~Mp3Decoder()
{
    Close();
}

bool Mp3Decoder::Open(const QString& path)
{
    Close();
    int error = MPG123_OK;
    m_handle = mpg123_new(nullptr, &error);
    if (!m_handle)
        return false;
    mpg123_param(m_handle, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    mpg123_format_none(m_handle);
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i)
        mpg123_format(m_handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    int encoding = 0;
    const bool opened = mpg123_open(m_handle, QFile::encodeName(path).constData()) == MPG123_OK &&
                        mpg123_scan(m_handle) == MPG123_OK &&
                        mpg123_getformat(m_handle, &m_rate, &m_channels, &encoding) == MPG123_OK;
    const off_t samples = opened ? mpg123_length(m_handle) : off_t{-1};
    if (samples <= 0 || m_rate <= 0) {
        Close();
        return false;
    }
    m_samples = samples;
    // The format is fixed from here on, so a later frame cannot change it under the reader.
    mpg123_format_none(m_handle);
    mpg123_format(m_handle, m_rate, m_channels, MPG123_ENC_SIGNED_16);
    return true;
}

void Mp3Decoder::Close()
{
    if (m_handle) {
        mpg123_close(m_handle);
        mpg123_delete(m_handle);
        m_handle = nullptr;
    }
    m_rate = 0;
    m_channels = 0;
    m_samples = 0;
}

bool Mp3Decoder::SeekMs(std::int64_t ms)
{
    if (!m_handle)
        return false;
    const std::int64_t sample = std::min(m_samples, ms * m_rate / 1000);
    return mpg123_seek(m_handle, static_cast<off_t>(sample), SEEK_SET) >= 0;
}

std::size_t Mp3Decoder::Read(unsigned char* buffer, std::size_t bytes)
{
    if (!m_handle)
        return 0;
    std::size_t done = 0;
    int result = MPG123_OK;
    do {
        result = mpg123_read(m_handle, buffer, bytes, &done);
    } while (result == MPG123_NEW_FORMAT && done == 0);
    return result == MPG123_OK || result == MPG123_DONE ? done : 0;
}

} // namespace ovento
