/*
 * Sets up a horizontal slider over a time in milliseconds, with steps of five and thirty seconds,
 * and registers its accessibility factory once for every instance. Key and page actions emit
 * positionChosen, and so does ChoosePosition, which the screen reader interface uses; a drag of
 * the handle does not.
 */
#include "TimeSlider.h"

#include "TimeSliderAccessible.h"

#include <QAccessible>

namespace ovento {
namespace {

QString Clock(qint64 ms)
{
    const qint64 seconds = ms / 1000;
    // 3,905,000 ms is 3905 s, which gives "1:05:05", the minutes padded to two digits; 65,000 ms
    // gives "1:05".
    const QString minutesAndSeconds =
        QStringLiteral("%1:%2")
            .arg(seconds / 60 % 60, seconds >= 3600 ? 2 : 1, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return seconds >= 3600 ? QString::number(seconds / 3600) + QLatin1Char(':') + minutesAndSeconds
                           : minutesAndSeconds;
}

} // namespace

TimeSlider::TimeSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    setSingleStep(kArrowStep);
    setPageStep(kPageStep);
    static const bool accessible =
        (QAccessible::installFactory(&TimeSliderAccessible::Create), true);
    Q_UNUSED(accessible);
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
        // SliderMove comes from dragging, and other actions taken while the handle is held are
        // left to the drag.
        if (action != SliderMove && !isSliderDown())
            emit positionChosen();
    });
}

QString TimeSlider::Spoken(qint64 positionMs, qint64 lengthMs)
{
    return Clock(positionMs) + QStringLiteral(" of ") + Clock(lengthMs);
}

void TimeSlider::ChoosePosition(int positionMs)
{
    setValue(positionMs);
    emit positionChosen();
}

} // namespace ovento
