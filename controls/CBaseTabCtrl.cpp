/*
 * Paints a tab row and the bordered page area below it, and sizes tabs to suit. tabSizeHint pads
 * every tab with the top margin and the first tab with the left one; GetItemRect strips that
 * padding, and TabUnion, TabRowBottom and DisplayRect build on those rectangles. In drawing mode 2
 * paintEvent erases the strips around the tabs, then PaintAll draws the main border, the
 * unselected tabs, the selected tab and the focus ring through the virtual steps.
 */
#include "CBaseTabCtrl.h"

#include "FocusRing.h"

#include <QPainter>

namespace ovento {
namespace {

constexpr int kMaxTextLength = 99;
constexpr int kTextInset = 3;
constexpr int kIconSize = 16;
constexpr int kIconAdvance = 19;

// Empty or inverted boxes draw nothing, so callers can pass edges from an empty tab row or a tiny
// widget unchecked.
void FillBox(QPainter& painter, int left, int top, int right, int bottom, const QColor& colour)
{
    if (right > left && bottom > top)
        painter.fillRect(QRect(left, top, right - left, bottom - top), colour);
}

// Exclusive right and bottom edges, as the drawing rules count them.
int RightOf(const QRect& rect)
{
    return rect.x() + rect.width();
}

int BottomOf(const QRect& rect)
{
    return rect.y() + rect.height();
}

} // namespace

CBaseTabCtrl::CBaseTabCtrl(QWidget* parent) : QTabBar(parent)
{
    // Tabs keep exactly the widths tabSizeHint gives, and text is shortened only in DrawItem.
    setExpanding(false);
    setDrawBase(false);
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideNone);
}

void CBaseTabCtrl::SetBkgndColor(const QColor& colour)
{
    m_crBack = colour.isValid() ? std::optional<QColor>(colour) : std::nullopt;
    update();
}

QColor CBaseTabCtrl::GetBkgndColor() const
{
    return m_crBack.value_or(palette().color(QPalette::Button));
}

void CBaseTabCtrl::SetDrawMode(int mode)
{
    m_nDrawMode = mode;
    update();
}

void CBaseTabCtrl::SetItemSize(const QSize& size)
{
    m_itemSize = size;
    // The tab bar lays its tabs out again only when it learns that their sizes changed.
    setIconSize(iconSize());
    updateGeometry();
    update();
}

QSize CBaseTabCtrl::tabSizeHint(int index) const
{
    // A set item size wins; otherwise text 50 wide with an icon gives 50 + 19 + 18 = 87, and the
    // height is one line plus 8.
    QSize size = m_itemSize;
    if (size.isEmpty()) {
        const int iconWidth = tabIcon(index).isNull() ? 0 : kIconAdvance;
        const QFontMetrics bold(SelectedFont());
        size = QSize(bold.horizontalAdvance(tabText(index)) + iconWidth + 6 * kTextInset,
                     DefaultTabHeight());
    }
    // GetItemRect removes this margin again, so a first tab of 87 takes 89 pixels and sits 2 in.
    return size + QSize(index == 0 ? kMargin : 0, kMargin);
}

QFont CBaseTabCtrl::SelectedFont() const
{
    QFont bold = font();
    bold.setBold(true);
    return bold;
}

int CBaseTabCtrl::DefaultTabHeight() const
{
    return fontMetrics().height() + 2 * kTextInset + 2;
}

QRect CBaseTabCtrl::GetItemRect(int index) const
{
    return tabRect(index).adjusted(index == 0 ? kMargin : 0, kMargin, 0, 0);
}

QRect CBaseTabCtrl::TabUnion() const
{
    QRect all;
    for (int i = 0; i < count(); ++i)
        all = all.united(GetItemRect(i));
    return all;
}

int CBaseTabCtrl::TabRowBottom() const
{
    // With no tabs the row ends where a default-height tab would, so the page area keeps its
    // place.
    return count() > 0 ? BottomOf(TabUnion()) : kMargin + DefaultTabHeight();
}

QRect CBaseTabCtrl::DisplayRect() const
{
    // Pages start 2 below the row, where PaintAll's main border begins, and 4 in from the other
    // sides.
    const int top = TabRowBottom() + 2;
    return QRect(4, top, width() - 8, height() - top - 4);
}

void CBaseTabCtrl::paintEvent(QPaintEvent* event)
{
    if (m_nDrawMode != 2) {
        QTabBar::paintEvent(event);
        return;
    }
    QPainter painter(this);
    EraseBackground(painter);
    PaintAll(painter);
}

void CBaseTabCtrl::EraseBackground(QPainter& painter) const
{
    const QRect tabs = TabUnion();
    const int tabHeight = tabs.height();
    // Tabs at (2, 2), 200 by 24, give a top strip 2 high across the widget, a left strip 2 wide
    // and a right strip from x 202, both 26 high.
    const QRect grown = tabs.isEmpty() ? QRect(-2, -3, 4, 6) : tabs.adjusted(-2, -3, 2, 3);
    const QColor back = GetBkgndColor();
    const int stripBottom = tabHeight + 2;
    FillBox(painter, 0, 0, width(), grown.y() + 3, back);
    FillBox(painter, 0, 0, 2, stripBottom, back);
    FillBox(painter, grown.width() - 2, 0, width(), stripBottom, back);
}

