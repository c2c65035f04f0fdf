#pragma once

#include <QColor>
#include <QRect>

class QPainter;

namespace ovento {

// The mark every focusable skinned control shows while it has the keyboard focus: a ring in the
// skin's blue, two pixels wide in the window's units (so four device pixels on a doubled screen),
// drawn just inside the given rectangle.
inline constexpr QRgb kFocusRingColour = qRgb(51, 150, 253);
inline constexpr int kFocusRingWidth = 2;

void DrawFocusRing(QPainter& painter, const QRect& area);

} // namespace ovento
