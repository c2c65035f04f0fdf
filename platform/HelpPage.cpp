/*
 * Looks for the shipped help page relative to the executable's folder, trying the installed
 * location before the build-tree copy, and returns the canonical path of the first readable file.
 */
#include "HelpPage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ovento {

QString FindHelpPage(const QString& programFolder)
{
    if (programFolder.isEmpty())
        return {};
    const QDir folder(programFolder);
    for (const QString& candidate :
         {QStringLiteral("../share/ovento-recorder/help.htm"), QStringLiteral("help.htm")}) {
        const QFileInfo page(folder.filePath(candidate));
        if (page.isFile() && page.isReadable())
            return page.canonicalFilePath();
    }
    return {};
}

QString FindHelpPage()
{
    return FindHelpPage(QCoreApplication::applicationDirPath());
}

} // namespace ovento
