#pragma once

#include "history/HistoryRecord.h"
#include "history/RecordCounts.h"
#include "history/RecordInfo.h"
#include "history/TreeItemData.h"

#include <QAbstractItemModel>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace ovento {

// The rows of the history tree: one summary row, below it the day groups in the order they
// were made, below each group its records, newest first. Groups gather the records that start
// less than a day before or after their reference time.
//
// A group keeps its records oldest first and shows them in reverse, so the records of
// record.xml, which come oldest first, are each appended at the end instead of being moved in
// front of all the others; finding a record's group is a look-up among the reference times
// nearby instead of a walk over every group.
class CHistoryModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 20;
    static constexpr std::int64_t kGroupSpan = 86400;

    // The summary row shows counts; the "today" group takes todayTime as its reference time.
    CHistoryModel(RecordCounts* counts, std::int64_t todayTime, QObject* parent = nullptr);
    ~CHistoryModel() override;

    // Adds the record (as a HistoryRecord) under its group (made when none is near enough) and
    // returns the new row.
    QModelIndex AddRecord(const RecordInfo& record);
    // The row of a record's data, or an invalid index when no row holds it (any more).
    QModelIndex FindRecord(const TreeItemData* data) const;
    // Removes the row and frees its data; false when no row holds it.
    bool RemoveRecord(const TreeItemData* data);

    QModelIndex SummaryIndex() const;
    static TreeItemData* DataOf(const QModelIndex& index);
    void ForEachRecord(const std::function<void(const HistoryRecord&)>& visit) const;
    int GroupCount() const { return static_cast<int>(m_groups.size()); }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The tree shows no header, but screen readers name its one column.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Record;
    struct Group;

    Group* GroupFor(std::int64_t time);
    Group* AppendGroup(const QString& reference, std::int64_t time);
    QModelIndex GroupIndex(const Group* group) const;
    QModelIndex RecordIndex(const Group* group, std::size_t position) const;
    // The group and place of a record's data; false when no row holds it.
    bool Locate(const TreeItemData* data, const Group*& group, std::size_t& position) const;

    TreeItemData m_summary;
    std::vector<std::unique_ptr<Group>> m_groups;
    // Reference times are at least a day apart, so a record has at most two candidates here.
    std::map<std::int64_t, Group*> m_groupsByTime;
};

} // namespace ovento
