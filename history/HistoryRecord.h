#pragma once

#include "history/RecordInfo.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace ovento {

// A record as the history window keeps it: only what its row shows and what playing,
// deleting and locating need. The three texts share one block, in UTF-8 (half the size of
// QString's UTF-16 for the usual account names and paths), and the note (never shown) is not
// kept, so a long history costs the window a fraction of full RecordInfo copies.
class HistoryRecord
{
public:
    explicit HistoryRecord(const RecordInfo& info);

    QString Name() const { return Text(0, m_nameBytes); }
    QString Time() const { return Text(m_nameBytes, m_timeBytes); }
    QString File() const { return Text(m_nameBytes + m_timeBytes, m_fileBytes); }
    std::int32_t Type() const { return m_type; }
    std::int32_t Duration() const { return m_duration; }
    bool IsNew() const { return m_new; }
    void MarkHeard() { m_new = false; }

private:
    QString Text(std::int32_t offset, std::int32_t bytes) const;

    std::unique_ptr<char[]> m_texts;
    std::int32_t m_nameBytes;
    std::int32_t m_timeBytes;
    std::int32_t m_fileBytes;
    std::int32_t m_type;
    std::int32_t m_duration;
    bool m_new;
    // Texts with a lone surrogate would not come back the same through UTF-8, and the store
    // finds a record by its exact name and time: such records keep their UTF-16.
    bool m_utf16;
};

} // namespace ovento
