#include "LocalHttpServer.h"

namespace ovento::test {

LocalHttpServer::LocalHttpServer()
{
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, &LocalHttpServer::OnConnection);
}

QUrl LocalHttpServer::BaseAddress() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()));
}

void LocalHttpServer::Answer(int status, const QByteArray& body)
{
    m_status = status;
    m_body = body;
    m_bHold = false;
}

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
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void LocalHttpServer::OnData(QTcpSocket* socket)
{
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    const qsizetype end = request.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    Request seen;
    const QList<QByteArray> lines = request.left(end).split('\n');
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

void LocalHttpServer::Reply(QTcpSocket* socket) const
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(m_status) + " Status\r\n";
    head += "Content-Type: text/plain\r\nConnection: close\r\n";
    head += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n\r\n";
    socket->write(head + m_body);
    socket->disconnectFromHost();
}

} // namespace ovento::test
