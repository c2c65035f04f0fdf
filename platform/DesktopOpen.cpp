#include "DesktopOpen.h"

#include "platform/MessageBox.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

namespace ovento {

QString CannotOpenText(const QString& path, const QString& what)
{
    return QStringLiteral("Could not open %1: no program to open it is installed.\n\n"
                          "It is at:\n%2")
        .arg(what, QDir::toNativeSeparators(path));
}

void OpenWithDesktop(QWidget* owner, const QString& path, const QString& what)
{
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return;
    // Shown after the click that asked for it is handled, as an answer from the bus may be.
    PostMessageBox(owner, CannotOpenText(path, what), QStringLiteral("Ovento Recorder"),
                   MessageBoxIcon::Error);
}

} // namespace ovento
