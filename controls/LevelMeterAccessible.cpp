#include "LevelMeterAccessible.h"

#include "CKCBusyProgressCtrl.h"

namespace ovento {

LevelMeterAccessible::LevelMeterAccessible(CKCBusyProgressCtrl* meter)
    : QAccessibleWidget(meter, QAccessible::ProgressBar)
{}

QAccessibleInterface* LevelMeterAccessible::Create(const QString&, QObject* object)
{
    auto* meter = qobject_cast<CKCBusyProgressCtrl*>(object);
    return meter ? new LevelMeterAccessible(meter) : nullptr;
}

CKCBusyProgressCtrl* LevelMeterAccessible::Meter() const
{
    return static_cast<CKCBusyProgressCtrl*>(widget());
}

void* LevelMeterAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString LevelMeterAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Value)
        return QString::number(Meter()->GetPos());
    return QAccessibleWidget::text(type);
}

QVariant LevelMeterAccessible::currentValue() const
{
    return Meter()->GetPos();
}

QVariant LevelMeterAccessible::maximumValue() const
{
    return Meter()->Upper();
}

QVariant LevelMeterAccessible::minimumValue() const
{
    return Meter()->Lower();
}

QVariant LevelMeterAccessible::minimumStepSize() const
{
    return 1;
}

} // namespace ovento
