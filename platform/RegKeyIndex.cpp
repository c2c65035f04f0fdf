/*
 * Maps case-folded key paths to key positions, and (key position, case-folded value name) pairs to
 * value positions, in a RegKeys. The index is built once from existing keys and kept current by
 * AddKey and AddValue as the caller appends. Lookups fold the query the same way, so "Software"
 * and "SOFTWARE" reach one slot. Value names are scoped by key position, so equal names under
 * different keys stay apart.
 */
#include "RegKeyIndex.h"

namespace ovento {
namespace {

// The text with each character case-folded on its own, the way a case-insensitive compare
// of two QStrings sees it, so equal names always meet in the same slot.
QString Folded(const QString& text)
{
    QString folded(text.size(), Qt::Uninitialized);
    QChar* out = folded.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // A surrogate pair is folded as one code point and written back as a pair; folding each
        // half alone would leave it unchanged. An unpaired surrogate takes the single-unit branch.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char32_t fold =
                QChar::toCaseFolded(QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            *out++ = QChar(QChar::highSurrogate(fold));
            *out++ = QChar(QChar::lowSurrogate(fold));
            ++i;
        } else {
            *out++ = QChar(char16_t(QChar::toCaseFolded(char32_t(unit))));
        }
    }
    return folded;
}

} // namespace

RegKeyIndex::RegKeyIndex(const RegKeys& keys)
{
    // When paths or names repeat, QHash::insert keeps the later position.
    for (qsizetype k = 0; k < qsizetype(keys.size()); ++k) {
        AddKey(keys[size_t(k)].path, k);
        const auto& values = keys[size_t(k)].values;
        for (qsizetype v = 0; v < qsizetype(values.size()); ++v)
            AddValue(k, values[size_t(v)].name, v);
    }
}

qsizetype RegKeyIndex::FindKey(const QString& path) const
{
    return m_keys.value(Folded(path), -1);
}

qsizetype RegKeyIndex::FindValue(qsizetype key, const QString& name) const
{
    return m_values.value(std::pair(key, Folded(name)), -1);
}

void RegKeyIndex::AddKey(const QString& path, qsizetype position)
{
    m_keys.insert(Folded(path), position);
}

void RegKeyIndex::AddValue(qsizetype key, const QString& name, qsizetype position)
{
    m_values.insert(std::pair(key, Folded(name)), position);
}

} // namespace ovento
