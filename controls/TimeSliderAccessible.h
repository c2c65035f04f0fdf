#pragma once

#include <QAccessibleWidget>

namespace ovento {

class TimeSlider;

// What a screen reader learns of a time slider: a slider whose value it reads as a time of the
// whole, and which it moves by the slider's own arrow step, as the keys do.
class TimeSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit TimeSliderAccessible(TimeSlider* slider);

    // For QAccessible::installFactory: an interface for time sliders, null for anything else.
    static QAccessibleInterface* Create(const QString& className, QObject* object);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text type) const override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    TimeSlider* Slider() const;
};

} // namespace ovento
