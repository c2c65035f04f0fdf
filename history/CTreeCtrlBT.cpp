/*
 * Paints a history tree whose rows are drawn by hand from the TreeItemData that
 * CHistoryModel::DataOf returns for each index. There are three kinds of row: a summary, a date
 * group and a record. drawRow works out a row's geometry from its depth and the horizontal scroll,
 * then draws the separator, the row's own content and, last, the focus ring. Mouse moves keep a
 * hover state (m_pIconRow, m_hoverImage, m_hoverArea) that DrawRecord reads while painting, and a
 * left press on an icon of the hovered row posts a message to m_hNotifyWnd carrying the row's data
 * pointer. Keys and the context menu post the same messages. Pictures show only after the
 * Load*Images calls, because DrawImage skips any index its list does not hold.
 */
#include "CTreeCtrlBT.h"

#include "controls/FocusRing.h"
#include "history/CHistoryModel.h"
#include "history/HistoryRecord.h"
#include "history/RecordCounts.h"
#include "res/Resources.h"
#include "skype/CContactList.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>

namespace ovento {
namespace {

const QColor kSeparator(235, 235, 235);
const QColor kSummaryFill(238, 238, 238);
const QColor kSelectedFill(51, 150, 253);
const QColor kBadgeFill(252, 140, 5);
const QColor kTimeSelected(228, 228, 228);
const QColor kTimeNormal(128, 128, 128);
// The action strip's transparent colour is the same blue as the selected fill.
const QColor kActionMask(51, 150, 253);
// On record rows, the separator, the selected fill and the focus ring start this far right of the
// line's left edge. Summary and group rows use the whole line.
constexpr int kRecordIndent = 16;
// Between the columns' texts, and what the name keeps before the time column gives way.
constexpr int kColumnGap = 12;
constexpr int kMinNameWidth = 48;
// The delete and folder icons at the row's right end.
constexpr int kActionIconsWidth = 40;

// Uses a pixel size rather than a point size, so the text height is fixed in the view's own units.
// The constructor asks for weight 700 for groups and 500 for the other rows.
QFont RowFontOfWeight(int weight)
{
    QFont font(Resources::kFontFamily);
    font.setPixelSize(15);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setStyleHint(QFont::SansSerif, QFont::PreferQuality);
    return font;
}

// Loads the resource bitmap and cuts it into width-wide pictures, with the mask colour made
// transparent.
std::vector<QPixmap> ImageList(int bitmapId, int width, const QColor& mask)
{
    return CTreeCtrlBT::CutImageList(Resources::Bitmap(bitmapId), width, mask);
}

// Shortens the text to the width, whole words first, and marks the cut with an ellipsis.
QString ElideAtWord(const QString& text, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString ellipsis(QChar(0x2026));
    QString shorter = text;
    // Each pass drops the last word and tries the rest plus an ellipsis. For "Ann Lee Smith" it
    // tries "Ann Lee…" and then "Ann…". The condition space > 0 stops before an empty prefix could
    // be tried.
    for (qsizetype space = shorter.lastIndexOf(QLatin1Char(' ')); space > 0;
         space = shorter.lastIndexOf(QLatin1Char(' '))) {
        shorter.truncate(space);
        if (metrics.horizontalAdvance(shorter + ellipsis) <= width)
            return shorter + ellipsis;
    }
    // Reached when even the first word with an ellipsis is too wide, or the text has no inner
    // space; Qt then cuts inside the word.
    return metrics.elidedText(text, Qt::ElideRight, width);
}

// Always a single line, aligned to the top of the area and elided to the area's width.
void DrawText(QPainter& painter, const QRect& area, int align, const QString& text)
{
    painter.drawText(area, align | Qt::AlignTop | Qt::TextSingleLine,
                     ElideAtWord(text, painter.fontMetrics(), area.width()));
}

// Whole seconds since the epoch, the same unit as group references and record times.
std::int64_t Now()
{
    return QDateTime::currentSecsSinceEpoch();
}

} // namespace

CTreeCtrlBT::CTreeCtrlBT(QWidget* parent)
    : QTreeView(parent), m_groupFont(RowFontOfWeight(700)), m_rowFont(RowFontOfWeight(500))
{
    setHeaderHidden(true);
    setUniformRowHeights(true); // every row is 20 pixels high, so the view skips measuring them
    // No branch decorations: drawBranches is overridden to draw nothing, and DrawGroup draws its
    // own expand button.
    setRootIsDecorated(false);
    setItemsExpandable(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    // Without tracking, mouseMoveEvent would only see moves while a button is held, and the hover
    // icons would never show.
    setMouseTracking(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    setPalette(colours);
}

void CTreeCtrlBT::LoadButtonImages()
{
    // Index 0 is the collapsed picture and 1 the expanded one, which is the order DrawGroup picks
    // by.
    const QPixmap collapsed = Resources::Bitmap(1016);
    const QPixmap expanded = Resources::Bitmap(1017);
    m_buttonImages.clear();
    // When the two sizes differ the list stays empty, and DrawGroup draws no button at all.
    if (collapsed.size() != expanded.size())
        return;
    // The loop copies each pixmap, so the mask is set on the copy that is stored.
    for (QPixmap image : {collapsed, expanded}) {
        image.setMask(image.createMaskFromColor(Qt::white));
        m_buttonImages.push_back(image);
    }
}

void CTreeCtrlBT::LoadTypeImages()
{
    // Cut 16 wide; TypeImage picks an index from 0 to 5 in this list.
    m_typeImages = ImageList(1033, 16, Qt::white);
}

void CTreeCtrlBT::LoadActionImages()
{
    m_actionImages = ImageList(1034, 14, kActionMask);
}

void CTreeCtrlBT::LoadSummaryImage()
{
    m_summaryImage = ImageList(1035, 16, Qt::white);
}

// Both icon areas are 14 wide, the width of the action pictures. For a line whose right edge is
// 399, delete spans x 381–394 and folder (below) spans 361–374. Both lie inside the
// kActionIconsWidth that ColumnsOf keeps free.
QRect CTreeCtrlBT::DeleteIconRect(const QRect& line)
{
    return QRect(QPoint(line.right() + 1 - 19, line.top()),
                 QPoint(line.right() - 5, line.bottom()));
}

QRect CTreeCtrlBT::FolderIconRect(const QRect& line)
{
    return QRect(QPoint(line.right() + 1 - 39, line.top()),
                 QPoint(line.right() - 25, line.bottom()));
}

// Counts elapsed 24-hour spans, not calendar days. A reference 23 hours back is "Today" and one 25
// hours back is "Yesterday". A reference in the future gives a day count below 1, so it is also
// "Today". The date itself is shown in local time.
QString CTreeCtrlBT::GroupLabel(std::int64_t reference, std::int64_t now)
{
    const std::int64_t days = (now - reference) / 86400; // C division: toward zero
    if (days < 1)
        return QStringLiteral("Today");
    if (days == 1)
        return QStringLiteral("Yesterday");
    return QDateTime::fromSecsSinceEpoch(reference).toString(QStringLiteral("yyyy-MM-dd"));
}

QString CTreeCtrlBT::DisplayName(const QString& accounts)
{
    // Falls back to the raw account string when the contact list gives no name, and to "Null" when
    // that string is empty too.
    const QString names = CContactList::GetInstance()->FormatNames(accounts);
    if (!names.isEmpty())
        return names;
    return accounts.isEmpty() ? QStringLiteral("Null") : accounts;
}

QString CTreeCtrlBT::StartTimeText(std::int64_t start)
{
    // The C locale keeps "AM"/"PM" the same whatever the user's locale is. With AP in the format,
    // hh is a 12-hour hour, matching the widths that ColumnsOf measures.
    return QLocale::c().toString(QDateTime::fromSecsSinceEpoch(start),
                                 QStringLiteral("AP hh:mm:ss"));
}

QString CTreeCtrlBT::DurationText(std::int32_t seconds)
{
    // Widened to 64 bits before dividing. Hours wrap at 24, so 90000 seconds shows as 01:00:00,
    // and 3725 gives "   01:02:05". The three leading spaces are trimmed again in Reading.
    const std::int64_t span = seconds;
    return QStringLiteral("   %1:%2:%3")
        .arg((span / 3600) % 24, 2, 10, QLatin1Char('0'))
        .arg((span / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(span % 60, 2, 10, QLatin1Char('0'));
}

QString CTreeCtrlBT::SummaryText(const RecordCounts& counts)
{
    return QStringLiteral("Total %1 records").arg(counts.nTotal);
}

QString CTreeCtrlBT::BadgeText(const RecordCounts& counts)
{
    // The empty string is what makes DrawSummary skip the badge.
    return counts.nNew > 0 ? QStringLiteral("%1 new").arg(counts.nNew) : QString();
}

// What the row's type picture shows; a call in another program has no picture, but a reader
// says so too.
QString CTreeCtrlBT::CallTypeReading(std::int32_t type)
{
    // The same type codes as TypeImage; any other code reads as nothing.
    switch (type) {
    case 1:
        return QStringLiteral("incoming, ");
    case 2:
        return QStringLiteral("outgoing, ");
    case 3:
        return QStringLiteral("another program, ");
    default:
        return {};
    }
}

QString CTreeCtrlBT::Reading(const TreeItemData& data, std::int64_t now)
{
    switch (data.nKind) {
    case TreeItemData::kSummary: {
        const auto* counts = static_cast<const RecordCounts*>(data.pData);
        // Unlike the badge, the spoken summary says the new count even when it is 0.
        return SummaryText(*counts) + QStringLiteral(", %1 new").arg(counts->nNew);
    }
    case TreeItemData::kGroup:
        return GroupLabel(static_cast<const QString*>(data.pData)->toLongLong(), now);
    case TreeItemData::kRecord: {
        const auto& record = *static_cast<const HistoryRecord*>(data.pData);
        const std::int64_t start = record.Time().toLongLong();
        // CallTypeReading carries its own trailing ", ", so for an unknown type the date follows
        // the name directly.
        QString reading =
            QStringLiteral("%1, %2%3 %4, %5")
                .arg(DisplayName(record.Name()), CallTypeReading(record.Type()),
                     QDateTime::fromSecsSinceEpoch(start).toString(QStringLiteral("yyyy-MM-dd")),
                     StartTimeText(start), DurationText(record.Duration()).trimmed());
        if (record.IsNew())
            reading += QStringLiteral(", new");
        return reading;
    }
    default:
        return {};
    }
}

std::vector<QPixmap> CTreeCtrlBT::CutImageList(const QPixmap& strip, int width, const QColor& mask)
{
    // The width becomes device pixels: 16 at a ratio of 2 cuts 32-pixel pieces. Each piece keeps
    // the strip's ratio, so it still draws 16 units wide. A leftover narrower than one piece is
    // dropped, and an empty strip gives an empty list.
    const int side = qRound(width * strip.devicePixelRatio());
    std::vector<QPixmap> images;
    for (int x = 0; x + side <= strip.width(); x += side) {
        QPixmap image = strip.copy(x, 0, side, strip.height());
        image.setDevicePixelRatio(strip.devicePixelRatio());
        image.setMask(image.createMaskFromColor(mask));
        images.push_back(image);
    }
    return images;
}

CTreeCtrlBT::RecordColumns CTreeCtrlBT::ColumnsOf(const QFontMetrics& metrics, int left, int right,
                                                  int top, int bottom)
{
    // The name starts 20 past left, clear of the 16-wide type picture.
    const int nameLeft = left + 20;
    const int fifth = (right - left) / 5;
    const int timeText = std::max(metrics.horizontalAdvance(QStringLiteral("AM 00:00:00")),
                                  metrics.horizontalAdvance(QStringLiteral("PM 00:00:00")));
    const int timeWidth = std::max(fifth, timeText + kColumnGap);
    const int durationWidth =
        std::max(fifth, metrics.horizontalAdvance(DurationText(0)) + kColumnGap);
    // Without the cap, the name gets two fifths. Example: left 10 and right 510 give nameLeft 30
    // and a fifth of 100. With both widths at 100, durationRight = min(470, 430) = 430, so the
    // name spans 30–230, time 230–330 and duration 330–430.
    const int durationRight =
        std::min(right - kActionIconsWidth, nameLeft + 2 * fifth + timeWidth + durationWidth);
    const int durationLeft = durationRight - durationWidth;
    // In a narrow row the duration column keeps its width, and the time column is squeezed first
    // so the name stays at least kMinNameWidth wide.
    const int timeLeft = std::max(durationLeft - timeWidth, nameLeft + kMinNameWidth);
    // Never inverted: a squeezed column collapses onto its left edge.
    auto span = [top, bottom](int from, int to) {
        return QRect(QPoint(from, top), QPoint(std::max(from, to), bottom));
    };
    return {span(nameLeft, timeLeft), span(timeLeft, durationLeft),
            span(durationLeft, durationRight)};
}

// Indexes into the type strip, with new records using their own pictures. -1 makes DrawImage draw
// nothing.
int CTreeCtrlBT::TypeImage(std::int32_t type, bool isNew)
{
    if (type == 1)
        return isNew ? 3 : 1;
    if (type == 2)
        return isNew ? 2 : 0;
    // A call made in another program: its direction is not known.
    if (type == 3)
        return isNew ? 5 : 4;
    return -1;
}

// The label starts at the row's indentation. Worked out from the depth rather than asked of
// the view, which would look the row up among all expanded rows.
CTreeCtrlBT::RowGeometry CTreeCtrlBT::GeometryOf(const QModelIndex& index, const QRect& row) const
{
    int depth = 0;
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        ++depth;
    // A negative origin shifts the row's contents left as the view scrolls horizontally.
    const int origin = -horizontalScrollBar()->value();
    // The row is at least as wide as the viewport, or as the whole scroll range when that is
    // larger.
    const int width = std::max(viewport()->width(), horizontalScrollBar()->maximum() + 1);
    const int left = origin + depth * indentation();
    // The line is one pixel shorter than the row; the label runs from the indentation to the same
    // right edge as the line.
    return {QRect(origin, row.top(), width, row.height() - 1),
            QRect(left, row.top(), origin + width - left, row.height())};
}

// The view paints only the rows inside the damaged area, into the window's back buffer, which
// reaches the screen in one piece.
void CTreeCtrlBT::paintEvent(QPaintEvent* event)
{
    {
        // Scoped so this painter ends before the base paintEvent opens its own painter on the
        // viewport; Qt allows one active painter per device.
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), Qt::white);
    }
    QTreeView::paintEvent(event);
}

void CTreeCtrlBT::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const
{
    const TreeItemData* data = CHistoryModel::DataOf(index);
    // A row without data is left blank, not even a separator is drawn.
    if (!data)
        return;
    const RowGeometry row = GeometryOf(index, option.rect);
    // Guards against a view that has no selection model yet.
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    // Saved and restored so the font and pen set for this row do not carry into the next one.
    painter->save();
    DrawSeparator(*painter, row, data->nKind == TreeItemData::kRecord);
    switch (data->nKind) {
    case TreeItemData::kSummary:
        DrawSummary(*painter, row, *data);
        break;
    case TreeItemData::kGroup:
        DrawGroup(*painter, row, index, *data);
        break;
    case TreeItemData::kRecord:
        DrawRecord(*painter, row, *data, selected);
        break;
    default:
        break;
    }
    // Drawn last, so the ring lies on top of any selected fill.
    PaintFocusMark(*painter, row, index, data->nKind == TreeItemData::kRecord);
    painter->restore();
}

// Group and summary rows have no selected look of their own, so the ring is what shows where
// the keyboard is.
void CTreeCtrlBT::PaintFocusMark(QPainter& painter, const RowGeometry& row,
                                 const QModelIndex& index, bool isRecord) const
{
    if (!hasFocus() || index != currentIndex())
        return;
    const int left = row.line.left() + (isRecord ? kRecordIndent : 0);
    DrawFocusRing(painter, QRect(QPoint(left, row.label.top()),
                                 QPoint(row.line.right(), row.label.bottom())));
}

void CTreeCtrlBT::DrawSeparator(QPainter& painter, const RowGeometry& row, bool isRecord) const
{
    painter.setPen(kSeparator);
    const int left = row.line.left() + (isRecord ? kRecordIndent : 0);
    painter.drawLine(left, row.line.bottom(), row.line.right(), row.line.bottom());
}

void CTreeCtrlBT::DrawImage(QPainter& painter, const std::vector<QPixmap>& list, int image,
                            QPoint at) const
{
    // Out-of-range indices, including -1 and lists that were never loaded, draw nothing.
    if (image >= 0 && static_cast<std::size_t>(image) < list.size())
        painter.drawPixmap(at, list[static_cast<std::size_t>(image)]);
}

void CTreeCtrlBT::DrawSummary(QPainter& painter, const RowGeometry& row,
                              const TreeItemData& data) const
{
    painter.fillRect(row.line, kSummaryFill);
    const auto* counts = static_cast<const RecordCounts*>(data.pData);
    const int left = row.label.left();
    const int top = row.label.top() + 1;
    // The text and badge end at the viewport's right edge rather than the line's, so they stay in
    // view when the line is wider than the viewport.
    const int right = viewport()->rect().right();
    const int bottom = row.label.bottom() - 1;
    DrawImage(painter, m_summaryImage, 0, QPoint(left, top));
    painter.setFont(m_rowFont);
    painter.setPen(Qt::black);
    DrawText(painter, QRect(QPoint(left + 18, top), QPoint(right, bottom)), Qt::AlignLeft,
             SummaryText(*counts));
    const QString badge = BadgeText(*counts);
    if (badge.isEmpty())
        return;
    // The text's advance plus 18 units of padding, ending 2 units short of the edge. A 40-wide "3
    // new" at right 399 fills x 339–397.
    const QRect area(QPoint(right - painter.fontMetrics().horizontalAdvance(badge) - 20, top),
                     QPoint(right - 2, bottom));
    QPainterPath rounded;
    rounded.addRoundedRect(area, 2.5, 2.5);
    painter.fillPath(rounded, kBadgeFill);
    DrawText(painter, area, Qt::AlignHCenter, badge);
}

void CTreeCtrlBT::DrawGroup(QPainter& painter, const RowGeometry& row, const QModelIndex& index,
                            const TreeItemData& data) const
{
    if (m_buttonImages.size() == 2) {
        // A group with no children shows the open picture.
        const bool open = isExpanded(index) || !model()->hasChildren(index);
        // In the row's units: the picture may hold twice as many pixels on a scaled screen.
        const int height = qRound(m_buttonImages[0].deviceIndependentSize().height());
        // Fixed at x 2, so the button does not move with horizontal scrolling. A 9-high picture in
        // a 20-high row starts 5 below the row's top.
        DrawImage(painter, m_buttonImages, open ? 1 : 0,
                  QPoint(2, row.label.top() + (row.label.height() - height) / 2));
    }
    const auto* reference = static_cast<const QString*>(data.pData);
    painter.setFont(m_groupFont);
    painter.setPen(Qt::black);
    const QRect area(QPoint(row.label.left(), row.label.top() + 1),
                     QPoint(viewport()->rect().right(), row.label.bottom() - 1));
    // Now() is read at paint time, so the label moves on only when the row is repainted.
    DrawText(painter, area, Qt::AlignLeft, GroupLabel(reference->toLongLong(), Now()));
}

void CTreeCtrlBT::DrawRecord(QPainter& painter, const RowGeometry& row, const TreeItemData& data,
                             bool selected) const
{
    const auto& record = *static_cast<const HistoryRecord*>(data.pData);
    if (selected) {
        const QRect fill(QPoint(row.line.left() + kRecordIndent, row.label.top()),
                         QPoint(row.line.right(), row.label.bottom()));
        QPainterPath rounded;
        rounded.addRoundedRect(fill, 1.5, 1.5);
        painter.fillPath(rounded, kSelectedFill);
    }
    const int left = row.label.left();
    const int top = row.label.top() + 1;
    const int right = viewport()->rect().right();
    const int bottom = row.label.bottom() - 1;
    // Puts the type picture halfway into the indentation: a left of 20 gives 10, and 21 gives 11.
    const int x0 = left - left / 2;
    DrawImage(painter, m_typeImages, TypeImage(record.Type(), record.IsNew()), QPoint(x0, top));

    painter.setFont(m_rowFont);
    // The right end is the viewport's edge, and ColumnsOf keeps the last 40 units free for the
    // action icons.
    const RecordColumns columns = ColumnsOf(painter.fontMetrics(), x0, right, top, bottom);
    painter.setPen(selected ? Qt::white : Qt::black);
    DrawText(painter, columns.name, Qt::AlignLeft, DisplayName(record.Name()));
    painter.setPen(selected ? kTimeSelected : kTimeNormal);
    DrawText(painter, columns.time, Qt::AlignHCenter, StartTimeText(record.Time().toLongLong()));
    DrawText(painter, columns.duration, Qt::AlignHCenter, DurationText(record.Duration()));

    if (selected) {
        // Placed at right-19 and right-39, the same x positions as DeleteIconRect and
        // FolderIconRect when the line ends at the viewport's edge.
        DrawImage(painter, m_actionImages, kDeleteSelected, QPoint(right - 19, top + 2));
        DrawImage(painter, m_actionImages, kFolderSelected, QPoint(right - 39, top + 2));
    }
    // Only the row that set the hover draws the hovered picture, 2 units below the top of the
    // hover area.
    if (&data == m_pIconRow && m_hoverImage != kNoActionImage)
        DrawImage(painter, m_actionImages, m_hoverImage, m_hoverArea.topLeft() + QPoint(0, 2));
}

const TreeItemData* CTreeCtrlBT::RecordAt(const QPoint& pos, QRect& line) const
{
    const QModelIndex index = indexAt(pos);
    const TreeItemData* data = CHistoryModel::DataOf(index);
    if (!data || data->nKind != TreeItemData::kRecord)
        return nullptr;
    // The line is worked out from visualRect through GeometryOf, the same way painting works it
    // out, so hit tests match the drawn icons.
    line = GeometryOf(index, visualRect(index)).line;
    return data;
}

void CTreeCtrlBT::SetHover(const TreeItemData* row, int image, const QRect& area)
{
    // No work while the mouse stays within the same icon, so moves inside it cause no repaints.
    if (row == m_pIconRow && image == m_hoverImage && area == m_hoverArea)
        return;
    // Repaints the old icon area before the new one is recorded.
    ClearHover();
    m_pIconRow = row;
    m_hoverImage = image;
    m_hoverArea = area;
    viewport()->update(area);
}

void CTreeCtrlBT::ClearHover()
{
    // m_pIconRow is left as it is; only the picture and its area are cleared.
    if (m_hoverImage == kNoActionImage)
        return;
    m_hoverImage = kNoActionImage;
    viewport()->update(m_hoverArea);
}

void CTreeCtrlBT::mouseMoveEvent(QMouseEvent* event)
{
    // The base class runs first, so its own hover and drag handling is unchanged.
    QTreeView::mouseMoveEvent(event);
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return;
    QRect line;
    if (const TreeItemData* record = RecordAt(pos, line)) {
        const bool selected = selectionModel()->isSelected(index);
        if (DeleteIconRect(line).contains(pos))
            SetHover(record, selected ? kDeleteSelected : kDeleteOther, DeleteIconRect(line));
        else if (FolderIconRect(line).contains(pos))
            SetHover(record, selected ? kFolderSelected : kFolderOther, FolderIconRect(line));
        else
            ClearHover();
    }
    // A change of row repaints the whole viewport. The hover picture is dropped without ClearHover
    // when the new row is not the icon row, since that full repaint covers the old area.
    if (index != m_hotRow) {
        // A hover icon belongs to the row it was shown on: the next paint drops it.
        m_hotRow = index;
        if (CHistoryModel::DataOf(index) != m_pIconRow)
            m_hoverImage = kNoActionImage;
        viewport()->update();
    }
}

void CTreeCtrlBT::leaveEvent(QEvent* event)
{
    QTreeView::leaveEvent(event);
    // Otherwise a hover icon would stay drawn after the mouse leaves the tree.
    ClearHover();
}

void CTreeCtrlBT::mousePressEvent(QMouseEvent* event)
{
    QTreeView::mousePressEvent(event); // selects the row, as a click on it would
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    QRect line;
    const TreeItemData* record = RecordAt(pos, line);
    // Acts only on the row that a mouse move made the icon row, so the press must land on an icon
    // of that hovered record.
    if (!record || record != m_pIconRow)
        return;
    if (DeleteIconRect(line).contains(pos))
        PostAction(WM_HISTORY_DELETE, record);
    else if (FolderIconRect(line).contains(pos))
        PostAction(WM_HISTORY_LOCATE, record);
}

void CTreeCtrlBT::PostAction(UINT message, const TreeItemData* record) const
{
    // Posted, not sent: the notify window handles the message later, with the data pointer as both
    // wParam and lParam.
    const auto handle = reinterpret_cast<std::uintptr_t>(record);
    PostMessage(m_hNotifyWnd, message, handle, static_cast<LPARAM>(handle));
}

const TreeItemData* CTreeCtrlBT::RecordOf(const QModelIndex& index)
{
    const TreeItemData* data = CHistoryModel::DataOf(index);
    return data && data->nKind == TreeItemData::kRecord ? data : nullptr;
}

void CTreeCtrlBT::keyPressEvent(QKeyEvent* event)
{
    if (!HandleRowKey(*event))
        QTreeView::keyPressEvent(event);
}

bool CTreeCtrlBT::HandleRowKey(const QKeyEvent& event)
{
    const QModelIndex current = currentIndex();
    // Keypad Enter arrives with the keypad flag set; stripping it lets that key count as
    // unmodified.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const int key = event.key();
    if (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier) {
        // Takes effect even when the current row is not a record; ShowRecordMenu then returns
        // without a menu.
        ShowRecordMenu(current, viewport()->mapToGlobal(visualRect(current).center()));
        return true;
    }
    // Any other modifier, or no current row, leaves the key to the tree's own navigation.
    if (modifiers != Qt::NoModifier || !current.isValid())
        return false;
    const bool activate = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    if (const TreeItemData* record = RecordOf(current)) {
        if (activate)
            PostAction(WM_HISTORY_PLAY, record);
        else if (key == Qt::Key_Delete)
            PostAction(WM_HISTORY_DELETE, record);
        // On a record, only the play and delete keys are consumed; arrows and the rest still move
        // through the tree.
        return activate || key == Qt::Key_Delete;
    }
    // On group and summary rows, Enter or Space toggles the row open or closed, but only when it
    // has children.
    if (activate && model()->hasChildren(current)) {
        setExpanded(current, !isExpanded(current));
        return true;
    }
    return false;
}

// A right click acts on the row under the mouse, the menu key on the current row.
void CTreeCtrlBT::contextMenuEvent(QContextMenuEvent* event)
{
    if (event->reason() == QContextMenuEvent::Mouse) {
        const QModelIndex index = indexAt(event->pos());
        // Making the clicked record current moves the focus ring and the keyboard to it. A click
        // on a row that is not a record opens no menu.
        if (RecordOf(index))
            setCurrentIndex(index);
        ShowRecordMenu(index, event->globalPos());
        return;
    }
    const QModelIndex current = currentIndex();
    // The menu key places the menu at the centre of the current row.
    ShowRecordMenu(current, viewport()->mapToGlobal(visualRect(current).center()));
}

void CTreeCtrlBT::ShowRecordMenu(const QModelIndex& index, const QPoint& globalPos)
{
    const TreeItemData* record = RecordOf(index);
    if (!record)
        return;
    QMenu menu(this);
    // Each action carries the message it posts, which is read back from the chosen action's data.
    const std::pair<QString, UINT> entries[] = {
        {QStringLiteral("Play"), WM_HISTORY_PLAY},
        {QStringLiteral("Delete"), WM_HISTORY_DELETE},
        {QStringLiteral("Show in folder"), WM_HISTORY_LOCATE},
    };
    for (const auto& [text, message] : entries)
        menu.addAction(text)->setData(message);
    // The row may go while the menu is open; the window checks the record it is sent.
    if (const QAction* chosen = menu.exec(globalPos))
        PostAction(chosen->data().toUInt(), record);
}

void CTreeCtrlBT::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // A later row may be given the freed data's address; it must not inherit the hover icon.
    m_pIconRow = nullptr;
    m_hoverImage = kNoActionImage;
    // Cleared before the base class removes the rows, while the old data still exists.
    QTreeView::rowsAboutToBeRemoved(parent, start, end);
}

// The icons are drawn, not widgets: their tooltips name them for the user and screen readers.
bool CTreeCtrlBT::viewportEvent(QEvent* event)
{
    // Every tooltip request is consumed: the icon areas name themselves, and any other spot hides
    // the tooltip, so the view's own item tooltips never show.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QRect line;
        if (RecordAt(help->pos(), line)) {
            if (DeleteIconRect(line).contains(help->pos())) {
                QToolTip::showText(help->globalPos(), QStringLiteral("Delete"), viewport());
                return true;
            }
            if (FolderIconRect(line).contains(help->pos())) {
                QToolTip::showText(help->globalPos(), QStringLiteral("Show in folder"), viewport());
                return true;
            }
        }
        QToolTip::hideText();
        return true;
    }
    return QTreeView::viewportEvent(event);
}

} // namespace ovento
