/*
 * Tests Trash::Move against a trash folder pinned by test support. A moved file must vanish from
 * its place and appear under files/, with an info file whose Path= line, once percent-decoded,
 * gives the original path. TrashedOriginals reads the info files back into a map from original
 * path to trashed contents, and the tests compare that map with what they moved. Each test starts
 * with the pinned trash removed and a fresh temporary home.
 */
#include "platform/Trash.h"

#include "tests/support/TempHome.h"
#include "tests/support/TrashHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>
#include <gtest/gtest.h>

using namespace ovento;

namespace {

// The environment is registered while the binary loads, before any test runs, and gtest owns the
// object it is given.
[[maybe_unused]] const auto* const kTrashHome =
    ::testing::AddGlobalTestEnvironment(new test::TrashHomeEnvironment);

// Parent folders are made first, so nested paths such as a/call.mp3 work. The path is returned so
// a call can create a file and name it in one step.
QString MakeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
    return path;
}

// The original paths noted in the trash's info files, decoded, with what the trashed file holds.
QMap<QString, QByteArray> TrashedOriginals()
{
    QMap<QString, QByteArray> originals;
    const QString trash = test::PinTrashHome();
    for (const QString& name : QDir(trash + "/info").entryList({"*.trashinfo"}, QDir::Files)) {
        QFile info(trash + "/info/" + name);
        if (!info.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : info.readAll().split('\n')) {
            if (!line.startsWith("Path="))
                continue;
            // Each info file pairs with the trashed file of the same name minus the ten-character
            // ".trashinfo" suffix, for example "call.mp3.trashinfo" with files/call.mp3.
            QFile trashed(trash + "/files/" + name.chopped(int(qstrlen(".trashinfo"))));
            trashed.open(QIODevice::ReadOnly);
            // mid(5) drops "Path=". The rest is percent-decoded to raw bytes and then decoded as a
            // local file name, so "%C3%A9" in the file becomes "é" only once.
            originals[QFile::decodeName(QByteArray::fromPercentEncoding(line.mid(5)))] =
                trashed.readAll();
        }
    }
    return originals;
}

class TrashTest : public ::testing::Test
{
protected:
    // Items trashed by earlier tests would otherwise show up in TrashedOriginals and in the file
    // count.
    void SetUp() override { QDir(test::PinTrashHome()).removeRecursively(); }

    test::TempHome home;
};

TEST_F(TrashTest, NamesWithPercentSpacesAndNonAsciiComeBackToTheirOwnPaths)
{
    // These names hold a literal percent sign, text that looks like escapes, doubled and trailing
    // spaces, non-ASCII characters and a newline. Each must come back as exactly its own path, so
    // nothing may be decoded twice and the newline must not split the Path= line.
    const QString names[] = {
        "100% sure.mp3",    "a%2Fb.mp3",          "two  spaces .mp3",
        "Ünïcødé 通話.mp3", "%C3%A9 literal.mp3", "new\nline.mp3",
    };
    QMap<QString, QByteArray> expected;
    for (const QString& name : names) {
        const QString path = MakeFile(home.documents() + "/Ovento/" + name, name.toUtf8());
        ASSERT_EQ(Trash::Move(path), Trash::Result::Trashed) << name.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path));
        expected[path] = name.toUtf8();
    }
    EXPECT_EQ(TrashedOriginals(), expected);
}

TEST_F(TrashTest, TwoFilesOfOneNameBothLandAndKeepTheirPaths)
{
    const QString first = MakeFile(home.documents() + "/a/call.mp3", "first");
    const QString second = MakeFile(home.documents() + "/b/call.mp3", "second");
    ASSERT_EQ(Trash::Move(first), Trash::Result::Trashed);
    ASSERT_EQ(Trash::Move(second), Trash::Result::Trashed);
    EXPECT_EQ(TrashedOriginals(),
              (QMap<QString, QByteArray>{{first, "first"}, {second, "second"}}));
    // Both files are named call.mp3, so the trash has to keep them under two different names in
    // files/.
    EXPECT_EQ(QDir(test::PinTrashHome() + "/files").entryList(QDir::Files).size(), 2);
}

TEST_F(TrashTest, AMissingFileIsGone)
{
    EXPECT_EQ(Trash::Move(home.documents() + "/never.mp3"), Trash::Result::Gone);
    // An empty path is treated the same as a path that does not exist.
    EXPECT_EQ(Trash::Move(QString()), Trash::Result::Gone);
}

TEST_F(TrashTest, AFileThatCannotBeTrashedStaysWhereItWasWithAReason)
{
    const QString path = MakeFile(home.documents() + "/kept.mp3", "kept");
    QString reason;
    {
        // The trash is blocked only inside this block; after it the reason, the file left in place
        // and the empty trash are checked.
        const test::BlockedTrash blocked;
        EXPECT_EQ(Trash::Move(path, &reason), Trash::Result::Failed);
    }
    EXPECT_FALSE(reason.isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "kept");
    EXPECT_TRUE(TrashedOriginals().isEmpty());
    // No files/ copy may be made relative to the current directory either.
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + "/files/kept.mp3"));
}

} // namespace
