#include "MessageBox.h"

#include "platform/ModalLoops.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <cstdio>
#include <mutex>

namespace ovento {
namespace {

std::mutex g_handlerLock;
MessageBoxHandler g_handler;

QMessageBox::Icon ToQtIcon(MessageBoxIcon icon)
{
    switch (icon) {
    case MessageBoxIcon::Information:
        return QMessageBox::Information;
    case MessageBoxIcon::Error:
        return QMessageBox::Critical;
    case MessageBoxIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// The handler runs without the lock held: it may end the program, or ask for another box.
bool PassedToHandler(const QString& text, const QString& caption)
{
    MessageBoxHandler handler;
    {
        std::lock_guard guard(g_handlerLock);
        handler = g_handler;
    }
    if (!handler)
        return false;
    handler(text, caption);
    return true;
}

void ShowOnGuiThread(QWidget* owner, const QString& text, const QString& caption,
                     MessageBoxIcon icon)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
        return;
    }
    if (ModalLoopsEnding())
        return;
    QMessageBox box(ToQtIcon(icon), caption, text, QMessageBox::Ok, owner);
    ExecGivingFocusBack(box);
}

// Widgets live on the GUI thread only; the caller never waits for the box, so it cannot block a
// GUI thread that is waiting for the caller.
void QueueOnGuiThread(QWidget* owner, const QString& text, const QString& caption,
                      MessageBoxIcon icon)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        ShowOnGuiThread(nullptr, text, caption, icon);
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [owner = QPointer<QWidget>(owner), hadOwner = owner != nullptr, text, caption, icon] {
            if (!hadOwner || owner)
                ShowOnGuiThread(owner, text, caption, icon);
        },
        Qt::QueuedConnection);
}

} // namespace

int ExecGivingFocusBack(QDialog& box)
{
    // The owner may go while the box is open: its nested loop goes on handling events.
    const QPointer<QWidget> owner = box.parentWidget() ? box.parentWidget()->window() : nullptr;
    const int result = box.exec();
    if (owner && owner->isVisible())
        owner->activateWindow();
    return result;
}

void SetMessageBoxHandler(MessageBoxHandler handler)
{
    std::lock_guard guard(g_handlerLock);
    g_handler = std::move(handler);
}

void MessageBox(QWidget* owner, const QString& text, const QString& caption, MessageBoxIcon icon)
{
    if (PassedToHandler(text, caption))
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        QueueOnGuiThread(owner, text, caption, icon);
    else
        ShowOnGuiThread(owner, text, caption, icon);
}

void PostMessageBox(QWidget* owner, const QString& text, const QString& caption,
                    MessageBoxIcon icon)
{
    if (!PassedToHandler(text, caption))
        QueueOnGuiThread(owner, text, caption, icon);
}

} // namespace ovento
