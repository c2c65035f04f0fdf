#pragma once

#include <QProxyStyle>

namespace ovento {

// The widget style, except that a push button with the keyboard focus also carries the
// program's focus ring. The common styles mark the default button the way they mark the focused
// one, so in a dialog the focused default button (Apply) looked like an unfocused one.
class FocusRingStyle : public QProxyStyle
{
    Q_OBJECT
public:
    explicit FocusRingStyle(QObject* parent);

    // Gives every push button below the widget this style, owned by the widget.
    static void RingPushButtons(QWidget* widget);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};

} // namespace ovento
