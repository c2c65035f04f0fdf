/*
 * Backs the history tree with a three-level model: a single summary row at the root, day groups
 * under it, and recordings under each group. Every index stores its parent in its internal
 * pointer: null for the summary, the summary's `TreeItemData` for a group, and the owning `Group`
 * for a record. `index`, `parent`, `rowCount` and `DataOf` all decode that tag. A new record joins
 * the earliest-created group whose time lies within `kGroupSpan` of its own, or else starts a new
 * group. Each group keeps its records oldest first but shows them newest first, so shown row =
 * size - 1 - stored position. Rows supply only a height and a screen-reader text.
 */
#include "CHistoryModel.h"

#include "history/CTreeCtrlBT.h"

#include <QDateTime>
#include <QSize>
#include <algorithm>

namespace ovento {

namespace {

// Reads a decimal number's leading digits as the C library's strtol does, so a time with
// trailing text still finds its group.
std::int64_t LeadingNumber(const QString& text)
{
    // Example: " -42s " trims to "-42s", the scan stops before 's', and the result is -42. Text
    // with no digits, or a number too big for 64 bits, makes `toLongLong` fail and gives 0.
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    if (end < trimmed.size() &&
        (trimmed[end] == QLatin1Char('-') || trimmed[end] == QLatin1Char('+')))
        ++end;
    while (end < trimmed.size() && trimmed[end].isDigit())
        ++end;
    return trimmed.left(end).toLongLong();
}

} // namespace

struct CHistoryModel::Record
{
    // `data.pData` points at this object's own `info`, so a `Record` must stay at one address;
    // holding it through `unique_ptr` keeps that address when the vector grows.
    explicit Record(const RecordInfo& record) : info(record), time(LeadingNumber(record.strTime))
    {
        data.pData = &info;
        data.nKind = TreeItemData::kRecord;
    }

    TreeItemData data;
    HistoryRecord info;
    std::int64_t time;
};

struct CHistoryModel::Group
{
    // `nRow` is the group's row under the summary and also its index in `m_groups`; `RemoveRecord`
    // and `index` rely on the two being equal.
    Group(const QString& text, std::int64_t start, int row)
        : reference(text), time(start), nRow(row)
    {
        data.pData = &reference;
        data.nKind = TreeItemData::kGroup;
    }

