#pragma once

#include <cstdint>

namespace ovento {

// The figures of the history's summary row.
struct RecordCounts
{
    std::int32_t nTotal = 0; // record rows
    std::int32_t nNew = 0;   // record rows not yet played to their end
};

} // namespace ovento
