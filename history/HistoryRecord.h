#pragma once

#include "history/RecordInfo.h"

#include <QStringView>
#include <cstdint>
#include <memory>

namespace ovento {

// A record as the history window keeps it: only what its row shows and what playing,
// deleting and locating need. The three texts share one block, and the note (never shown)
// is not kept, so a long history costs the window a fraction of full RecordInfo copies.
class HistoryRecord
{
public:
    explicit HistoryRecord(const RecordInfo& info);

    QStringView Name() const { return Text(0, m_nameLength); }
    QStringView Time() const { return Text(m_nameLength, m_timeLength); }
    QStringView File() const { return Text(m_nameLength + m_timeLength, m_fileLength); }
    std::int32_t Type() const { return m_type; }
    std::int32_t Duration() const { return m_duration; }
    bool IsNew() const { return m_new; }
    void MarkHeard() { m_new = false; }

private:
    QStringView Text(std::int32_t offset, std::int32_t length) const
    {
        return QStringView(m_texts.get() + offset, length);
    }

    // UTF-16 as given, so the name and time still match the store's record exactly.
    std::unique_ptr<char16_t[]> m_texts;
    std::int32_t m_nameLength;
    std::int32_t m_timeLength;
    std::int32_t m_fileLength;
    std::int32_t m_type;
    std::int32_t m_duration;
    bool m_new;
};

} // namespace ovento
