// Other programs' broadcasts, each from a new object path, against a running Skype client:
// what they leave behind in the client's process. Run on a private bus:
//   dbus-run-session -- build/bench/skype/bus_flood_bench [--signals N]
#include "platform/BusWindow.h"
#include "skype/CSkypeClient.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QStringList>
#include <cstdio>

using namespace ovento;

namespace {

const QString kInterface = QStringLiteral("org.ovento.Window1");

long ResidentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// A Send that the client ignores; its answer comes once everything sent before is handled.
void WaitUntilHandled(const QDBusConnection& flood, const QString& clientWnd)
{
    const qsizetype slash = clientWnd.indexOf(u'/');
    QDBusMessage call = QDBusMessage::createMethodCall(clientWnd.left(slash), clientWnd.mid(slash),
                                                       kInterface, QStringLiteral("Send"));
    call << QStringLiteral("WM_COPYDATA") << flood.baseService() + QStringLiteral("/Marker")
         << qlonglong(0) << QByteArray("x", 2);
    const QDBusPendingCall pending = flood.asyncCall(call);
    while (!pending.isFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

void Broadcast(const QDBusConnection& flood, int n, const QString& message, qlonglong lparam)
{
    const QString path = QStringLiteral("/Flood%1").arg(n);
    QDBusMessage signal = QDBusMessage::createSignal(path, kInterface, QStringLiteral("Broadcast"));
    signal << message << flood.baseService() + path << lparam;
    flood.send(signal);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--signals"));
    const int total = at >= 0 ? args.value(at + 1).toInt() : 200000;
    constexpr int kBatch = 2000;

    CSkypeClient* client = CSkypeClient::GetInstance(nullptr);
    const QString clientWnd = BusHandleText(client->GetWindowHandle());
    if (clientWnd.isEmpty()) {
        std::fprintf(stderr, "no session bus\n");
        return 1;
    }
    QDBusConnection flood =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("flood"));
    WaitUntilHandled(flood, clientWnd);
    const std::size_t handlesBefore = BusHandleCount();
    const long residentBefore = ResidentKilobytes();

    for (int sent = 0; sent < total; sent += kBatch) {
        for (int n = sent; n < std::min(total, sent + kBatch); ++n)
            Broadcast(flood, n,
                      n % 2 ? QStringLiteral("SkypeControlAPIDiscover")
                            : QStringLiteral("SkypeControlAPIAttach"),
                      2);
        WaitUntilHandled(flood, clientWnd);
    }

    const long grown = ResidentKilobytes() - residentBefore;
    std::printf("ignored broadcasts from new paths: %d\n", total);
    // The client, not attached here, takes the first refusal for the answer to its Discover
    // and keeps that one window; every later broadcast leaves nothing.
    std::printf("window handles held: %zu before, %zu after\n", handlesBefore, BusHandleCount());
    std::printf("resident memory grew %.1f MB (target < 10 MB)\n", double(grown) / 1024.0);
    CSkypeClient::DestroyInstance();
    return 0;
}
