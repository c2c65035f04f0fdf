/*
 * Holds the settings in memory as RegKeys, with a RegKeyIndex for lookup by name. The constructor
 * loads them once from a text file read and written through CRegistryText. SetValue edits a copy,
 * writes the copy whole, and adopts it and extends the index only after the write succeeds, so
 * memory never runs ahead of the file. A file that cannot be read, is too large or does not parse
 * is renamed aside and the store starts empty. If that rename fails, the store refuses all writes.
 * Consecutive write failures are reported to the user once.
 */
#include "CRegistryStore.h"

#include "platform/AtomicFileWrite.h"
#include "platform/CRegistryText.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstring>

namespace ovento {
namespace {

bool PathExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// "<path>.<tag>-2024-05-01_10-15-30", with "-2", "-3", … when that name is taken.
QString AsideName(const QString& path, const QString& tag)
{
    // The name carries the time to the second, so a second set-aside in the same second needs the
    // numbered suffix below.
    const QString stem =
        path + QLatin1Char('.') + tag + QLatin1Char('-') +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    QString name = stem;
    // Example: if "….damaged-2024-05-01_10-15-30" is taken, "…-2" is tried, then "…-3", until a
    // free name is found; dangling links count as taken.
    for (int n = 2; PathExists(name); ++n)
        name = stem + QLatin1Char('-') + QString::number(n);
    return name;
}

} // namespace

QString CRegistryStore::DefaultFilePath()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config.isEmpty() ? QString() : config + QStringLiteral("/Ovento/registry.conf");
}

CRegistryStore::CRegistryStore(const QString& filePath) : m_strFilePath(filePath)
{
    // With no path there is no file to read, and every SetValue returns false.
    m_bWritable = !m_strFilePath.isEmpty();
    if (!m_bWritable)
        return;
    RemoveLeftoverTemporaries(m_strFilePath);
    ReadFile();
}

std::optional<RegValue> CRegistryStore::QueryValue(const QString& key, const QString& name) const
{
    // FindKey and FindValue return -1 when absent, so a missing key skips the value lookup.
    const qsizetype k = m_index.FindKey(key);
    const qsizetype v = k < 0 ? -1 : m_index.FindValue(k, name);
    if (v < 0)
        return std::nullopt;
    return m_keys[size_t(k)].values[size_t(v)].value;
}

bool CRegistryStore::SetValue(const QString& key, const QString& name, const RegValue& value)
{
    if (!m_bWritable || !CRegistryText::IsValidKeyPath(key))
        return false;
    // The copy keeps m_keys and m_index untouched if the write below fails.
    RegKeys changed = m_keys;
    qsizetype k = m_index.FindKey(key);
    const bool newKey = k < 0;
    if (newKey) {
        // A new key goes at the end, so its index is the old size; with 3 keys it gets index 3.
        k = qsizetype(changed.size());
        changed.push_back(RegKey{key, {}});
    }
    auto& values = changed[size_t(k)].values;
    // A key just added has no values, so there is nothing to look up.
    qsizetype v = newKey ? -1 : m_index.FindValue(k, name);
    const bool newValue = v < 0;
    if (newValue) {
        v = qsizetype(values.size());
        values.push_back(RegNamedValue{name, value});
    } else {
        values[size_t(v)].value = value;
    }
    if (!WriteFile(changed))
        return false;
    // The index is extended only now, with the same positions used in the copy.
    m_keys = std::move(changed);
    if (newKey)
        m_index.AddKey(key, k);
    if (newValue)
        m_index.AddValue(k, name, v);
    return true;
}

void CRegistryStore::ReadFile()
{
    if (!PathExists(m_strFilePath))
        return;
    QFile file(m_strFilePath);
    // Also sets aside a folder or other non-regular entry at the path.
    if (!QFileInfo(m_strFilePath).isFile() || !file.open(QIODevice::ReadOnly)) {
        SetAside(QStringLiteral("cannot be read (%1)").arg(file.errorString()),
                 QStringLiteral("unreadable"));
        return;
    }
    // Reading one byte past the limit detects an oversized file without reading all of it; 1048577
    // bytes read means too large.
    const QByteArray text = file.read(kMaxFileSize + 1);
    QString error;
    if (text.size() > kMaxFileSize)
        SetAside(QStringLiteral("is larger than %1 bytes").arg(kMaxFileSize),
                 QStringLiteral("damaged"));
    else if (!CRegistryText::Parse(text, m_keys, error))
        SetAside(QStringLiteral("is damaged (%1)").arg(error), QStringLiteral("damaged"));
    // The index is rebuilt from whatever m_keys holds: the parsed keys, or nothing after a
    // set-aside, since Parse leaves m_keys alone on failure.
    m_index = RegKeyIndex(m_keys);
}

void CRegistryStore::SetAside(const QString& problem, const QString& tag)
{
    const QString aside = AsideName(m_strFilePath, tag);
    // After a successful rename m_bWritable stays true, so the next SetValue creates a fresh file.
    if (QDir().rename(m_strFilePath, aside)) {
        OutputDebugString(QStringLiteral("Settings file %1 %2; kept as %3, using defaults")
                              .arg(m_strFilePath, problem, aside));
        return;
    }
    // With the bad file still in place, any write would replace it, so writing stops for this run.
    m_bWritable = false;
    OutputDebugString(QStringLiteral("Settings file %1 %2 and cannot be moved aside; using "
                                     "defaults and leaving the file untouched")
                          .arg(m_strFilePath, problem));
}

// The file is replaced in one step, so a full disk or a read-only folder leaves the settings
// saved before whole.
bool CRegistryStore::WriteFile(const RegKeys& keys)
{
    // A failure here is not checked separately; it surfaces as the write error below.
    QDir().mkpath(QFileInfo(m_strFilePath).absolutePath());
    const int error = WriteFileAtomically(m_strFilePath, CRegistryText::Format(keys));
    // Example: fail (told), fail (silent), success (run ends), fail (told again).
    const bool firstFailure = error != 0 && !m_bFailureTold;
    m_bFailureTold = error != 0;
    if (firstFailure)
        TellNotSaved(error);
    return error == 0;
}

// Once for a run of failed saves: the next one that works ends the run.
void CRegistryStore::TellNotSaved(int error) const
{
    const QString reason = QString::fromLocal8Bit(std::strerror(error));
    OutputDebugString(
        QStringLiteral("Settings file %1 not written: %2").arg(m_strFilePath, reason));
    PostMessageBox(nullptr,
                   QStringLiteral("The settings could not be saved to \"%1\" (%2). The "
                                  "settings saved before are kept in it; the changes hold "
                                  "until the program ends.")
                       .arg(m_strFilePath, reason),
                   QStringLiteral("Ovento Recorder"), MessageBoxIcon::Error);
}

} // namespace ovento
