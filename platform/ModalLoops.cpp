#include "ModalLoops.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>

namespace ovento {
namespace {

bool g_ending = false; // GUI thread only

// A dialog runs a loop of its own while it is shown modally (exec sets the modality), a menu
// while it pops up; the modeless windows of the program are left alone.
bool RunsModalLoop(QWidget* widget)
{
    if (!widget->isWindow())
        return false;
    if (qobject_cast<QMenu*>(widget))
        return true;
    return qobject_cast<QDialog*>(widget) && widget->isModal();
}

void EndLoopOf(QWidget* widget)
{
    if (auto* dialog = qobject_cast<QDialog*>(widget))
        dialog->reject();
    else
        widget->close();
}

// Closes a modal window that shows while the program is ending. Its loop starts only after the
// window has shown, so the close waits for the loop.
class LateLoopEnder : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (g_ending && event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (RunsModalLoop(widget))
                QMetaObject::invokeMethod(
                    widget, [widget] { EndLoopOf(widget); }, Qt::QueuedConnection);
        }
        return false;
    }
};

void WatchLateLoops()
{
    static QPointer<LateLoopEnder> ender;
    if (ender || !qApp)
        return;
    ender = new LateLoopEnder(qApp);
    qApp->installEventFilter(ender);
}

} // namespace

void EndModalLoops()
{
    g_ending = true;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    WatchLateLoops();
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && RunsModalLoop(widget))
            EndLoopOf(widget);
}

bool ModalLoopsEnding()
{
    return g_ending;
}

void AllowModalLoops()
{
    g_ending = false;
}

} // namespace ovento
