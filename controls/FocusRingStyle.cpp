/*
 * Adds the focus ring to push buttons drawn through this proxy style; RingPushButtons gives one
 * new instance, owned by the widget, to every push button below it.
 */
#include "FocusRingStyle.h"

#include "FocusRing.h"

#include <QPushButton>
#include <QStyleOption>

namespace ovento {

FocusRingStyle::FocusRingStyle(QObject* parent)
{
    setParent(parent);
}

void FocusRingStyle::RingPushButtons(QWidget* widget)
{
    auto* style = new FocusRingStyle(widget);
    for (QPushButton* button : widget->findChildren<QPushButton*>())
        button->setStyle(style);
}

void FocusRingStyle::drawControl(ControlElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const
{
    // The base style draws first, so the ring lies on top of the button.
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element == CE_PushButton && (option->state & State_HasFocus))
        DrawFocusRing(*painter, option->rect);
}

} // namespace ovento
