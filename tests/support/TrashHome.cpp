/*
 * Fixes where GIO puts the home trash for the whole process, and lets a test block that trash.
 * PinTrashHome sets HOME and XDG_DATA_HOME only while GLib reads them, then restores both, and
 * caches the resulting path in a static. BlockedTrash moves the trash folder aside and puts a file
 * in its place, and its destructor reverses both steps.
 */
#include "TrashHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <glib.h>

namespace ovento::test {
namespace {

// Sets the variable for the life of the object.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const QString& value)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, QFile::encodeName(value));
    }
    ~ScopedVariable()
    {
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_wasSet;
    QByteArray m_old;
};

} // namespace

QString PinTrashHome()
{
    static const QString trash = [] {
        // Static so the tree outlives every test of the run.
        static QTemporaryDir root;
        const QString home = root.path() + QStringLiteral("/home");
        const QString dataHome = home + QStringLiteral("/.local/share");
        QDir().mkpath(dataHome);
        const ScopedVariable homeVariable("HOME", home);
        const ScopedVariable dataVariable("XDG_DATA_HOME", dataHome);
        // GLib caches these on first call, so they are read while both variables still point at
        // the temporary tree.
        g_get_home_dir();
        g_get_user_data_dir();
        return dataHome + QStringLiteral("/Trash");
    }();
    return trash;
}

BlockedTrash::BlockedTrash() : m_aside(PinTrashHome() + QStringLiteral(".aside"))
{
    // When no trash folder exists yet, this rename and the destructor's rename back both fail,
    // leaving no folder behind.
    QDir().rename(PinTrashHome(), m_aside);
    QFile blocker(PinTrashHome());
    EXPECT_TRUE(blocker.open(QIODevice::WriteOnly)) << "the trash could not be blocked";
}

BlockedTrash::~BlockedTrash()
{
    QFile::remove(PinTrashHome());
    QDir().rename(m_aside, PinTrashHome());
}

} // namespace ovento::test
