#pragma once

#include <QString>

class QWidget;

namespace ovento {

// Opens a local file or folder with the program the desktop has for it. When no program could
// be started (none is installed), a message box over the owner says what could not be opened
// (`what`, e.g. "the help page") and where it is, so the user can open it by hand.
void OpenWithDesktop(QWidget* owner, const QString& path, const QString& what);

// The text of that box.
QString CannotOpenText(const QString& path, const QString& what);

} // namespace ovento
