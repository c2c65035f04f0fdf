/*
 * Reveals a path in the desktop's file manager through the D-Bus FileManager1 interface. If there
 * is no session bus or the call ends in an error, it falls back to OpenWithDesktop.
 * ShowInFileManager asks for the item to be shown, and its fallback opens the item's folder.
 * OpenFolderInFileManager asks for the folder itself. The call is asynchronous, so the fallback
 * may run later, when the owner widget may be gone.
 */
#include "FileManager.h"

#include "platform/DesktopOpen.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>

namespace ovento {
namespace {

// Asks the desktop's file manager (method ShowItems or ShowFolders) about the path; when no
// file manager answers, `otherwise` runs instead.
void AskFileManager(const QString& method, const QString& path, std::function<void()> otherwise)
{
    // Without a session bus the fallback runs at once, before this returns.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        otherwise();
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                       QStringLiteral("org.freedesktop.FileManager1"), method);
    // A URI proper: spaces, "%" and non-ASCII characters percent-encoded (UTF-8).
    const QUrl uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    // The arguments are a list of URIs and an empty startup id.
    call << QStringList{uri.toString(QUrl::FullyEncoded)} << QString();
    // The watcher is its own connection context and deletes itself with deleteLater once the reply
    // arrives.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [otherwise = std::move(otherwise)](QDBusPendingCallWatcher* finished) {
                         if (finished->isError())
                             otherwise();
                         finished->deleteLater();
                     });
}

} // namespace

void ShowInFileManager(const QString& path, QWidget* owner)
{
    // QPointer turns into null if the owner is destroyed before the reply, so the fallback never
    // uses a dangling widget.
    AskFileManager(QStringLiteral("ShowItems"), path, [path, owner = QPointer<QWidget>(owner)] {
        OpenWithDesktop(owner, QFileInfo(path).absolutePath(),
                        QStringLiteral("the folder of the recording"));
    });
}

void OpenFolderInFileManager(const QString& folder, QWidget* owner)
{
    AskFileManager(QStringLiteral("ShowFolders"), folder,
                   [folder, owner = QPointer<QWidget>(owner)] {
                       OpenWithDesktop(owner, folder, QStringLiteral("the recording folder"));
                   });
}

} // namespace ovento
