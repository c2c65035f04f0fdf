#pragma once

#include "platform/RegKey.h"

#include <QHash>
#include <QString>
#include <utility>

namespace ovento {

// Where each key and value of a RegKeys sits, found in constant time, with key paths and
// value names compared ignoring case as the registry's are. Settings files with tens of
// thousands of values load and save in time that grows only with their size.
class RegKeyIndex
{
public:
    RegKeyIndex() = default;
    explicit RegKeyIndex(const RegKeys& keys);

    // The key's position in keys, or -1.
    qsizetype FindKey(const QString& path) const;
    // The value's position in keys[key].values, or -1.
    qsizetype FindValue(qsizetype key, const QString& name) const;

    // Records a key or value just appended at that position.
    void AddKey(const QString& path, qsizetype position);
    void AddValue(qsizetype key, const QString& name, qsizetype position);

private:
    QHash<QString, qsizetype> m_keys;
    QHash<std::pair<qsizetype, QString>, qsizetype> m_values;
};

} // namespace ovento
