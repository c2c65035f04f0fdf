/*
 * Tells whether there is a tray by asking the session bus whether the status-notifier watcher name
 * is owned, falling back to the X11 tray check. It emits changed whenever that name's owner
 * changes.
 */
#include "TrayPresence.h"

#include "WindowManager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>

namespace ovento {
namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

} // namespace

TrayPresence::TrayPresence(QObject* parent)
    : QObject(parent),
      m_watcher(new QDBusServiceWatcher(kWatcherService, QDBusConnection::sessionBus(),
                                        QDBusServiceWatcher::WatchForOwnerChange, this))
{
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &TrayPresence::changed);
}

bool TrayPresence::Available() const
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const bool watcher = bus.isConnected() && bus.interface() &&
                         bus.interface()->isServiceRegistered(kWatcherService).value();
    // Even without a bus connection, an X11 tray still counts.
    return watcher || HasSystemTrayOfX11();
}

} // namespace ovento
