#pragma once

#include <QProxyStyle>

namespace ovento {

// The widget style, except that a left click in a slider's groove takes the handle to the
// click (and drags it from there) instead of stepping a page towards it.
class ClickToPositionStyle : public QProxyStyle
{
    Q_OBJECT
public:
    explicit ClickToPositionStyle(QObject* parent);

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};

} // namespace ovento
