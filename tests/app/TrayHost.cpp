/*
 * Serves a status-notifier watcher on a private session-bus connection, and calls tray items over
 * the shared session bus. The constructor exports the Watcher, moves it to a thread of its own and
 * then claims the watcher's bus name. Registrations arrive on the watcher thread while the test
 * reads Items on its own thread, so the list is guarded by a mutex.
 */
#include "TrayHost.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace ovento::test {
namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");

void CallItem(const QString& item, const QString& method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(item, kItemPath, kItemInterface, method);
    // The two ints are the click position that the item's Activate and ContextMenu calls take.
    call << 10 << 10;
    // The call is sent without waiting for a reply.
    QDBusConnection::sessionBus().send(call);
}

} // namespace

QStringList TrayHost::Watcher::RegisteredStatusNotifierItems() const
{
    QMutexLocker locker(&m_lock);
    return m_items;
}

void TrayHost::Watcher::RegisterStatusNotifierItem(const QString& service)
{
    QMutexLocker locker(&m_lock);
    m_items.append(service);
}

TrayHost::TrayHost()
    : m_watcher(std::make_unique<Watcher>()),
      m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                 QStringLiteral("ovento-test-tray-host")))
{
    m_running = m_connection.registerObject(QStringLiteral("/StatusNotifierWatcher"),
                                            m_watcher.get(), QDBusConnection::ExportAllContents);
    m_watcher->moveToThread(&m_thread);
    m_thread.start();
    // The name is claimed only once the watcher thread is running. m_running is true only when
    // both the export and the name claim succeeded.
    m_running = m_running && m_connection.registerService(kWatcherService);
}

TrayHost::~TrayHost()
{
    // The name and the object are removed before the connection closes, and the thread is stopped
    // last.
    m_connection.unregisterService(kWatcherService);
    m_connection.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    QDBusConnection::disconnectFromBus(m_connection.name());
    m_thread.quit();
    m_thread.wait();
}

QStringList TrayHost::Items() const
{
    return m_watcher->RegisteredStatusNotifierItems();
}

bool TrayHost::IsOnBus(const QString& item)
{
    // Asks the shared session bus whether the item's name is currently owned.
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(item);
}

void TrayHost::Activate(const QString& item)
{
    CallItem(item, QStringLiteral("Activate"));
}

void TrayHost::ContextMenu(const QString& item)
{
    CallItem(item, QStringLiteral("ContextMenu"));
}

} // namespace ovento::test
