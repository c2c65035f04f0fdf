#pragma once

#include <QString>

namespace ovento {

// Shows the file selected in the desktop's file manager (org.freedesktop.FileManager1 on the
// session bus). When no file manager answers, the folder that holds the file is opened
// instead. Returns at once; the answer is awaited in the event loop.
void ShowInFileManager(const QString& path);

} // namespace ovento