void CBaseTabCtrl::PaintAll(QPainter& painter) const
{
    painter.setFont(font());
    ItemRecord border;
    border.painter = &painter;
    border.rect = rect();
    border.rect.setTop(DisplayRect().y() - 2);
    DrawMainBorder(border);

    const int selected = currentIndex();
    // Unselected tabs lose 2 pixels at the bottom; the selected one, drawn last over its
    // neighbours, grows 2 up and 2 down.
    for (int i = count() - 1; i >= 0; --i) {
        if (i == selected)
            continue;
        const ItemRecord item{i, false, &painter, GetItemRect(i).adjusted(0, 0, 0, -2)};
        DrawItem(item);
        DrawItemBorder(item);
    }
    if (selected >= 0) {
        const ItemRecord item{selected, true, &painter,
                              GetItemRect(selected).adjusted(0, -2, 0, 2)};
        DrawItem(item);
        DrawItemBorder(item);
    }
    PaintFocusMark(painter);
}

void CBaseTabCtrl::PaintFocusMark(QPainter& painter) const
{
    const int selected = currentIndex();
    if (hasFocus() && selected >= 0)
        DrawFocusRing(painter, GetItemRect(selected).adjusted(2, 0, -2, 0));
}

void CBaseTabCtrl::DrawItem(const ItemRecord& item) const
{
    QPainter& painter = *item.painter;
    // Unselected faces reach back to the tab's full height; the selected face ends one pixel into
    // the main border, covering its light top line so the tab opens onto the page.
    const QRect face = item.rect.adjusted(0, 0, 0, item.selected ? -1 : 2);
    painter.fillRect(face, GetTabColor(item.selected));

    QRect text = face.adjusted(kTextInset, kTextInset + (item.selected ? 1 : 0), -kTextInset, 0);
    const QIcon icon = tabIcon(item.itemId);
    if (!icon.isNull()) {
        painter.drawPixmap(text.topLeft(), icon.pixmap(QSize(kIconSize, kIconSize)));
        text.setLeft(text.left() + kIconAdvance);
    }
    // Restored so the bold font and pen do not carry into the next tab or the focus ring.
    painter.save();
    if (item.selected)
        painter.setFont(SelectedFont());
    // Drawn without mnemonic flags, so an ampersand shows as itself.
    const QString label = painter.fontMetrics().elidedText(
        tabText(item.itemId).left(kMaxTextLength), Qt::ElideRight, text.width());
    painter.setPen(GetTabTextColor(item.selected));
    painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, label);
    painter.restore();
}

void CBaseTabCtrl::DrawMainBorder(const ItemRecord& item) const
{
    PaintFrame(item, palette().color(QPalette::Light), palette().color(QPalette::Dark));
}

void CBaseTabCtrl::DrawItemBorder(const ItemRecord& item) const
{
    PaintItemEdges(item, palette().color(QPalette::Light), palette().color(QPalette::Dark));
}

QColor CBaseTabCtrl::GetTabColor(bool) const
{
    return GetBkgndColor();
}

QColor CBaseTabCtrl::GetTabTextColor(bool) const
{
    return palette().color(QPalette::WindowText);
}

void CBaseTabCtrl::PaintFrame(const ItemRecord& item, const QColor& light, const QColor& dark)
{
    QPainter& painter = *item.painter;
    const int left = item.rect.x();
    const int top = item.rect.y();
    const int right = RightOf(item.rect);
    const int bottom = BottomOf(item.rect);
    // The light lines stop one short, so the dark lines own the corners they share.
    FillBox(painter, left, top, right - 1, top + 1, light);
    FillBox(painter, left, top, left + 1, bottom - 1, light);
    FillBox(painter, right - 1, top, right, bottom, dark);
    FillBox(painter, left, bottom - 1, right, bottom, dark);
}

void CBaseTabCtrl::PaintItemEdges(const ItemRecord& item, const QColor& light, const QColor& dark)
{
    QPainter& painter = *item.painter;
    const int left = item.rect.x();
    const int top = item.rect.y();
    const int right = RightOf(item.rect);
    const int bottom = BottomOf(item.rect);
    if (item.selected) {
        // No bottom edge, so the selected tab stays open onto the page below.
        const int edgeBottom = bottom - 1;
        FillBox(painter, left, top, left + 1, edgeBottom, light);
        FillBox(painter, left, top, right, top + 1, light);
        FillBox(painter, right - 1, top, right, edgeBottom, dark);
        return;
    }
    // The left line falls one pixel outside the tab, in the gap before it.
    FillBox(painter, left - 1, top, left, bottom, dark);
    FillBox(painter, right - 1, top, right, bottom, dark);
}

} // namespace ovento
