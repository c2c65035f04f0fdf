#pragma once

#include "app/ICallSource.h"
#include "desktop/CSoundServerClient.h"
#include "platform/Window.h"

#include <cstdint>
#include <functional>

namespace ovento {

// Calls made in other programs, as the sound-server client sees them: one call at a time,
// named after the program, its direction unknown. It owns the client and is the window the
// client posts to; it turns those messages into call events and hands them on to the next
// window (the main window, for the user line).
class CDesktopCallSource : public ICallSource, public Window
{
public:
    static constexpr int kUnknownDirection = 3;

    // enabled: whether such calls are recorded at all ("dcall"); the ports are the audio
    // server's.
    CDesktopCallSource(std::function<bool()> enabled, std::uint16_t mySidePort,
                       std::uint16_t remoteSidePort, HWND next = nullptr,
                       const CSoundServerClient::Timings& timings = {})
        : m_enabled(std::move(enabled)), m_mySidePort(mySidePort), m_remoteSidePort(remoteSidePort),
          m_next(next), m_client(this, timings)
    {}

    CSoundServerClient& Client() { return m_client; }
    // Connects to the sound server while calls in other programs are recorded, and leaves it
    // otherwise once a recording of such a call has stopped.
    void FollowEnabledSetting();

    bool IsAvailable() const override;
    bool PickCallToRecord(CallIdentity& call, QString& name, int& type) const override;
    bool DescribeCall(const CallIdentity& call, QString& name, int& type) const override;
    bool IsAnyCallActive() const override;
    void StartStreams(const CallIdentity& call, int recSide) override;
    void StopStreams() override;
    QString NameOfCalls(const QString& callIds) const override;
    void Forget() override {}
    std::chrono::milliseconds LastEndToldLateBy() const override { return m_endToldLateBy; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnProgramInCall(bool inCall, std::chrono::milliseconds microphoneReleasedAgo);

    std::function<bool()> m_enabled;
    std::uint16_t m_mySidePort;
    std::uint16_t m_remoteSidePort;
    HWND m_next;
    CSoundServerClient m_client;
    // The call of the program in a call now, or of the last one.
    CallIdentity m_call;
    bool m_bInCall = false;
    std::uint64_t m_nCalls = 0;
    bool m_bStreaming = false;
    std::chrono::milliseconds m_endToldLateBy{};
};

} // namespace ovento
