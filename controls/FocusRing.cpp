#include "FocusRing.h"

#include <QPainter>

namespace ovento {

void DrawFocusRing(QPainter& painter, const QRect& area)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    QPen pen{QColor(kFocusRingColour)};
    pen.setWidth(kFocusRingWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    // A wide pen straddles its path: half a pen in from the edge keeps the ring inside.
    const qreal inset = kFocusRingWidth / 2.0;
    painter.drawRect(QRectF(area).adjusted(inset, inset, -inset, -inset));
    painter.restore();
}

} // namespace ovento
