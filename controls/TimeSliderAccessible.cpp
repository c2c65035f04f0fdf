/*
 * Exposes a TimeSlider to screen readers as a slider with a value interface. The value is read in
 * milliseconds from the slider's range and single step, and spoken as "m:ss of m:ss" through
 * TimeSlider::Spoken. A value a reader sets goes through ChoosePosition, so listeners get
 * positionChosen just as they do for a key press.
 */
#include "TimeSliderAccessible.h"

#include "TimeSlider.h"

namespace ovento {

TimeSliderAccessible::TimeSliderAccessible(TimeSlider* slider)
    : QAccessibleWidget(slider, QAccessible::Slider)
{}

QAccessibleInterface* TimeSliderAccessible::Create(const QString&, QObject* object)
{
    auto* slider = qobject_cast<TimeSlider*>(object);
    return slider ? new TimeSliderAccessible(slider) : nullptr;
}

TimeSlider* TimeSliderAccessible::Slider() const
{
    return static_cast<TimeSlider*>(widget());
}

void* TimeSliderAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // Handing out the value interface lets readers move the slider and read its range.
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString TimeSliderAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Value)
        return Slider()->Spoken();
    return QAccessibleWidget::text(type);
}

QVariant TimeSliderAccessible::currentValue() const
{
    return Slider()->value();
}

void TimeSliderAccessible::setCurrentValue(const QVariant& value)
{
    // A variant that does not convert to an int gives 0, the start of the slider.
    Slider()->ChoosePosition(value.toInt());
}

QVariant TimeSliderAccessible::maximumValue() const
{
    return Slider()->maximum();
}

QVariant TimeSliderAccessible::minimumValue() const
{
    return Slider()->minimum();
}

QVariant TimeSliderAccessible::minimumStepSize() const
{
    return Slider()->singleStep();
}

} // namespace ovento
