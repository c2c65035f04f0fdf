/*
 * Tests the autostart desktop entry kept under the temporary home's config folder.
 * CGeneralProfile's SetAutoStart and RemoveAutoStart create and delete it, an entry that already
 * exists is kept, and failure is reported when the folder cannot be made. CAutostartEntry is
 * checked directly for how its Exec value quotes a path and for refusing executables no entry
 * could start. Where desktop-file-validate and gio are installed, a written entry is validated and
 * launched, and a marker script proves its Exec line ran; without them those steps skip.
 */
#include "platform/CAutostartEntry.h"

#include "settings/CGeneralProfile.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace ovento;

namespace {

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    // A missing file and an empty file both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs a tool on the entry; the exit code, or -1 when the tool is not installed.
int RunTool(const QString& tool, const QStringList& arguments, QString* output = nullptr)
{
    // The tool is looked up on PATH; -1 lets the caller skip rather than fail where the tool is
    // absent.
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return -1;
    QProcess process;
    // With the channels merged, output holds both standard output and standard error, where the
    // validator writes its complaints.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(60000);
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return process.exitCode();
}

// A script that leaves a marker file beside itself when it runs.
QString MakeMarkerScript(const QString& folder)
{
    QDir().mkpath(folder);
    const QString script = folder + "/start me";
    QFile file(script);
    file.open(QIODevice::WriteOnly);
    // The marker lands beside the script whatever folder it sits in, found through dirname of $0.
    // The quotes keep a folder with spaces or odd characters intact.
    file.write("#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n");
    file.close();
    // Only the owner gets the execute bit, which is enough for the launch to run it.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

class CAutostartEntryTest : public ::testing::Test
{
protected:
    test::TempHome home;
    // The fixture expects this entry path under the temporary home's config folder, and the first
    // test checks it against DefaultFilePath.
    const QString path = home.configHome() + "/autostart/ovento-recorder.desktop";
};

} // namespace

TEST_F(CAutostartEntryTest, SetAutoStartWritesAValidEntryForThisProgram)
{
    EXPECT_EQ(CAutostartEntry::DefaultFilePath(), path);
    CGeneralProfile profile;
    EXPECT_TRUE(profile.SetAutoStart());
    const QString text = QString::fromUtf8(ReadFile(path));
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n")) << text.toStdString();
    // The Exec value is this test binary's own path, in double quotes.
    EXPECT_TRUE(text.contains("\nExec=\"" + QCoreApplication::applicationFilePath() + "\"\n"))
        << text.toStdString();
    QString complaints;
    const int validation = RunTool("desktop-file-validate", {path}, &complaints);
    if (validation < 0)
        GTEST_SKIP() << "desktop-file-validate is not installed";
    EXPECT_EQ(validation, 0) << complaints.toStdString();
    // A clean file gives no output at all, so even warnings that leave the exit code at 0 fail
    // here.
    EXPECT_TRUE(complaints.isEmpty()) << complaints.toStdString();
}

TEST_F(CAutostartEntryTest, AnExistingEntryIsLeftAsItIs)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nExec=/opt/old-copy/ovento-recorder\n");
    file.close();
    CGeneralProfile profile;
    EXPECT_TRUE(profile.SetAutoStart());
    // The old entry points at another copy of the program, yet SetAutoStart reports success and
    // leaves the file byte for byte as it was.
    EXPECT_EQ(ReadFile(path), "[Desktop Entry]\nExec=/opt/old-copy/ovento-recorder\n");
}

TEST_F(CAutostartEntryTest, RemoveAutoStartLeavesNoEntry)
{
    CGeneralProfile profile;
    // Removing when there is no entry still succeeds, both before the entry is made and after it
    // has been deleted.
    EXPECT_TRUE(profile.RemoveAutoStart()) << "nothing to delete";
    ASSERT_TRUE(profile.SetAutoStart());
    EXPECT_TRUE(profile.RemoveAutoStart());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(profile.RemoveAutoStart());
}

TEST_F(CAutostartEntryTest, SetAutoStartFailsWhenNoEntryCanBeWritten)
{
    QFile blocker(home.configHome() + "/autostart");
    // A regular file named autostart means the folder cannot be created.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    EXPECT_FALSE(CGeneralProfile().SetAutoStart());
}

TEST_F(CAutostartEntryTest, TheExecLineStartsAProgramWhateverItsPathHolds)
{
    // The folder holds double and single quotes, a dollar sign, backticks, a backslash, spaces and
    // non-ASCII letters, which a shell or an Exec parser would otherwise treat specially.
    const QString script = MakeMarkerScript(home.root() + "/odd \"dir\" $HOME `x` \\back 'q' ünï");
    const CAutostartEntry entry(home.root() + "/entry.desktop");
    ASSERT_TRUE(entry.Create(script));
    QString complaints;
    const int validation = RunTool("desktop-file-validate", {entry.FilePath()}, &complaints);
    if (validation < 0)
        GTEST_SKIP() << "desktop-file-validate is not installed";
    EXPECT_EQ(validation, 0) << complaints.toStdString();

    QString launch;
    // gio parses the Exec line the way a desktop does, so a zero exit means the quoting was read
    // back as the right program.
    const int launched = RunTool("gio", {"launch", entry.FilePath()}, &launch);
    if (launched < 0)
        GTEST_SKIP() << "gio is not installed";
    EXPECT_EQ(launched, 0) << launch.toStdString();
    const QString marker = QFileInfo(script).absolutePath() + "/started";
    // The marker is polled because the launched script may finish after gio returns.
    EXPECT_TRUE(test::WaitUntil([&] { return QFile::exists(marker); }));
}

TEST_F(CAutostartEntryTest, ExecValueEscapesWhatDesktopFilesReserve)
{
    struct Case
    {
        const char* path;
        const char* exec;
    };
    const Case cases[] = {
        {"/usr/bin/ovento-recorder", R"("/usr/bin/ovento-recorder")"},
        {"/opt/my apps/ovento", R"("/opt/my apps/ovento")"},
        {R"(/a"b$c`d\e)", R"("/a\\"b\\$c\\`d\\\\e")"},
        {"/100%/x", R"("/100%%/x")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CAutostartEntry::ExecValue(c.path), c.exec) << c.path;
}

TEST_F(CAutostartEntryTest, RefusesPathsNoEntryCanStart)
{
    const CAutostartEntry entry(home.root() + "/entry.desktop");
    const QString script = MakeMarkerScript(home.root() + "/bin");
    // Four refusals are tried: an empty path, a relative path, a missing file and a directory.
    for (const QString& executable :
         {QString(), QString("relative/ovento"), home.root() + "/missing", home.root() + "/bin"})
        EXPECT_FALSE(entry.Create(executable)) << executable.toStdString();
    // No refused call may leave a file behind, and the same entry still accepts a real executable
    // afterwards.
    EXPECT_FALSE(entry.Exists());
    EXPECT_TRUE(entry.Create(script));
}
