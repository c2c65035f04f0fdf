#pragma once

#include <QAccessibleWidget>

namespace ovento {

class CKCBusyProgressCtrl;

// What a screen reader learns of a level meter: its name (the widget's accessible name), the
// role of a progress bar (Qt 6.4 has no level-bar role) and its level, as a share of the range,
// for value and description. It offers no value interface: the desktop's reader bridge gives
// anything with one the actions Increase and Decrease, which a meter has not.
class LevelMeterAccessible : public QAccessibleWidget
{
public:
    explicit LevelMeterAccessible(CKCBusyProgressCtrl* meter);

    // For QAccessible::installFactory: an interface for level meters, null for anything else.
    static QAccessibleInterface* Create(const QString& className, QObject* object);

    QString text(QAccessible::Text type) const override;

    // "40%": the level within the meter's range.
    static QString LevelText(int position, int lower, int upper);

private:
    CKCBusyProgressCtrl* Meter() const;
};

} // namespace ovento
