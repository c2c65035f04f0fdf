#pragma once

#include <QObject>

class QDBusServiceWatcher;

namespace ovento {

// Whether the desktop has a tray for the program's icon, followed as trays come and go: a
// status-notifier watcher on the session bus (a panel that starts after the program, or that
// restarts, or a desktop extension loaded late), or on X11 a system tray of the older kind.
class TrayPresence : public QObject
{
    Q_OBJECT
public:
    explicit TrayPresence(QObject* parent = nullptr);

    bool Available() const;

signals:
    // The status-notifier watcher came or went; Available() tells what there is now.
    void changed();

private:
    QDBusServiceWatcher* m_watcher;
};

} // namespace ovento
