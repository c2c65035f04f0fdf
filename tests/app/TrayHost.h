#pragma once

#include <QDBusConnection>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <memory>

namespace ovento::test {

// The desktop's tray as the session bus knows it: a status-notifier watcher with a host. A
// program that finds it shows its tray icon as an item on the bus, which the host (here: the
// test) clicks through the item's Activate and ContextMenu calls. The watcher answers on a
// thread and a connection of its own, since the program asks it with blocking calls.
class TrayHost
{
public:
    TrayHost();
    ~TrayHost();
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;

    bool IsRunning() const { return m_running; }
    // Every item registered so far, in order, by its bus name.
    QStringList Items() const;
    static bool IsOnBus(const QString& item);
    // The host's left click, and its right click, on an item.
    static void Activate(const QString& item);
    static void ContextMenu(const QString& item);

    class Watcher;

private:
    QThread m_thread;
    std::unique_ptr<Watcher> m_watcher;
    QDBusConnection m_connection;
    bool m_running = false;
};

class TrayHost::Watcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)
public:
    bool IsStatusNotifierHostRegistered() const { return true; }
    int ProtocolVersion() const { return 0; }
    QStringList RegisteredStatusNotifierItems() const;

public slots:
    void RegisterStatusNotifierItem(const QString& service);
    void RegisterStatusNotifierHost(const QString&) {}

private:
    mutable QMutex m_lock;
    QStringList m_items;
};

} // namespace ovento::test
