#pragma once

#include "app/ICallSource.h"
#include "platform/Window.h"

namespace ovento {

class CCallPartnerMap;
class CCallTable;
class CSkypeClient;

// The calls Skype reports: the call table picks the call, Skype is asked to send its sides
// to the audio ports, the partners name the entry. It is the window the Skype client posts
// to; it turns the call messages into call events and hands every message on to the next
// window (the main window, for the user line).
class CSkypeCallSource : public ICallSource, public Window
{
public:
    CSkypeCallSource(CSkypeClient& skype, CCallTable& calls, CCallPartnerMap& partners,
                     HWND next = nullptr)
        : m_skype(skype), m_calls(calls), m_partners(partners), m_next(next)
    {}

    bool IsAvailable() const override;
    bool PickCallToRecord(CallIdentity& call, QString& name, int& type) const override;
    bool DescribeCall(const CallIdentity& call, QString& name, int& type) const override;
    bool IsAnyCallActive() const override;
    void StartStreams(const CallIdentity& call, int recSide) override;
    void StopStreams() override {}
    QString NameOfCalls(const QString& callIds) const override;
    void Forget() override;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnCallChanged(WPARAM slotParam, LPARAM change);
    void OnSkypeGone();

    CSkypeClient& m_skype;
    CCallTable& m_calls;
    CCallPartnerMap& m_partners;
    HWND m_next;
};

} // namespace ovento
