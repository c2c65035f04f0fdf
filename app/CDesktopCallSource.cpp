#include "CDesktopCallSource.h"

#include "desktop/CSoundServerClient.h"

namespace ovento {

bool CDesktopCallSource::PickCallToRecord(QString& id, QString& name, int& type) const
{
    if (!IsAnyCallActive())
        return false;
    const std::uint64_t call = m_client.CallNumber();
    name = m_client.CallProgram();
    if (call == 0 || name.isEmpty())
        return false;
    id = kCallId;
    type = kUnknownDirection;
    m_recordedProgram = name;
    m_recordedCall = call;
    return true;
}

// A call that began once the recorded one had ended is not active until that recording has
// stopped: the end of the recorded call must finish its recording, not hand it to the next.
bool CDesktopCallSource::IsAnyCallActive() const
{
    const std::uint64_t call = m_client.CallNumber();
    return m_enabled() && call != 0 && (m_recordedCall == 0 || call == m_recordedCall);
}

void CDesktopCallSource::StartStreams(const QString&, int recSide)
{
    m_client.StartStreams(m_mySidePort, m_remoteSidePort, recSide);
}

void CDesktopCallSource::StopStreams()
{
    m_client.StopStreams();
    m_recordedCall = 0;
}

void CDesktopCallSource::Forget()
{
    m_recordedCall = 0;
}

QString CDesktopCallSource::NameOfCalls(const QString&) const
{
    return m_recordedProgram;
}

} // namespace ovento
