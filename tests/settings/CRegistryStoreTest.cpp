/*
 * Tests CRegistryStore, the text file of keyed values that lives in the user's config folder. Each
 * fixture test gets a temporary home and captures debug lines, and path is where DefaultFilePath
 * is expected to point. Most tests write raw file text, open a store, and then check queries,
 * writes and what ends up on disk. The cases cover lookups that ignore case, damaged or unreadable
 * files moved aside under timestamped names, a file that cannot be moved and so is never
 * overwritten, a full disk that keeps the old file and tells the user once per run of failures,
 * and key paths the format cannot hold.
 */
#include "platform/CRegistryStore.h"

#include "platform/MessageBox.h"
#include "tests/support/DebugLines.h"
#include "tests/support/MessageBoxes.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace ovento;

namespace {

const QString kKey = QStringLiteral("software\\Ovento\\config");

void WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The files beside the settings file whose names start with it, apart from itself.
QStringList AsideFiles(const QString& path)
{
    const QFileInfo info(path);
    // The pattern needs a dot after the full file name, so registry.conf itself never matches.
    QStringList names = QDir(info.absolutePath()).entryList({info.fileName() + ".*"});
    return names;
}

class CRegistryStoreTest : public ::testing::Test
{
protected:
    test::TempHome home;
    test::DebugLines debug;
    const QString path = home.configHome() + "/Ovento/registry.conf";
    // A dword of 1 that the tests write and expect back.
    const RegValue one{RegKind::Dword, ToRegDword(1)};
};

} // namespace

TEST_F(CRegistryStoreTest, LivesInTheUsersConfigFolder)
{
    EXPECT_EQ(CRegistryStore::DefaultFilePath(), path);
}

TEST_F(CRegistryStoreTest, AWrittenValueIsThereForTheNextStore)
{
    {
        // This store lives in its own scope, so the store opened after it can only see the value
        // through the file.
        CRegistryStore store;
        EXPECT_FALSE(store.QueryValue(kKey, "amode"));
        EXPECT_TRUE(store.SetValue(kKey, "amode", one));
        EXPECT_EQ(store.QueryValue("SOFTWARE\\ovento\\Config", "AMODE"), one)
            << "keys and names ignore case";
    }
    CRegistryStore again;
    EXPECT_EQ(again.QueryValue(kKey, "amode"), one);
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files),
              QStringList{"registry.conf"})
        << "no temporary file is left behind";
}

// Many keys and values, found in any letter case (non-ASCII too) once loaded, and a changed
// value replaces the one it matches rather than adding another.
TEST_F(CRegistryStoreTest, LargeFilesKeepEveryKeyAndValueApart)
{
    QByteArray text;
    // 200 keys with 100 values each, and non-ASCII letters in both key and value names.
    for (int k = 0; k < 200; ++k) {
        text += "[software\\Ovento\\Ä" + QByteArray::number(k) + "]\n";
        for (int v = 0; v < 100; ++v)
            text += "wert" + QByteArray::number(v) +
                    "ß = dword:" + QByteArray::number(k * 100 + v) + "\n";
    }
    WriteFile(path, text);
    CRegistryStore store;
    const auto dword = [](int n) {
        return RegValue{RegKind::Dword, ToRegDword(std::uint32_t(n))};
    };
    EXPECT_EQ(store.QueryValue(QString::fromUtf8("software\\Ovento\\ä0"), "WERT0ß"), dword(0));
    EXPECT_EQ(store.QueryValue(QString::fromUtf8("SOFTWARE\\ovento\\Ä199"), "Wert99ß"),
              dword(19999));
    EXPECT_FALSE(store.QueryValue(QString::fromUtf8("software\\Ovento\\Ä200"), "wert0ß"));
    EXPECT_FALSE(store.QueryValue(QString::fromUtf8("software\\Ovento\\Ä1"), "wert100ß"));

    // Differs from "wert5ß" under "Ä7" only in case, so it replaces that value instead of adding
    // one.
    EXPECT_TRUE(store.SetValue(QString::fromUtf8("software\\ovento\\ä7"), "WERT5ß", one));
    EXPECT_TRUE(store.SetValue(QString::fromUtf8("software\\Ovento\\Ä7"), "new", one));
    EXPECT_TRUE(store.SetValue(QString::fromUtf8("software\\Ovento\\Ä200"), "wert0ß", one));
    CRegistryStore again;
    EXPECT_EQ(again.QueryValue(QString::fromUtf8("software\\Ovento\\Ä7"), "wert5ß"), one);
    EXPECT_EQ(again.QueryValue(QString::fromUtf8("software\\Ovento\\Ä7"), "wert6ß"), dword(706));
    EXPECT_EQ(again.QueryValue(QString::fromUtf8("software\\Ovento\\Ä7"), "NEW"), one);
    EXPECT_EQ(again.QueryValue(QString::fromUtf8("software\\Ovento\\Ä200"), "wert0ß"), one);
    const QByteArray written = ReadFile(path);
    // 200 original keys plus the new "Ä200" give 201 headers. 20000 original values plus "new" and
    // "Ä200\wert0ß" give 20002 dword lines.
    EXPECT_EQ(written.count("[software\\Ovento\\"), 201);
    EXPECT_EQ(written.count(" = dword:"), 20002);
}

