#include "CSkypeClient.h"

// The commands the client asks Skype: the queries that follow a call, and the redirection of a
// call's audio to the recorder's ports.

#include "skype/CCallTable.h"

namespace ovento {
namespace {

QString CallQuery(const QString& id, const char* property)
{
    return QStringLiteral("get call ") + id + u' ' + QLatin1String(property);
}

QString Quoted(const QString& text)
{
    return u'"' + text + u'"';
}

} // namespace

void CSkypeClient::GetCallStatus(const QString& id)
{
    QueueCommand(CallQuery(id, "status"));
}

void CSkypeClient::GetCallPartnerHandle(const QString& id)
{
    QueueCommand(CallQuery(id, "partner_handle"));
}

void CSkypeClient::GetCallType(const QString& id)
{
    QueueCommand(CallQuery(id, "type"));
}

void CSkypeClient::GetCallTargetIdentity(const QString& id)
{
    QueueCommand(CallQuery(id, "target_identity"));
}

void CSkypeClient::GetCallConfParticipantsCount(const QString& id)
{
    QueueCommand(CallQuery(id, "conf_participants_count"));
}

void CSkypeClient::GetCallConfParticipant(const QString& id, const QString& n)
{
    QueueCommand(CallQuery(id, "conf_participant") + u' ' + n);
}

bool CSkypeClient::SetCaptureMic(const QString& id, const QString& port)
{
    return QueueCommand(QStringLiteral("alter call ") + id +
                        QStringLiteral(" set_capture_mic port=") + Quoted(port));
}

bool CSkypeClient::SetOutput(const QString& id, const QString& port)
{
    return QueueCommand(
        QStringLiteral("alter call ") + id + QStringLiteral(" set_output soundcard=") +
        Quoted(QStringLiteral("default")) + QStringLiteral(" port=") + Quoted(port));
}

void CSkypeClient::QueryCallDetails(const QString& id)
{
    // Only while no call is known: a call already in the table is followed by its own texts.
    if (m_pCalls->CountCalls() != 0)
        return;
    GetCallPartnerHandle(id);
    GetCallType(id);
    GetCallStatus(id);
    GetCallConfParticipantsCount(id);
}

} // namespace ovento
