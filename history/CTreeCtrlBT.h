#pragma once

#include "history/TreeItemData.h"
#include "platform/Window.h"

#include <QFont>
#include <QPixmap>
#include <QTreeView>
#include <cstdint>
#include <vector>

namespace ovento {

class CHistoryModel;
struct RecordCounts;

// The history tree: it paints every row itself from the row's TreeItemData, shows a delete
// and a folder icon on record rows and reports clicks on them to its notify window as
// WM_HISTORY_DELETE and WM_HISTORY_LOCATE (wParam and lParam both the row's TreeItemData).
// From the keyboard, Enter or Space on a record asks for WM_HISTORY_PLAY and Delete for
// WM_HISTORY_DELETE; a record's context menu (right click, the menu key or Shift+F10) offers
// all three. The current row carries a focus ring while the tree has the focus.
class CTreeCtrlBT : public QTreeView
{
    Q_OBJECT
public:
    enum ActionImage
    {
        kDeleteSelected = 0,
        kDeleteOther = 1,
        kFolderSelected = 2,
        kFolderOther = 3,
        kNoActionImage = -1
    };

    explicit CTreeCtrlBT(QWidget* parent);

    void LoadButtonImages();
    void LoadTypeImages();
    void LoadActionImages();
    void LoadSummaryImage();

    // The icon areas of a record row, from its whole-line rectangle.
    static QRect DeleteIconRect(const QRect& line);
    static QRect FolderIconRect(const QRect& line);
    // "Today", "Yesterday" or the local date, for a group's reference time seen at `now`.
    static QString GroupLabel(std::int64_t reference, std::int64_t now);
    // What a record row shows: display name, start time and duration.
    static QString DisplayName(const QString& accounts);
    static QString StartTimeText(std::int64_t start);
    static QString DurationText(std::int32_t seconds);
    static QString SummaryText(const RecordCounts& counts);
    // The orange badge's text; empty when there is nothing new (and no badge is drawn).
    static QString BadgeText(const RecordCounts& counts);
    // What a screen reader reads for a row, seen at `now`.
    static QString Reading(const TreeItemData& data, std::int64_t now);
    // "incoming, ", "outgoing, ", "another program, " or nothing, as the row's reading says it.
    static QString CallTypeReading(std::int32_t type);
    // Where a record row's texts go, between the type picture and the action icons. The time
    // and duration columns are fifths of the row, widened to their texts (less the space the
    // icons need); the name takes what is left, a gap short of the time. Only when the name
    // would shrink below a few letters does the time column narrow.
    struct RecordColumns
    {
        QRect name;
        QRect time;
        QRect duration;
    };
    static RecordColumns ColumnsOf(const QFontMetrics& metrics, int left, int right, int top,
                                   int bottom);
    // The type picture of a record: -1 for none.
    static int TypeImage(std::int32_t type, bool isNew);
    // Cuts a strip of equally wide pictures (width in the strip's own units, so a strip
    // rendered at twice the scale still gives width-wide pictures) apart, the given colour
    // made transparent.
    static std::vector<QPixmap> CutImageList(const QPixmap& strip, int width, const QColor& mask);

    // The action image drawn over the hovered icon area, for tests and painting.
    int HoverImage() const { return m_hoverImage; }
    const QFont& RowFont() const { return m_rowFont; }
    const TreeItemData* IconRow() const { return m_pIconRow; }

    HWND m_hNotifyWnd = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    struct RowGeometry
    {
        QRect line;  // the whole row
        QRect label; // from the row's indentation to its right
    };

    RowGeometry GeometryOf(const QModelIndex& index, const QRect& row) const;
    void DrawSeparator(QPainter& painter, const RowGeometry& row, bool isRecord) const;
    void DrawSummary(QPainter& painter, const RowGeometry& row, const TreeItemData& data) const;
    void DrawGroup(QPainter& painter, const RowGeometry& row, const QModelIndex& index,
                   const TreeItemData& data) const;
    void DrawRecord(QPainter& painter, const RowGeometry& row, const TreeItemData& data,
                    bool selected) const;
    void DrawImage(QPainter& painter, const std::vector<QPixmap>& list, int image, QPoint at) const;
    void SetHover(const TreeItemData* row, int image, const QRect& area);
    void ClearHover();
    const TreeItemData* RecordAt(const QPoint& pos, QRect& line) const;
    void PaintFocusMark(QPainter& painter, const RowGeometry& row, const QModelIndex& index,
                        bool isRecord) const;
    // Keys that act on the current row; false for keys left to the tree.
    bool HandleRowKey(const QKeyEvent& event);
    // The record's menu at the given place; what is picked is posted to the notify window.
    void ShowRecordMenu(const QModelIndex& index, const QPoint& globalPos);
    static const TreeItemData* RecordOf(const QModelIndex& index);
    void PostAction(UINT message, const TreeItemData* record) const;

    QFont m_groupFont;
    QFont m_rowFont;
    std::vector<QPixmap> m_buttonImages;
    std::vector<QPixmap> m_summaryImage;
    std::vector<QPixmap> m_typeImages;
    std::vector<QPixmap> m_actionImages;
    QPersistentModelIndex m_hotRow;
    const TreeItemData* m_pIconRow = nullptr;
    int m_hoverImage = kNoActionImage;
    QRect m_hoverArea;
};

} // namespace ovento