TEST_F(CRegistryStoreTest, AFileThatIsNoSettingsTextIsKeptAsideAndDefaultsUsed)
{
    struct Case
    {
        const char* name;
        QByteArray content;
    };
    const Case cases[] = {
        {"foreign ini", "[General]\ngeometry=@ByteArray(\\x1\\x2)\n"},
        {"binary junk", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"cut short", "[software\\Ovento\\config]\nsfolder = string:\"/home/a"},
        {"too large", "[k]\n" + QByteArray(CRegistryStore::kMaxFileSize, '#')},
    };
    // The aside name is the file name plus ".damaged-" and a timestamp to the second.
    const QRegularExpression asideName(
        R"(^registry\.conf\.damaged-\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d$)");
    for (const Case& c : cases) {
        // Clears the folder so that aside files from an earlier case are not counted.
        QDir(QFileInfo(path).absolutePath()).removeRecursively();
        WriteFile(path, c.content);
        debug.Clear();

        CRegistryStore store;
        EXPECT_FALSE(store.QueryValue(kKey, "amode")) << c.name;
        const QStringList aside = AsideFiles(path);
        ASSERT_EQ(aside.size(), 1) << c.name;
        EXPECT_TRUE(asideName.match(aside[0]).hasMatch()) << aside[0].toStdString();
        const QString asidePath = QFileInfo(path).absolutePath() + "/" + aside[0];
        EXPECT_EQ(ReadFile(asidePath), c.content) << "nothing of it is lost: " << c.name;
        ASSERT_EQ(debug.Lines().size(), 1) << c.name;
        EXPECT_TRUE(debug.Lines()[0].contains(path) && debug.Lines()[0].contains(asidePath))
            << debug.Lines()[0].toStdString();

        // After a damaged file the store still writes a new file, and the aside copy stays as it
        // was.
        EXPECT_TRUE(store.SetValue(kKey, "amode", one)) << c.name;
        EXPECT_EQ(CRegistryStore().QueryValue(kKey, "amode"), one) << c.name;
        EXPECT_EQ(ReadFile(asidePath), c.content) << c.name;
    }
}

TEST_F(CRegistryStoreTest, TwoDamagedFilesInOneSecondAreBothKept)
{
    WriteFile(path, "first damage");
    CRegistryStore first;
    WriteFile(path, "second damage");
    CRegistryStore second;
    // Two stores opened back to back most likely name their aside files in the same second; a
    // count of 2 shows the second did not replace the first.
    EXPECT_EQ(AsideFiles(path).size(), 2);
}

TEST_F(CRegistryStoreTest, AnUnreadableFileIsKeptAsideToo)
{
    QDir().mkpath(path); // a folder where the file should be
    CRegistryStore store;
    const QStringList aside = AsideFiles(path);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(aside[0].startsWith("registry.conf.unreadable-")) << aside[0].toStdString();
    EXPECT_TRUE(store.SetValue(kKey, "amode", one));
    EXPECT_EQ(debug.Lines().size(), 1);
}

