/*
 * Packs a record's name, time and file texts end to end in one block and rebuilds each as a
 * QString on demand; all three are UTF-8, or raw UTF-16 when any of them is not valid UTF-16.
 */
#include "HistoryRecord.h"

#include <QByteArray>
#include <algorithm>
#include <array>
#include <cstring>

namespace ovento {

namespace {

QByteArray Encoded(const QString& text, bool utf16)
{
    if (!utf16)
        return text.toUtf8();
    // The UTF-16 units are copied byte for byte in the machine's order, so Text can copy them
    // straight back into a QString.
    return QByteArray(reinterpret_cast<const char*>(text.utf16()),
                      text.size() * qsizetype(sizeof(char16_t)));
}

} // namespace

HistoryRecord::HistoryRecord(const RecordInfo& info)
    : m_type(info.nType), m_duration(info.nDuration), m_new(info.bNew),
      m_utf16(!info.strName.isValidUtf16() || !info.strTime.isValidUtf16() ||
              !info.strFile.isValidUtf16())
{
    const std::array texts = {Encoded(info.strName, m_utf16), Encoded(info.strTime, m_utf16),
                              Encoded(info.strFile, m_utf16)};
    m_nameBytes = static_cast<std::int32_t>(texts[0].size());
    m_timeBytes = static_cast<std::int32_t>(texts[1].size());
    m_fileBytes = static_cast<std::int32_t>(texts[2].size());
    // The block holds name, time and file in that order; the getters' offsets are running sums, so
    // a 4-byte name and an 8-byte time put the file at 12.
    m_texts = std::make_unique_for_overwrite<char[]>(
        static_cast<std::size_t>(m_nameBytes + m_timeBytes + m_fileBytes));
    char* end = m_texts.get();
    for (const QByteArray& text : texts)
        end = std::copy_n(text.constData(), text.size(), end);
}

QString HistoryRecord::Text(std::int32_t offset, std::int32_t bytes) const
{
    const char* start = m_texts.get() + offset;
    if (!m_utf16)
        return QString::fromUtf8(start, bytes);
    QString text(bytes / qsizetype(sizeof(char16_t)), Qt::Uninitialized);
    std::memcpy(text.data(), start, static_cast<std::size_t>(bytes));
    return text;
}

} // namespace ovento
