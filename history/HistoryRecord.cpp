#include "HistoryRecord.h"

#include <algorithm>

namespace ovento {

HistoryRecord::HistoryRecord(const RecordInfo& info)
    : m_nameLength(static_cast<std::int32_t>(info.strName.size())),
      m_timeLength(static_cast<std::int32_t>(info.strTime.size())),
      m_fileLength(static_cast<std::int32_t>(info.strFile.size())), m_type(info.nType),
      m_duration(info.nDuration), m_new(info.bNew)
{
    m_texts = std::make_unique_for_overwrite<char16_t[]>(
        static_cast<std::size_t>(m_nameLength + m_timeLength + m_fileLength));
    char16_t* end = m_texts.get();
    for (const QString* text : {&info.strName, &info.strTime, &info.strFile})
        end = std::copy_n(text->utf16(), text->size(), end);
}

} // namespace ovento
