/*
 * Wraps one mpg123 decoder reading from one regular-file descriptor. Open scans the file for its
 * length and fixes the output to signed 16-bit samples at the file's rate and channel count;
 * SeekMs and Read then use that handle, and Close frees both. Open calls Close first, so a decoder
 * can be reopened, and SeekMs and Read fail while nothing is open.
 */
#include "Mp3Decoder.h"

#include <QFile>
#include <fcntl.h>
#include <mpg123.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovento {
namespace {

// Opening without waiting lets a FIFO be told apart before anything blocks on it; only a
// regular file is handed on, and then in blocking mode again.
int OpenRegularFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info = {};
    // The flags are read first so that clearing O_NONBLOCK leaves every other flag as it was.
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

Mp3Decoder::~Mp3Decoder()
{
    Close();
}

bool Mp3Decoder::Open(const QString& path)
{
    Close();
    if (path.isEmpty())
        return false;
    m_fd = OpenRegularFile(path);
    if (m_fd < 0)
        return false;
    int error = MPG123_OK;
    m_handle = mpg123_new(nullptr, &error);
    if (!m_handle) {
        Close();
        return false;
    }
    mpg123_param(m_handle, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    // All formats are cleared, then signed 16-bit mono and stereo are allowed at each rate the
    // library lists, so no other encoding is produced.
    mpg123_format_none(m_handle);
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i)
        mpg123_format(m_handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    int encoding = 0;
    // The full scan lets mpg123_length give the exact sample count rather than an estimate.
    const bool opened = mpg123_open_fd(m_handle, m_fd) == MPG123_OK &&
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
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_rate = 0;
    m_channels = 0;
    m_samples = 0;
}

bool Mp3Decoder::SeekMs(std::int64_t ms)
{
    if (!m_handle)
        return false;
    // Milliseconds become a sample index clamped to the end; at 44100 Hz, 1500 ms gives 66150.
    const std::int64_t sample = std::min(m_samples, ms * m_rate / 1000);
    return mpg123_seek(m_handle, static_cast<off_t>(sample), SEEK_SET) >= 0;
}

std::size_t Mp3Decoder::Read(unsigned char* buffer, std::size_t bytes)
{
    if (!m_handle)
        return 0;
    std::size_t done = 0;
    int result = MPG123_OK;
    // A format change that brings no bytes is read past; one that brings bytes returns 0, since
    // only OK and DONE keep the count.
    do {
        result = mpg123_read(m_handle, buffer, bytes, &done);
    } while (result == MPG123_NEW_FORMAT && done == 0);
    return result == MPG123_OK || result == MPG123_DONE ? done : 0;
}

} // namespace ovento
