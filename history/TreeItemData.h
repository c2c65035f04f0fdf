#pragma once

#include <cstdint>

namespace ovento {

// What a history tree row shows, owned by the history window.
struct TreeItemData
{
    enum Kind : std::int32_t
    {
        kSummary = 0,
        kGroup = 1,
        kRecord = 3,
        kUnset = 4
    };

    // kSummary: the window's RecordCounts; kGroup: a QString with the group's reference time
    // in decimal seconds since 1970 UTC; kRecord: a HistoryRecord.
    void* pData = nullptr;
    std::int32_t nKind = kUnset;
};

} // namespace ovento