TEST_F(CRegistryStoreTest, AFileThatCannotBeMovedAsideIsNeverOverwritten)
{
    WriteFile(path, "damaged");
    const QString folder = QFileInfo(path).absolutePath();
    const auto readable = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                          QFile::ReadOther | QFile::ExeOther;
    // Gives the owner write access to the parent folders so that only the settings folder lacks
    // it.
    for (const QString& open : {home.root(), home.home(), home.configHome()})
        QFile::setPermissions(open, readable | QFile::WriteOwner);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther |
                                    QFile::WriteOther);
    // Without write access to the folder, the file cannot be renamed.
    QFile::setPermissions(folder, readable); // the file can be changed but not moved
    const auto check = [&] {
        CRegistryStore store;
        // Once the folder could be written again, the store still keeps away from the file.
        QFile::setPermissions(folder, readable | QFile::WriteOwner);
        // The write must fail and leave the file's content alone, with the one debug line from
        // opening.
        return !store.SetValue(kKey, "amode", one) && ReadFile(path) == "damaged" &&
               debug.Lines().size() == 1;
    };
    if (geteuid() != 0) {
        EXPECT_TRUE(check());
        return;
    }
    // Folder permissions do not bind the superuser: check as an ordinary user who owns the
    // folder but not the file.
    const uid_t nobody = 65534;
    // The child process drops to this user before running check: it exits with 2 if it cannot
    // switch, and with 1 if check fails.
    ASSERT_EQ(chown(QFile::encodeName(folder).constData(), nobody, nobody), 0);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (setgid(nobody) != 0 || setuid(nobody) != 0)
                _exit(2);
            _exit(check() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(CRegistryStoreTest, AFailedWriteChangesNothing)
{
    // A file sits where the settings folder must go, so creating the folder fails.
    WriteFile(home.configHome() + "/Ovento", "a file where the folder should be");
    CRegistryStore store;
    EXPECT_FALSE(store.SetValue(kKey, "amode", one));
    // The failed write is not kept in memory either.
    EXPECT_FALSE(store.QueryValue(kKey, "amode"));
}

// A full disk: the file keeps what was saved before (it is replaced, never emptied), and the
// user is told once for the run of failed saves, again only after a save worked in between.
TEST_F(CRegistryStoreTest, AFullDiskKeepsTheSavedFileAndIsToldOnce)
{
    const test::SmallDisk disk(home.configHome());
    if (!disk.Mounted())
        GTEST_SKIP() << "a full file system needs a tmpfs mount, which is not permitted here";
    QStringList told;
    // Collects message box texts instead of showing them.
    SetMessageBoxHandler([&](const QString& text, const QString&) { told.append(text); });
    CRegistryStore store;
    ASSERT_TRUE(store.SetValue(kKey, "amode", one));
    const QByteArray saved = ReadFile(path);
    disk.Fill();
    const RegValue two{RegKind::Dword, ToRegDword(2)};
    EXPECT_FALSE(store.SetValue(kKey, "amode", two));
    // A second failure in the same run adds no message.
    EXPECT_FALSE(store.SetValue(kKey, "asample", two));
    EXPECT_EQ(ReadFile(path), saved);
    EXPECT_EQ(CRegistryStore().QueryValue(kKey, "amode"), one);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(path)) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains("No space left on device")) << told[0].toStdString();

    // Freeing space lets the next save succeed, which ends the run of failures, so the next
    // failure is told again.
    ASSERT_TRUE(QFile::remove(disk.Path("filler")));
    EXPECT_TRUE(store.SetValue(kKey, "amode", two));
    disk.Fill();
    EXPECT_FALSE(store.SetValue(kKey, "asample", two));
    EXPECT_EQ(told.size(), 2) << "a new run of failures is told again";
    EXPECT_EQ(AsideFiles(path), QStringList{}) << "no temporary file is left behind";
    test::PassOverMessageBoxes();
}

TEST_F(CRegistryStoreTest, RefusesKeyPathsTheFileCannotHold)
{
    CRegistryStore store;
    // Refused keys: empty, an empty path segment, a trailing backslash, a leading space, and a
    // newline.
    for (const QString& key :
         {QString(), QString("a\\\\b"), QString("a\\"), QString(" a"), QString("a\nb")}) {
        EXPECT_FALSE(store.SetValue(key, "v", one)) << key.toStdString();
        EXPECT_FALSE(store.QueryValue(key, "v"));
    }
    // Refused keys never cause the file to be created.
    EXPECT_FALSE(QFile::exists(path));
}
