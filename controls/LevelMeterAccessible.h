#pragma once

#include <QAccessibleWidget>

namespace ovento {

class CKCBusyProgressCtrl;

// What a screen reader learns of a level meter: its name (the widget's accessible name), the
// role of a progress bar and its level as a value within the meter's range. Read-only.
class LevelMeterAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit LevelMeterAccessible(CKCBusyProgressCtrl* meter);

    // For QAccessible::installFactory: an interface for level meters, null for anything else.
    static QAccessibleInterface* Create(const QString& className, QObject* object);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text type) const override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    CKCBusyProgressCtrl* Meter() const;
};

} // namespace ovento