    TreeItemData data;
    QString reference;
    std::int64_t time;
    int nRow;
    std::vector<std::unique_ptr<Record>> records; // oldest first, shown newest first
};

// The summary's data points at `counts`, which the model does not own. Today's group is always row
// 0, and its reference is `todayTime` written as a number.
CHistoryModel::CHistoryModel(RecordCounts* counts, std::int64_t todayTime, QObject* parent)
    : QAbstractItemModel(parent)
{
    m_summary.pData = counts;
    m_summary.nKind = TreeItemData::kSummary;
    AppendGroup(QString::number(todayTime), todayTime);
}

CHistoryModel::~CHistoryModel() = default;

QModelIndex CHistoryModel::AddRecord(const RecordInfo& record)
{
    auto row = std::make_unique<Record>(record);
    Group* group = GroupFor(row->time);
    if (!group)
        group = AppendGroup(record.strTime, row->time);
    auto& records = group->records;
    // `upper_bound` places a record after any with an equal time, so it is shown above them.
    // Example: times [10,20,30] plus a new 20 gives position 2 and shownRow 3-2=1, so the shown
    // order is 30, new 20, 20, 10.
    const auto place = std::upper_bound(
        records.begin(), records.end(), row->time,
        [](std::int64_t time, const std::unique_ptr<Record>& r) { return time < r->time; });
    const auto position = static_cast<std::size_t>(place - records.begin());
    const int shownRow = static_cast<int>(records.size() - position);
    beginInsertRows(GroupIndex(group), shownRow, shownRow);
    records.insert(place, std::move(row));
    endInsertRows();
    // Built after the insert, so the row is worked out from the new size: 4-1-2=1, the same row
    // that was announced.
    return RecordIndex(group, position);
}

CHistoryModel::Group* CHistoryModel::GroupFor(std::int64_t time)
{
    Group* first = nullptr;
    // Only keys strictly inside (time - kGroupSpan, time + kGroupSpan) match. When several groups
    // match, the one with the smallest `nRow` wins, not the nearest one. The result is null if
    // none match.
    for (auto it = m_groupsByTime.upper_bound(time - kGroupSpan);
         it != m_groupsByTime.end() && it->first < time + kGroupSpan; ++it) {
        if (!first || it->second->nRow < first->nRow)
            first = it->second;
    }
    return first;
}

CHistoryModel::Group* CHistoryModel::AppendGroup(const QString& reference, std::int64_t time)
{
    // Groups are only ever appended in this model, never removed, even when they become empty, so
    // `size()` is the next free row.
    const int row = static_cast<int>(m_groups.size());
    beginInsertRows(SummaryIndex(), row, row);
    m_groups.push_back(std::make_unique<Group>(reference, time, row));
    Group* group = m_groups.back().get();
    m_groupsByTime.emplace(time, group);
    endInsertRows();
    return group;
}

// Compares addresses across every group in turn, a linear search. `position` is the stored,
// oldest-first index, not the shown row.
bool CHistoryModel::Locate(const TreeItemData* data, const Group*& group,
                           std::size_t& position) const
{
    for (const auto& candidate : m_groups) {
        const auto& records = candidate->records;
        const auto found = std::find_if(records.begin(), records.end(),
                                        [data](const auto& r) { return &r->data == data; });
        if (found != records.end()) {
            group = candidate.get();
            position = static_cast<std::size_t>(found - records.begin());
            return true;
        }
    }
    return false;
}

QModelIndex CHistoryModel::FindRecord(const TreeItemData* data) const
{
    const Group* group = nullptr;
    std::size_t position = 0;
    return Locate(data, group, position) ? RecordIndex(group, position) : QModelIndex();
}

bool CHistoryModel::RemoveRecord(const TreeItemData* data)
{
    const Group* found = nullptr;
    std::size_t position = 0;
    if (!Locate(data, found, position))
        return false;
    // `Locate` hands back a const group; looking it up by `nRow` gives the mutable one.
    Group* group = m_groups[static_cast<std::size_t>(found->nRow)].get();
    // Must be worked out before the erase, while `size()` still counts this record.
    const int shownRow = static_cast<int>(group->records.size() - 1 - position);
    beginRemoveRows(GroupIndex(group), shownRow, shownRow);
    group->records.erase(group->records.begin() + static_cast<std::ptrdiff_t>(position));
    endRemoveRows();
    return true;
}

QModelIndex CHistoryModel::SummaryIndex() const
{
    // A null internal pointer marks the summary row.
    return createIndex(0, 0, nullptr);
}

// Static: the model is recovered from the index itself, so the index must come from a
// `CHistoryModel`.
TreeItemData* CHistoryModel::DataOf(const QModelIndex& index)
{
    if (!index.isValid())
        return nullptr;
    const auto* model = static_cast<const CHistoryModel*>(index.model());
    void* parentTag = index.internalPointer();
    if (!parentTag)
        return const_cast<TreeItemData*>(&model->m_summary);
    if (parentTag == &model->m_summary)
        return &model->m_groups[static_cast<std::size_t>(index.row())]->data;
    auto* group = static_cast<Group*>(parentTag);
    return &group->records[group->records.size() - 1 - static_cast<std::size_t>(index.row())]->data;
}

// Visits groups in the order they were created, and each group's records oldest first.
void CHistoryModel::ForEachRecord(const std::function<void(const HistoryRecord&)>& visit) const
{
    for (const auto& group : m_groups)
        for (const auto& record : group->records)
            visit(record->info);
}

QModelIndex CHistoryModel::GroupIndex(const Group* group) const
{
    return createIndex(group->nRow, 0, const_cast<TreeItemData*>(&m_summary));
}

QModelIndex CHistoryModel::RecordIndex(const Group* group, std::size_t position) const
{
    const int shownRow = static_cast<int>(group->records.size() - 1 - position);
    return createIndex(shownRow, 0, const_cast<Group*>(group));
}

// Each index carries its parent: null for the summary row, the summary's data for a group,
// the group for a record.
QModelIndex CHistoryModel::index(int row, int column, const QModelIndex& parent) const
{
    // Rejects anything outside `rowCount`, so the vector lookups below stay within range.
    if (row < 0 || column != 0 || row >= rowCount(parent))
        return {};
    if (!parent.isValid())
        return SummaryIndex();
    // A parent with a null tag is the summary, so this child is a group.
    if (!parent.internalPointer())
        return createIndex(row, 0, const_cast<TreeItemData*>(&m_summary));
    // The parent is a group, and its row is its index in `m_groups`.
    return createIndex(row, 0, m_groups[static_cast<std::size_t>(parent.row())].get());
}

QModelIndex CHistoryModel::parent(const QModelIndex& child) const
{
    void* parentTag = child.isValid() ? child.internalPointer() : nullptr;
    if (!parentTag)
        return {};
    if (parentTag == &m_summary)
        return SummaryIndex();
    return GroupIndex(static_cast<const Group*>(parentTag));
}

int CHistoryModel::rowCount(const QModelIndex& parent) const
{
    // The invisible root has exactly one child: the summary row.
    if (!parent.isValid())
        return 1;
    if (!parent.internalPointer())
        return static_cast<int>(m_groups.size());
    if (parent.internalPointer() == &m_summary)
        return static_cast<int>(m_groups[static_cast<std::size_t>(parent.row())]->records.size());
    // Records have no children.
    return 0;
}

int CHistoryModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant CHistoryModel::data(const QModelIndex& index, int role) const
{
    // Every row has the same fixed height; the width of 0 leaves the width to the view.
    if (index.isValid() && role == Qt::SizeHintRole)
        return QSize(0, kRowHeight);
    // The rows carry no text of their own (the tree draws them); screen readers get theirs here.
    if (role == Qt::AccessibleTextRole) {
        if (const TreeItemData* item = DataOf(index))
            return CTreeCtrlBT::Reading(*item, QDateTime::currentSecsSinceEpoch());
    }
    return {};
}

QVariant CHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal &&
        (role == Qt::DisplayRole || role == Qt::AccessibleTextRole))
        return QStringLiteral("Recordings");
    return QAbstractItemModel::headerData(section, orientation, role);
}

} // namespace ovento
