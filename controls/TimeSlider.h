#pragma once

#include <QSlider>

namespace ovento {

// A horizontal slider over a length of time in milliseconds. The keys move it in steps a
// listener notices: the arrows five seconds, Page Up and Page Down thirty, Home and End to the
// ends. Screen readers read its position as a time of the whole ("1:05 of 3:20").
class TimeSlider : public QSlider
{
    Q_OBJECT
public:
    static constexpr int kArrowStep = 5000;
    static constexpr int kPageStep = 30000;

    explicit TimeSlider(QWidget* parent);

    // "m:ss of m:ss", hours in front once the length reaches one.
    static QString Spoken(qint64 positionMs, qint64 lengthMs);
    QString Spoken() const { return Spoken(value(), maximum()); }

    // Moves to the position as though the user had chosen it there.
    void ChoosePosition(int positionMs);

signals:
    // The user (or a screen reader) chose a position other than by dragging the handle.
    void positionChosen();
};

} // namespace ovento
