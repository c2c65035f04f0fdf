/*
 * Points HOME and the XDG folders at a temporary tree, and puts them back when destroyed. Point
 * records each variable's state before the first change, whether it was set and its value. The
 * destructor can then restore it or unset it exactly. QStandardPaths test mode is switched off so
 * that its paths follow these variables.
 */
#include "TempHome.h"

#include <QDir>
#include <QStandardPaths>

namespace ovento::test {

TempHome::TempHome()
{
    QStandardPaths::setTestModeEnabled(false);
    Point("HOME", home());
    Point("XDG_CONFIG_HOME", configHome());
    Point("XDG_DATA_HOME", dataHome());
    Point("XDG_RUNTIME_DIR", runtimeDir());
    QDir().mkpath(home());
    QDir().mkpath(configHome());
    QDir().mkpath(dataHome());
    QDir().mkpath(runtimeDir());
    // Owner-only access, as the XDG base directory rules require of a runtime folder.
    QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TempHome::~TempHome()
{
    for (const auto& [name, saved] : m_saved) {
        if (saved.first)
            qputenv(name.constData(), saved.second);
        else
            qunsetenv(name.constData());
    }
}

QString TempHome::home() const
{
    return m_dir.path() + QStringLiteral("/home");
}
QString TempHome::configHome() const
{
    return home() + QStringLiteral("/.config");
}
QString TempHome::dataHome() const
{
    return home() + QStringLiteral("/.local/share");
}
QString TempHome::documents() const
{
    return home() + QStringLiteral("/Documents");
}
QString TempHome::runtimeDir() const
{
    return m_dir.path() + QStringLiteral("/run");
}

void TempHome::Point(const char* variable, const QString& value)
{
    const QByteArray name(variable);
    // Only the first state is kept, so pointing a variable twice still restores what it held
    // before the object.
    if (!m_saved.count(name))
        m_saved[name] = {qEnvironmentVariableIsSet(variable), qgetenv(variable)};
    qputenv(variable, QFile::encodeName(value));
}

} // namespace ovento::test
