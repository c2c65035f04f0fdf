/*
 * Serves canned HTTP replies on localhost and records each request's path and user agent. Answer
 * sets the status and body. AnswerCutShort also claims a different Content-Length, and
 * AnswerSlowly sends the body one byte per interval. While m_bHold is set, requests are recorded
 * and their sockets kept unanswered.
 */
#include "LocalHttpServer.h"

#include <QTimer>

namespace ovento::test {

LocalHttpServer::LocalHttpServer()
{
    // No port is given, so a free one is picked; BaseAddress reads it back.
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, &LocalHttpServer::OnConnection);
}

QUrl LocalHttpServer::BaseAddress() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()));
}

// Resets every mode, so each Answer variant starts from a plain, immediate reply.
void LocalHttpServer::Answer(int status, const QByteArray& body)
{
    m_status = status;
    m_body = body;
    m_bHold = false;
    m_claimedLength = -1;
    m_trickle = std::chrono::milliseconds(0);
}

void LocalHttpServer::AnswerCutShort(int status, const QByteArray& body, qsizetype claimedLength)
{
    Answer(status, body);
    m_claimedLength = claimedLength;
}

void LocalHttpServer::AnswerSlowly(int status, const QByteArray& body,
                                   std::chrono::milliseconds interval)
{
    Answer(status, body);
    m_trickle = interval;
}

// Only the last held socket is checked. It counts as dropped once it has been deleted (the
// QPointer is null) or is no longer connected.
bool LocalHttpServer::HeldRequestDropped() const
{
    if (m_held.isEmpty())
        return false;
    const QPointer<QTcpSocket>& last = m_held.back();
    return !last || last->state() != QAbstractSocket::ConnectedState;
}

void LocalHttpServer::OnConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnData(socket); });
        // deleteLater on disconnect is what nulls the QPointers in m_held.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void LocalHttpServer::OnData(QTcpSocket* socket)
{
    // Bytes pile up in a socket property across readyRead signals until the blank line ending the
    // headers arrives.
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    const qsizetype end = request.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    Request seen;
    const QList<QByteArray> lines = request.left(end).split('\n');
    // The path is the request line's second word: "GET /x HTTP/1.1" gives "/x".
    seen.path = lines.value(0).split(' ').value(1);
    for (const QByteArray& line : lines)
        if (line.toLower().startsWith("user-agent:"))
            seen.userAgent = line.mid(11).trimmed();
    m_requests.append(seen);
    if (m_bHold) {
        m_held.append(socket);
        return;
    }
    Reply(socket);
}

void LocalHttpServer::Reply(QTcpSocket* socket)
{
    // With a 10-byte body and claimedLength 20, the header says 20 and the connection closes after
    // 10 bytes.
    const qsizetype length = m_claimedLength < 0 ? m_body.size() : m_claimedLength;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(m_status) + " Status\r\n";
    head += "Content-Type: text/plain\r\nConnection: close\r\n";
    head += "Content-Length: " + QByteArray::number(length) + "\r\n\r\n";
    if (m_trickle.count() > 0) {
        socket->write(head);
        Trickle(socket, m_body);
        return;
    }
    socket->write(head + m_body);
    socket->disconnectFromHost();
}

// Each timer sends the first byte and recurses on the rest; the socket is the timer's context, so
// a deleted socket stops the chain. A 3-byte body at 100 ms ends about 300 ms in, and an empty
// body disconnects at once.
void LocalHttpServer::Trickle(QTcpSocket* socket, QByteArray rest)
{
    if (rest.isEmpty()) {
        socket->disconnectFromHost();
        return;
    }
    QTimer::singleShot(m_trickle, socket, [this, socket, rest] {
        socket->write(rest.left(1));
        Trickle(socket, rest.mid(1));
    });
}

} // namespace ovento::test
