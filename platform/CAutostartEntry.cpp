/*
 * Manages one autostart desktop entry at a fixed path. DefaultFilePath picks that path under the
 * user's config folder. Create checks the executable, makes the folder and writes the whole entry
 * through WriteFileAtomically. Exists and Remove inspect or delete the entry. An empty path, which
 * DefaultFilePath gives when no config folder is known, makes Create, Exists and Remove return
 * false.
 */
#include "CAutostartEntry.h"

#include "platform/AtomicFileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

namespace ovento {
namespace {

// Control characters are refused because the entry is line based; a newline in the path would end
// the Exec line early.
bool HasControlCharacter(const QString& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

} // namespace

QString CAutostartEntry::DefaultFilePath()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config.isEmpty() ? QString()
                            : config + QStringLiteral("/autostart/ovento-recorder.desktop");
}

CAutostartEntry::CAutostartEntry(const QString& filePath) : m_strFilePath(filePath) {}

bool CAutostartEntry::OpenFolder() const
{
    // mkpath also returns true when the folder already exists, so calling this before every write
    // is harmless.
    return !m_strFilePath.isEmpty() && QDir().mkpath(QFileInfo(m_strFilePath).absolutePath());
}

bool CAutostartEntry::Exists() const
{
    const QFileInfo info(m_strFilePath);
    // QFileInfo::exists follows links, so isSymLink is what reports a dangling link as an existing
    // entry.
    return !m_strFilePath.isEmpty() && (info.exists() || info.isSymLink());
}

bool CAutostartEntry::Create(const QString& executablePath) const
{
    // The executable must be an absolute path to a regular file with no control characters, and
    // the folder must be made, before anything is written.
    if (!QFileInfo(executablePath).isAbsolute() || !QFileInfo(executablePath).isFile() ||
        HasControlCharacter(executablePath) || !OpenFolder())
        return false;
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Ovento Recorder\n"
                                         "Comment=Records Skype calls to MP3 files\n"
                                         "Exec=%1\n"
                                         "Terminal=false\n")
                              .arg(ExecValue(executablePath));
    // WriteFileAtomically returns 0 on success; any other value is an error number.
    return WriteFileAtomically(m_strFilePath, entry.toUtf8()) == 0;
}

bool CAutostartEntry::Remove() const
{
    return !m_strFilePath.isEmpty() && QFile::remove(m_strFilePath);
}

QString CAutostartEntry::ExecValue(const QString& executablePath)
{
    // Inside the quotes ", `, $ and \ take a backslash; % is doubled for the field codes;
    // then the value's own escaping doubles every backslash once more.
    QString quoted;
    for (QChar c : executablePath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    // Worked example: /opt/a"b%c becomes /opt/a\"b%%c in the first pass, then /opt/a\\"b%%c once
    // backslashes are doubled, and is returned inside double quotes.
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace ovento
