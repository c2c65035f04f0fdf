#include "audio/CAudioServer.h"
#include "platform/InstanceLock.h"
#include "platform/MessageBox.h"
#include "settings/CGeneralProfile.h"
#include "tests/support/AudioPortsTest.h"
#include "tests/support/EventLoop.h"
#include "tests/support/PortSquatter.h"
#include "tests/support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace ovento;
using namespace std::chrono_literals;

namespace {

QString RecorderPath()
{
    return qEnvironmentVariable("OVENTO_RECORDER");
}

// Reads the kernel's lock table rather than trying the lock: a probe that took the lock,
// even for a moment, would make a recorder starting just then end as a second copy.
bool LockHeldBy(qint64 pid)
{
    struct stat lockFile
    {};
    const QByteArray path = QFile::encodeName(InstanceLock::LockFilePath("Ovento_RECORDER"));
    if (::stat(path.constData(), &lockFile) != 0)
        return false;
    const QString inode = QString::number(lockFile.st_ino);
    QFile table("/proc/locks");
    if (!table.open(QIODevice::ReadOnly))
        return false;
    // "1: FLOCK  ADVISORY  WRITE 4242 fd:01:1234 0 EOF": the pid, then device:inode.
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[4].toLongLong() == pid &&
            fields[5].split(':').last() == inode.toLatin1())
            return true;
    }
    return false;
}

bool TakesTheLock(const QProcess& recorder)
{
    return test::WaitUntil([&] { return LockHeldBy(recorder.processId()); });
}

bool LockHeldByAnyone()
{
    InstanceLock probe(QStringLiteral("Ovento_RECORDER"));
    return !probe.TryAcquire() && probe.AlreadyHeld();
}

} // namespace

using SingleInstance = test::AudioPortsTest;

TEST_F(SingleInstance, ASecondStartEndsAtOnceAndLeavesTheFirstRunning)
{
    test::TempHome home;
    QProcess first;
    first.start(RecorderPath(), {});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(TakesTheLock(first)) << "the first copy takes the lock";

    QProcess second;
    second.start(RecorderPath(), {});
    ASSERT_TRUE(second.waitForFinished(20000)) << "the second copy ends by itself";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().isEmpty()) << "silently";
    EXPECT_EQ(first.state(), QProcess::Running);

    first.kill(); // SIGKILL: no chance to release anything
    ASSERT_TRUE(first.waitForFinished());
    EXPECT_FALSE(LockHeldByAnyone());

    QProcess third;
    third.start(RecorderPath(), {});
    ASSERT_TRUE(third.waitForStarted());
    EXPECT_TRUE(TakesTheLock(third)) << "a new start works after a crash";
    third.terminate(); // ends as Exit does
    EXPECT_TRUE(third.waitForFinished(20000));
    EXPECT_EQ(third.exitCode(), 0);
}

TEST_F(SingleInstance, TerminationSavesTheSettingsLikeExit)
{
    test::TempHome home;
    // Three numbers are not a position: the window keeps its own place, and only a save at
    // the end turns them into four.
    QDir().mkpath(home.configHome() + "/Ovento");
    QFile stored(home.configHome() + "/Ovento/registry.conf");
    ASSERT_TRUE(stored.open(QIODevice::WriteOnly));
    stored.write("[software\\Ovento\\config]\n"
                 "position = string:\"1,2,3\"\n"
                 "rectype = binary:01\n");
    stored.close();
    QProcess recorder;
    recorder.start(RecorderPath(), {});
    ASSERT_TRUE(recorder.waitForStarted());
    ASSERT_TRUE(TakesTheLock(recorder));
    recorder.terminate();
    ASSERT_TRUE(recorder.waitForFinished(20000));
    EXPECT_EQ(recorder.exitCode(), 0);
    CGeneralProfile settings;
    settings.Load();
    EXPECT_EQ(CGeneralProfile::ParsePosition(settings.m_strPosition).size(), 4u)
        << "the window position is saved at exit: " << settings.m_strPosition.toStdString();
    EXPECT_TRUE(settings.m_bRecType) << "the other settings are kept";
}

TEST_F(SingleInstance, TerminationEndsTheProgramWhileAStartUpMessageWaitsForTheUser)
{
    test::TempHome home;
    test::PortSquatter squatter(CAudioServer::kMySidePort);
    ASSERT_TRUE(squatter.IsListening());
    QProcess recorder;
    recorder.start(RecorderPath(), {});
    ASSERT_TRUE(recorder.waitForStarted());
    ASSERT_TRUE(TakesTheLock(recorder));
    recorder.terminate(); // arrives before or while the port message is up: both must end it
    ASSERT_TRUE(recorder.waitForFinished(20000)) << "the unanswered box keeps the program alive";
    EXPECT_EQ(recorder.exitCode(), 0);
}
