/*
 * Checks that the record and data folders sit under a throw-away home's documents and data
 * folders. It also checks that CreateFolderTree builds missing parents but returns false for an
 * existing folder, a file, a path below a file, or an empty path.
 */
#include "platform/Folders.h"

#include "tests/support/TempHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace ovento;

TEST(Folders, ProgramFoldersLiveUnderTheUsersXdgFolders)
{
    test::TempHome home;
    EXPECT_EQ(GetDefaultRecordFolder(), home.documents() + "/Ovento");
    // The data folder ends in a slash; the record folder does not.
    EXPECT_EQ(GetAppDataFolder(), home.dataHome() + "/Ovento/");
}

TEST(Folders, CreateFolderTreeMakesParentsAndRefusesExistingPaths)
{
    test::TempHome home;
    const QString deep = home.root() + "/a/b/c";
    EXPECT_TRUE(CreateFolderTree(deep));
    EXPECT_TRUE(QDir(deep).exists());
    EXPECT_FALSE(CreateFolderTree(deep)) << "an existing folder reports already-exists";
    QFile file(home.root() + "/plain");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(CreateFolderTree(file.fileName()));
    EXPECT_FALSE(CreateFolderTree(file.fileName() + "/below"));
    EXPECT_FALSE(CreateFolderTree(QString()));
}
