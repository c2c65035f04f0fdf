/*
 * Resolves the user's XDG documents and data-home folders through QStandardPaths and builds the
 * program's own folders under them; when a base folder is unknown, the derived folder is empty too
 * rather than a path built from nothing.
 */
#include "Folders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace ovento {

QString GetDocumentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString GetDataHomeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString GetDefaultRecordFolder()
{
    const QString documents = GetDocumentsFolder();
    return documents.isEmpty() ? QString() : documents + QStringLiteral("/Ovento");
}

QString GetAppDataFolder()
{
    const QString dataHome = GetDataHomeFolder();
    return dataHome.isEmpty() ? QString() : dataHome + QStringLiteral("/Ovento/");
}

bool CreateFolderTree(const QString& path)
{
    // An existing path gives false, so true means only that this call made the folder.
    if (path.isEmpty() || QFileInfo::exists(path))
        return false;
    return QDir().mkpath(path);
}

} // namespace ovento
