#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ovento {

// Delivers one side of a call to the audio server's port on 127.0.0.1 as 16-bit mono PCM,
// as a call program's own audio connection does. Samples wait in a bounded buffer until the
// owner sends them (a few times a second, so each send carries many pieces); it never blocks:
// what the port does not take waits, and the oldest samples give way when the buffer is full.
class CPcmSender
{
public:
    static constexpr std::size_t kDefaultMaxPending = 128000; // four seconds at 16 kHz

    explicit CPcmSender(std::uint16_t port, std::size_t maxPendingBytes = kDefaultMaxPending);
    ~CPcmSender();
    CPcmSender(const CPcmSender&) = delete;
    CPcmSender& operator=(const CPcmSender&) = delete;

    void Write(std::span<const std::int16_t> samples);
    // Sends what the port takes now; it is also sent when the sender ends.
    void Flush();
    // False once the connection failed or was closed by the other end.
    bool IsOpen() const { return m_fd >= 0; }

private:
    void Close();

    int m_fd = -1;
    std::size_t m_maxPending;
    std::vector<std::uint8_t> m_pending;
};

} // namespace ovento
