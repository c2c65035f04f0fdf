/*
 * Plays Skype's API window on a bus connection of its own: it exports Send for the client's calls
 * and listens for Broadcast signals from any sender. A Discover records the sender's handle and,
 * unless discoverAnswer is empty, queues an Attach back to it. Commands that arrive through Send
 * are logged, pings get a later PONG, and holdReplies parks the call until ReleaseHeld answers it.
 * The free functions SendRaw, BroadcastFrom and AnswerOf speak the same wire format with any
 * wparam the caller chooses.
 */
#include "FakeSkype.h"

#include "tests/support/EventLoop.h"

#include <QDBusPendingReply>
#include <QTimer>

namespace ovento::test {
namespace {
const QString kInterface = QStringLiteral("org.ovento.Window1");
const QString kPath = QStringLiteral("/FakeSkypeAPI");
const QString kAttach = QStringLiteral("SkypeControlAPIAttach");
const QString kDiscover = QStringLiteral("SkypeControlAPIDiscover");
const QString kCopyData = QStringLiteral("WM_COPYDATA");
} // namespace

FakeSkype::FakeSkype()
{
    // The counter gives each fake a distinct connection name, so Skype and intruders share the bus
    // and Connection() finds each by its name.
    static int s_nFakes = 0;
    m_connectionName = QStringLiteral("fake-skype-%1").arg(++s_nFakes);
    QDBusConnection connection =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
    connection.registerObject(kPath, this,
                              QDBusConnection::ExportScriptableSlots |
                                  QDBusConnection::ExportScriptableSignals);
    connection.connect(QString(), QString(), kInterface, QStringLiteral("Broadcast"), this,
                       SLOT(OnBroadcast(QString, QString, qlonglong, QDBusMessage)));
}

FakeSkype::~FakeSkype()
{
    Quit();
}

void FakeSkype::Quit()
{
    // Held calls get their answer before the connection closes, so a sender waiting on one is not
    // left blocked.
    ReleaseHeld();
    Connection().unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(m_connectionName);
}

QDBusConnection FakeSkype::Connection() const
{
    return QDBusConnection(m_connectionName);
}

QString FakeSkype::Handle() const
{
    // The handle is the unique bus name followed by the object path, the "service/path" form that
    // SendRaw splits.
    return Connection().baseService() + kPath;
}

QStringList FakeSkype::CommandTexts() const
{
    QStringList texts;
    for (const Command& command : m_commands)
        texts << QString::fromUtf8(command.bytes.constData());
    return texts;
}

qlonglong FakeSkype::Send(const QString& message, const QString& wparam, qlonglong lparam,
                          const QByteArray& data, const QDBusMessage& call)
{
    // Any message other than WM_COPYDATA is answered 0 and not logged.
    if (message != kCopyData)
        return 0;
    m_commands.push_back({data, wparam, lparam, std::chrono::steady_clock::now()});
    // Only the exact 5 bytes "ping" plus NUL count; the PONG is sent from the event loop after
    // this call has returned.
    if (answerPings && data == QByteArray("ping", 5))
        QTimer::singleShot(0, this, [this, wparam] {
            SendRaw(Connection(), wparam, kCopyData, Handle(), 0, QByteArray("PONG", 5));
        });
    if (holdReplies) {
        // With a delayed reply, QtDBus drops the value returned here, and the caller waits until
        // ReleaseHeld replies.
        call.setDelayedReply(true);
        m_held.push_back(call);
    }
    return commandResult;
}

void FakeSkype::OnBroadcast(const QString& message, const QString& wparam, qlonglong,
                            const QDBusMessage&)
{
    if (message != kDiscover)
        return;
    ++m_nDiscovers;
    m_clientHandle = wparam;
    if (discoverAnswer)
        QTimer::singleShot(0, this, [this, status = *discoverAnswer] { SendAttach(status); });
}

void FakeSkype::SendAttach(qlonglong status)
{
    SendRaw(Connection(), m_clientHandle, kAttach, Handle(), status, QByteArray());
}

QDBusPendingCall FakeSkype::SendCopyData(const QByteArray& bytes)
{
    return SendRaw(Connection(), m_clientHandle, kCopyData, Handle(), 0, bytes);
}

void FakeSkype::AnnounceApi()
{
    BroadcastAttach(0x8001);
}

void FakeSkype::BroadcastAttach(qlonglong status)
{
    emit Broadcast(kAttach, Handle(), status);
}

void FakeSkype::ReleaseHeld()
{
    for (const QDBusMessage& call : m_held)
        Connection().send(call.createReply(commandResult));
    m_held.clear();
}

QDBusPendingCall SendRaw(const QDBusConnection& connection, const QString& target,
                         const QString& message, const QString& wparam, qlonglong lparam,
                         const QByteArray& data)
{
    const qsizetype slash = target.indexOf(u'/');
    // The part before the first slash is the service and the rest, slash included, the object
    // path.
    QDBusMessage call = QDBusMessage::createMethodCall(target.left(slash), target.mid(slash),
                                                       kInterface, QStringLiteral("Send"));
    call << message << wparam << lparam << data;
    return connection.asyncCall(call);
}

void BroadcastFrom(const QDBusConnection& connection, const QString& path, const QString& message,
                   qlonglong lparam)
{
    QDBusMessage signal = QDBusMessage::createSignal(path, kInterface, QStringLiteral("Broadcast"));
    // The wparam is this connection's own unique name plus path, so the window the signal claims
    // is the one that sent it.
    signal << message << connection.baseService() + path << lparam;
    connection.send(signal);
}

qlonglong AnswerOf(const QDBusPendingCall& call)
{
    // -1 stands for both no answer within WaitUntil's wait and an error reply.
    if (!WaitUntil([&] { return call.isFinished(); }))
        return -1;
    QDBusPendingReply<qlonglong> reply = call;
    return reply.isValid() ? reply.value() : -1;
}

} // namespace ovento::test
