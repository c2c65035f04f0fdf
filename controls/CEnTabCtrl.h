#pragma once

#include "controls/CBaseTabCtrl.h"

#include <cstdint>

namespace ovento {

// The program's tab look: flat tabs in the background colour with light and dark edges derived
// from it; every tab's text in the window text colour, so no tab looks disabled. The look is
// chosen by option bits shared by every tab control of the process.
class CEnTabCtrl : public CBaseTabCtrl
{
    Q_OBJECT
public:
    enum : std::uint32_t
    {
        ETC_FLAT = 1 // edges derived from the background colour
    };

    explicit CEnTabCtrl(QWidget* parent = nullptr);

    // Affects every tab control; repaint the visible ones after a change.
    static void EnableCustomLook(std::uint32_t bits) { s_dwCustomLook = bits; }
    static std::uint32_t CustomLook() { return s_dwCustomLook; }

    // Each channel times f (0..1), truncated.
    static QColor Darker(const QColor& colour, double f);
    // Each channel times f (at least 1), truncated and limited to 255.
    static QColor Lighter(const QColor& colour, double f);

protected:
    void DrawMainBorder(const ItemRecord& item) const override;
    void DrawItemBorder(const ItemRecord& item) const override;

private:
    static bool IsFlat() { return (s_dwCustomLook & ETC_FLAT) != 0; }
    QColor LightEdge() const { return Lighter(GetTabColor(false), 1.5); }
    QColor DarkEdge() const { return Darker(GetTabColor(false), 0.75); }

    static inline std::uint32_t s_dwCustomLook = 0;
};

} // namespace ovento
