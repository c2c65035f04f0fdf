#pragma once

#include "app/ICallSource.h"

namespace ovento {

class CCallPartnerMap;
class CCallTable;
class CSkypeClient;

// The calls Skype reports: the call table picks the call, Skype is asked to send its sides
// to the audio ports, the partners name the entry.
class CSkypeCallSource : public ICallSource
{
public:
    CSkypeCallSource(CSkypeClient& skype, CCallTable& calls, CCallPartnerMap& partners)
        : m_skype(skype), m_calls(calls), m_partners(partners)
    {}

    bool PickCallToRecord(QString& id, QString& name, int& type) const override;
    bool IsAnyCallActive() const override;
    void StartStreams(const QString& callId, int recSide) override;
    void StopStreams() override {}
    QString NameOfCalls(const QString& callIds) const override;
    void Forget() override;

private:
    CSkypeClient& m_skype;
    CCallTable& m_calls;
    CCallPartnerMap& m_partners;
};

} // namespace ovento
