#include "SkypeSimFixture.h"

#include "skype/CSkypeClient.h"
#include "tests/support/EventLoop.h"

#include <QDir>
#include <QDirIterator>

namespace ovento::test {

QStringList Mp3FilesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator found(folder, {QStringLiteral("*.mp3")}, QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (found.hasNext())
        files << found.next();
    return files;
}

void SkypeSimFixture::Continue(const QString& name)
{
    CSkypeClient::ExistingInstance()->GetUserFullName(SkypeSimProcess::ContinueUser(name));
}

// Commands reach Skype in the order they were queued.
bool SkypeSimFixture::WaitForCommandsDelivered()
{
    const QString marker = QStringLiteral("sync-%1").arg(++m_nSyncs);
    CSkypeClient::ExistingInstance()->GetUserFullName(marker);
    return WaitUntil(
        [&] { return m_sim.Received(QStringLiteral("get user %1 fullname").arg(marker)) == 1; });
}

bool SkypeSimFixture::WaitForScenarioDone()
{
    return WaitUntil(
        [&] { return m_sim.HasLine(QStringLiteral("scenario"), QStringLiteral("done")); });
}

int SkypeSimFixture::OutputRedirections(const QString& callId) const
{
    return m_sim.Received(
        QStringLiteral("alter call %1 set_output soundcard=\"default\" port=\"58376\"")
            .arg(callId));
}

int SkypeSimFixture::MicRedirections(const QString& callId) const
{
    return m_sim.Received(
        QStringLiteral("alter call %1 set_capture_mic port=\"58377\"").arg(callId));
}

QString SkypeSimFixture::RecordFolder() const
{
    return m_home.root() + QStringLiteral("/Recordings");
}

} // namespace ovento::test
