#pragma once

#include <QColor>
#include <QRect>
#include <QTabBar>
#include <optional>

class QPainter;

namespace ovento {

// A tab control that can paint its tabs, and the border around the page area below them, all by
// itself. The widget covers the tab row and the page area; the owner places its pages inside
// DisplayRect(). In drawing mode 2 every step of the painting is a virtual function that a look
// can replace; in the other modes the platform's tab bar paints. The selected tab's text is bold,
// and while the row has the keyboard focus (arrows then pick the tab) the selected tab carries a
// focus ring.
class CBaseTabCtrl : public QTabBar
{
    Q_OBJECT
public:
    // What one drawing step works on: the tab (-1 for the main border), whether it is the
    // selected one, where to paint and the rectangle to paint.
    struct ItemRecord
    {
        int itemId = -1;
        bool selected = false;
        QPainter* painter = nullptr;
        QRect rect;
    };

    explicit CBaseTabCtrl(QWidget* parent = nullptr);

    // An invalid colour means the system's button face.
    void SetBkgndColor(const QColor& colour);
    QColor GetBkgndColor() const;
    void SetDrawMode(int mode);
    int GetDrawMode() const { return m_nDrawMode; }

    // Gives every tab this size, as a fixed-width tab control does; an empty size lets each tab
    // fit its text.
    void SetItemSize(const QSize& size);

    // The rectangle of one tab. Tabs start 2 pixels in from the top (and the first one from the
    // left), so the selected tab has room to stand out.
    QRect GetItemRect(int index) const;
    // Where the pages go: below the tab row, inside the main border.
    QRect DisplayRect() const;

protected:
    virtual void DrawItem(const ItemRecord& item) const;
    virtual void DrawMainBorder(const ItemRecord& item) const;
    virtual void DrawItemBorder(const ItemRecord& item) const;
    virtual QColor GetTabColor(bool selected) const;
    virtual QColor GetTabTextColor(bool selected) const;

    // A raised frame: top and left light, bottom and right dark.
    static void PaintFrame(const ItemRecord& item, const QColor& light, const QColor& dark);
    // The selected tab: light left and top, dark right; the others: a dark line either side.
    static void PaintItemEdges(const ItemRecord& item, const QColor& light, const QColor& dark);

    void paintEvent(QPaintEvent* event) override;
    QSize tabSizeHint(int index) const override;

private:
    static constexpr int kMargin = 2;

    // Only the strips around the tabs: the page area belongs to the pages.
    void EraseBackground(QPainter& painter) const;
    void PaintAll(QPainter& painter) const;
    void PaintFocusMark(QPainter& painter) const;
    // The selected tab's text, bold; tabs are sized for it so that selecting one cuts nothing.
    QFont SelectedFont() const;
    QRect TabUnion() const;
    int TabRowBottom() const;
    int DefaultTabHeight() const;

    std::optional<QColor> m_crBack;
    int m_nDrawMode = 0;
    QSize m_itemSize;
};

} // namespace ovento
