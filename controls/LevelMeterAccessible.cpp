/*
 * Gives level meters the accessible role of a progress bar, and gives value and description the
 * meter's position as a whole percentage of its range, computed by LevelText.
 */
#include "LevelMeterAccessible.h"

#include "CKCBusyProgressCtrl.h"

#include <algorithm>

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

QString LevelMeterAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Value || type == QAccessible::Description)
        return LevelText(Meter()->GetPos(), Meter()->Lower(), Meter()->Upper());
    return QAccessibleWidget::text(type);
}

QString LevelMeterAccessible::LevelText(int position, int lower, int upper)
{
    // Integer division truncates, and the result is clamped to 0 to 100: position 40 in 0 to 100
    // gives 40%, position 150 gives 100%, and an empty range gives 0%.
    const int percent =
        upper > lower ? std::clamp((position - lower) * 100 / (upper - lower), 0, 100) : 0;
    return QString::number(percent) + QLatin1Char('%');
}

} // namespace ovento
