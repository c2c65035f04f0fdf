#include "CAutoUpdater.h"

#include "platform/MessageBox.h"

#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QVersionNumber>
#include <algorithm>
#include <utility>

namespace ovento {
namespace {

constexpr qsizetype kMaxBody = 4096;

// The whole text must be a dotted number, such as "2.0.1.6"; anything else is not a version.
QVersionNumber ParseVersion(const QString& text)
{
    qsizetype end = 0;
    const QVersionNumber version = QVersionNumber::fromString(text, &end);
    if (version.isNull() || end != text.size())
        return {};
    return version.normalized();
}

} // namespace

const QString CAutoUpdater::kOwnVersion = QStringLiteral(OVENTO_VERSION);

CAutoUpdater::CAutoUpdater() : CAutoUpdater(Config()) {}

CAutoUpdater::CAutoUpdater(Config config) : m_config(std::move(config))
{
    m_delay.setSingleShot(true);
    connect(&m_delay, &QTimer::timeout, this, &CAutoUpdater::CheckForUpdate);
    m_timeLimit.setSingleShot(true);
    connect(&m_timeLimit, &QTimer::timeout, this, &CAutoUpdater::OnTimeLimit);
}

CAutoUpdater::~CAutoUpdater()
{
    Stop();
}

QUrl CAutoUpdater::DefaultBaseAddress()
{
    return QUrl(QStringLiteral(OVENTO_UPDATE_BASE_URL));
}

void CAutoUpdater::ScheduleCheck(QWidget* owner)
{
    if (m_bStarted || m_bStopped)
        return;
    m_bStarted = true;
    m_owner = owner;
    m_delay.start(m_config.delay);
}

void CAutoUpdater::Stop()
{
    m_bStopped = true;
    m_delay.stop();
    CancelRequest();
}

void CAutoUpdater::CancelRequest()
{
    m_timeLimit.stop();
    if (QNetworkReply* reply = std::exchange(m_reply, nullptr)) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

bool CAutoUpdater::HasNetworkConnection()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    return std::any_of(interfaces.begin(), interfaces.end(), [](const QNetworkInterface& i) {
        const auto flags = i.flags();
        return flags.testFlag(QNetworkInterface::IsUp) &&
               flags.testFlag(QNetworkInterface::IsRunning) &&
               !flags.testFlag(QNetworkInterface::IsLoopBack);
    });
}

QUrl CAutoUpdater::Address(const QString& file) const
{
    QUrl base = m_config.baseAddress;
    if (!base.path().endsWith(QLatin1Char('/')))
        base.setPath(base.path() + QLatin1Char('/'));
    return base.resolved(QUrl(file));
}

void CAutoUpdater::CheckForUpdate()
{
    if (m_bStopped)
        return;
    if (!m_config.isConnected()) {
        Finish(UPDATE_NO_CONNECTION);
        return;
    }
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(Address(QStringLiteral("ver.ini")));
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Update"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    m_body.clear();
    m_reply = m_network->get(request);
    m_timeLimit.start(m_config.timeLimit);
    connect(m_reply, &QNetworkReply::readyRead, this, &CAutoUpdater::OnReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &CAutoUpdater::OnFinished);
}

void CAutoUpdater::OnReadyRead()
{
    m_body += m_reply->read(kMaxBody - m_body.size());
    if (m_body.size() < kMaxBody)
        return;
    // Enough to tell a version; the rest of a long answer is never needed.
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    CancelRequest();
    Finish(ReadAnswer(status, m_body));
}

// An answer that ended in an error, or with fewer bytes than its head announced, was cut short:
// what came of it is no answer. (An HTTP error status reads as a failed open either way.)
void CAutoUpdater::OnFinished()
{
    m_timeLimit.stop();
    QNetworkReply* reply = std::exchange(m_reply, nullptr);
    reply->deleteLater();
    const qint64 received = m_body.size() + reply->bytesAvailable();
    m_body += reply->read(kMaxBody - m_body.size());
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    const bool cutShort = announced.isValid() && received < announced.toLongLong();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool failed = reply->error() != QNetworkReply::NoError || cutShort;
    Finish(failed ? UPDATE_OPEN_FAILED : ReadAnswer(status, m_body));
}

void CAutoUpdater::OnTimeLimit()
{
    CancelRequest();
    Finish(UPDATE_OPEN_FAILED);
}

CAutoUpdater::Result CAutoUpdater::ReadAnswer(int httpStatus, const QByteArray& body)
{
    // An error page is not a published version, whatever its text says.
    if (httpStatus < 200 || httpStatus > 299)
        return UPDATE_OPEN_FAILED;
    const QByteArray bytes = body.left(kMaxBody);
    const qsizetype nul = bytes.indexOf('\0');
    const QString text = QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul)).toLower();
    if (text.isEmpty() || text.contains(QLatin1Char('<')))
        return UPDATE_NOT_A_VERSION;
    // A line break after the number is how most files end; it does not make another version.
    const QVersionNumber published = ParseVersion(text.trimmed());
    if (published.isNull())
        return UPDATE_NOT_A_VERSION;
    return published > ParseVersion(kOwnVersion) ? UPDATE_AVAILABLE : UPDATE_NONE;
}

void CAutoUpdater::Finish(Result result)
{
    if (result == UPDATE_AVAILABLE)
        Announce();
    emit checked(result);
}

void CAutoUpdater::Announce()
{
    MessageBox(m_owner, QStringLiteral("New version is available! Click 'OK' to update Now!"),
               QStringLiteral("Ovento Recorder Update"), MessageBoxIcon::Information);
    // A box closed because the program is ending is no wish to update.
    if (!m_bStopped)
        QDesktopServices::openUrl(Address(QStringLiteral("download.htm")));
}

} // namespace ovento
