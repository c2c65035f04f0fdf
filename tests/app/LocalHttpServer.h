#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <chrono>

namespace ovento::test {

// A small HTTP server on 127.0.0.1 for the tests of what the program fetches: it answers every
// request with one status and body, or holds the answer back, and remembers each request.
class LocalHttpServer : public QObject
{
    Q_OBJECT
public:
    LocalHttpServer();

    // http://127.0.0.1:<port>/
    QUrl BaseAddress() const;

    void Answer(int status, const QByteArray& body);
    // The head claims `claimedLength` bytes, the body sent is shorter, then the connection ends.
    void AnswerCutShort(int status, const QByteArray& body, qsizetype claimedLength);
    // The body, one byte every `interval`, so the connection is never silent for long.
    void AnswerSlowly(int status, const QByteArray& body, std::chrono::milliseconds interval);
    // Requests are taken but not answered until the client gives up.
    void HoldAnswers() { m_bHold = true; }

    struct Request
    {
        QByteArray path;
        QByteArray userAgent;
    };
    const QList<Request>& Requests() const { return m_requests; }
    // The latest held request's connection was closed by the client.
    bool HeldRequestDropped() const;

private:
    void OnConnection();
    void OnData(QTcpSocket* socket);
    void Reply(QTcpSocket* socket);
    void Trickle(QTcpSocket* socket, QByteArray rest);

    QTcpServer m_server;
    int m_status = 200;
    QByteArray m_body;
    qsizetype m_claimedLength = -1; // -1: the body's own length
    std::chrono::milliseconds m_trickle{0};
    bool m_bHold = false;
    QList<Request> m_requests;
    QList<QPointer<QTcpSocket>> m_held;
};

} // namespace ovento::test
