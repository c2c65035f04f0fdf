#pragma once

#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace ovento {

enum class MessageBoxIcon
{
    None,
    Information,
    Error
};

// An OK message box. Without a widget application (the tools, some tests) the text goes to
// standard error instead. While the program is ending (see ModalLoops.h) the box is not shown.
void MessageBox(QWidget* owner, const QString& text, const QString& caption,
                MessageBoxIcon icon = MessageBoxIcon::None);

// The same box, shown once the event being handled is done. A box runs a nested event loop in
// which window messages keep arriving: a caller that holds a lock, or is half-way through a
// change of state, uses this so nothing can reach it again before it has finished.
void PostMessageBox(QWidget* owner, const QString& text, const QString& caption,
                    MessageBoxIcon icon = MessageBoxIcon::None);

// Runs the box (or any dialog) modally, then gives the focus back to its owner's window: once
// the box closes, the window manager may activate any window of the program, such as the main
// window under the history window that asked. The box's result.
int ExecGivingFocusBack(QDialog& box);

// Lets a test see every message box, at the moment it is asked for, instead of showing it; an
// empty function restores the real boxes.
using MessageBoxHandler = std::function<void(const QString& text, const QString& caption)>;
void SetMessageBoxHandler(MessageBoxHandler handler);

} // namespace ovento
