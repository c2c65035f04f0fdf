#include "CDesktopCallSource.h"

#include "desktop/CSoundServerClient.h"

namespace ovento {

bool CDesktopCallSource::PickCallToRecord(QString& id, QString& name, int& type) const
{
    if (!IsAnyCallActive())
        return false;
    id = kCallId;
    name = m_client.CallProgram();
    type = kUnknownDirection;
    m_recordedProgram = name;
    return !name.isEmpty();
}

bool CDesktopCallSource::IsAnyCallActive() const
{
    return m_enabled() && !m_client.CallProgram().isEmpty();
}

void CDesktopCallSource::StartStreams(const QString&, int recSide)
{
    m_client.StartStreams(m_mySidePort, m_remoteSidePort, recSide);
}

void CDesktopCallSource::StopStreams()
{
    m_client.StopStreams();
}

QString CDesktopCallSource::NameOfCalls(const QString&) const
{
    return m_recordedProgram;
}

} // namespace ovento
