/*
 * Turns the sound-server client's posted messages into call events and passes every message on to
 * the next window. A call-state message opens a numbered call named after the calling program or
 * ends it, and a server message reports the source ready or gone. Leaving the server when
 * recording such calls is turned off waits until streaming stops, since StopStreams applies the
 * setting again.
 */
#include "CDesktopCallSource.h"

namespace ovento {

void CDesktopCallSource::FollowEnabledSetting()
{
    if (m_enabled()) {
        m_client.Start();
        return;
    }
    if (!m_client.IsStarted() || m_bStreaming)
        return;
    // Stopping posts nothing: the call and the server are gone as though the client had said
    // so, after whatever it said before.
    m_client.Stop();
    PostMessage(this, WM_DESKTOP_CALL, 0, 0);
    PostMessage(this, WM_SOUND_SERVER, 0, 0);
}

bool CDesktopCallSource::IsAvailable() const
{
    return m_enabled() && m_client.IsConnected();
}

bool CDesktopCallSource::PickCallToRecord(CallIdentity& call, QString& name, int& type) const
{
    if (!IsAnyCallActive())
        return false;
    call = m_call;
    return DescribeCall(call, name, type);
}

bool CDesktopCallSource::DescribeCall(const CallIdentity& call, QString& name, int& type) const
{
    name = call.program;
    type = kUnknownDirection;
    return !name.isEmpty();
}

bool CDesktopCallSource::IsAnyCallActive() const
{
    return m_enabled() && m_bInCall;
}

void CDesktopCallSource::StartStreams(const CallIdentity&, int recSide)
{
    m_bStreaming = true;
    m_client.StartStreams(m_mySidePort, m_remoteSidePort, recSide);
}

void CDesktopCallSource::StopStreams()
{
    m_client.StopStreams();
    m_bStreaming = false;
    FollowEnabledSetting();
}

// One program is in a call at a time, so the recording's calls are the last one.
QString CDesktopCallSource::NameOfCalls(const QString&) const
{
    return m_call.program;
}

LRESULT CDesktopCallSource::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESKTOP_CALL:
        OnProgramInCall(wParam != 0, std::chrono::milliseconds(lParam));
        break;
    case WM_SOUND_SERVER:
        Tell(wParam != 0 ? &ICallEvents::OnSourceReady : &ICallEvents::OnSourceGone);
        break;
    default:
        break;
    }
    // Handled or not, each message also goes to the next window.
    return SendMessage(m_next, message, wParam, lParam);
}

void CDesktopCallSource::OnProgramInCall(bool inCall,
                                         std::chrono::milliseconds microphoneReleasedAgo)
{
    // A repeated state tells no second event.
    if (inCall == m_bInCall)
        return;
    m_bInCall = inCall;
    if (!inCall) {
        // lParam is how many milliseconds ago the microphone was released; LastEndToldLateBy
        // reports it.
        m_endToldLateBy = microphoneReleasedAgo;
        Tell(&ICallEvents::OnCallEnded, m_call);
        return;
    }
    // Ids count up from "1"; the program name comes from the client when the call begins.
    m_call = {QString::number(++m_nCalls), m_client.CallProgram()};
    Tell(&ICallEvents::OnCallInConversation, m_call);
}

} // namespace ovento
