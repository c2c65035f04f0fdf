/*
 * Gives the flat look its edge colours by scaling the tab colour's channels, and otherwise leaves
 * the edges to the base control's palette colours.
 */
#include "CEnTabCtrl.h"

#include <algorithm>

namespace ovento {
namespace {

// Truncates and caps at 255: 200 times 1.5 gives 255, 100 gives 150.
int Scaled(int channel, double f)
{
    return std::min(255, static_cast<int>(channel * f));
}

QColor ScaledColour(const QColor& colour, double f)
{
    return QColor(Scaled(colour.red(), f), Scaled(colour.green(), f), Scaled(colour.blue(), f));
}

} // namespace

CEnTabCtrl::CEnTabCtrl(QWidget* parent) : CBaseTabCtrl(parent) {}

QColor CEnTabCtrl::Darker(const QColor& colour, double f)
{
    return ScaledColour(colour, std::clamp(f, 0.0, 1.0));
}

QColor CEnTabCtrl::Lighter(const QColor& colour, double f)
{
    return ScaledColour(colour, std::max(f, 1.0));
}

void CEnTabCtrl::DrawMainBorder(const ItemRecord& item) const
{
    // The flat bit is read at each paint, so a change shows on the next repaint.
    if (!IsFlat()) {
        CBaseTabCtrl::DrawMainBorder(item);
        return;
    }
    PaintFrame(item, LightEdge(), DarkEdge());
}

void CEnTabCtrl::DrawItemBorder(const ItemRecord& item) const
{
    if (!IsFlat()) {
        CBaseTabCtrl::DrawItemBorder(item);
        return;
    }
    PaintItemEdges(item, LightEdge(), DarkEdge());
}

} // namespace ovento
