#pragma once

#include "app/ICallSource.h"

#include <cstdint>
#include <functional>

namespace ovento {

class CSoundServerClient;

// A call made in another program, as the sound-server client sees it: one call at a time,
// named after the program, its direction unknown.
class CDesktopCallSource : public ICallSource
{
public:
    static constexpr int kUnknownDirection = 3;
    static inline const QString kCallId = QStringLiteral("desktop");

    // enabled: whether such calls are recorded at all ("dcall"); the ports are the audio
    // server's.
    CDesktopCallSource(CSoundServerClient& client, std::function<bool()> enabled,
                       std::uint16_t mySidePort, std::uint16_t remoteSidePort)
        : m_client(client), m_enabled(std::move(enabled)), m_mySidePort(mySidePort),
          m_remoteSidePort(remoteSidePort)
    {}

    bool PickCallToRecord(QString& id, QString& name, int& type) const override;
    bool IsAnyCallActive() const override;
    void StartStreams(const QString& callId, int recSide) override;
    void StopStreams() override;
    QString NameOfCalls(const QString& callIds) const override;
    void Forget() override;

private:
    CSoundServerClient& m_client;
    std::function<bool()> m_enabled;
    std::uint16_t m_mySidePort;
    std::uint16_t m_remoteSidePort;
    // The program whose call is recorded, for the entry written after its call ended.
    mutable QString m_recordedProgram;
    // The client's number of the call picked for recording, 0 when none is.
    mutable std::uint64_t m_recordedCall = 0;
};

} // namespace ovento
