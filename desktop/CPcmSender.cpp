/*
 * Sends PCM over a nonblocking TCP connection to a loopback port. The constructor only starts
 * connecting, and Write only appends the samples' bytes to m_pending, dropping the oldest bytes
 * beyond the limit. Flush sends what the socket takes at that moment. Any failure calls Close,
 * which drops the pending bytes; the sender never reconnects.
 */
#include "CPcmSender.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ovento {

CPcmSender::CPcmSender(std::uint16_t port, std::size_t maxPendingBytes)
    : m_maxPending(maxPendingBytes)
{
    // With SOCK_NONBLOCK, connect usually returns EINPROGRESS and completes later; Flush meets
    // ENOTCONN until it does.
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
        errno != EINPROGRESS)
        Close();
}

CPcmSender::~CPcmSender()
{
    // Only what the socket takes right now is sent; Close then discards the rest.
    Flush();
    Close();
}

void CPcmSender::Write(std::span<const std::int16_t> samples)
{
    if (!IsOpen())
        return;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples.data());
    m_pending.insert(m_pending.end(), bytes, bytes + samples.size_bytes());
    if (m_pending.size() > m_maxPending) {
        // Whole samples only, so the stream keeps its byte order.
        const std::size_t excess = (m_pending.size() - m_maxPending + 1) & ~std::size_t(1);
        m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(excess));
    }
}

void CPcmSender::Flush()
{
    while (IsOpen() && !m_pending.empty()) {
        const ssize_t sent =
            ::send(m_fd, m_pending.data(), m_pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            // A partial send removes only the bytes that were sent, and the loop tries again.
            m_pending.erase(m_pending.begin(), m_pending.begin() + sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        // Still connecting, or the port takes no more for now.
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOTCONN))
            return;
        // Any other result, a zero-byte send included, ends the connection for good.
        Close();
    }
}

void CPcmSender::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_pending.clear();
}

} // namespace ovento
