#pragma once

#include <QString>

class QWidget;

namespace ovento {

// Shows the file selected in the desktop's file manager (org.freedesktop.FileManager1 on the
// session bus). When no file manager answers, the folder that holds the file is opened
// instead, and when nothing can open that either, a box over the owner says where the file
// is. Returns at once; the answer is awaited in the event loop.
void ShowInFileManager(const QString& path, QWidget* owner = nullptr);
// Opens the folder itself the same way: the file manager first, the folder's default program
// after, a box when neither is there.
void OpenFolderInFileManager(const QString& folder, QWidget* owner = nullptr);

} // namespace ovento
