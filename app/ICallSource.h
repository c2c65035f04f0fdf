#pragma once

#include "app/CallIdentity.h"
#include "app/ICallEvents.h"

#include <QString>
#include <chrono>

namespace ovento {

// Where the calls the recording controller records come from. A source tells its subscriber
// of its calls through ICallEvents, and the controller asks it for the rest through this face.
class ICallSource
{
public:
    virtual ~ICallSource() = default;

    // The events go to this subscriber from now on.
    void Subscribe(ICallEvents& events) { m_events = &events; }

    // The source can report calls now.
    virtual bool IsAvailable() const = 0;
    // The call to record now, with the name and type of its history entry. False when the
    // source has no call in conversation (or is switched off).
    virtual bool PickCallToRecord(CallIdentity& call, QString& name, int& type) const = 0;
    // The name and type (1 incoming, 2 outgoing, 3 not known) the call has as far as known now.
    virtual bool DescribeCall(const CallIdentity& call, QString& name, int& type) const = 0;
    // Some call of this source has not ended yet.
    virtual bool IsAnyCallActive() const = 0;
    // Sends the call's sides to the audio server: recSide 0 both, 1 my side, 2 the remote side.
    virtual void StartStreams(const CallIdentity& call, int recSide) = 0;
    // The recording stopped: streams the source itself opened are closed.
    virtual void StopStreams() = 0;
    // The entry's name for the calls recorded, as a comma-separated list of their ids.
    virtual QString NameOfCalls(const QString& callIds) const = 0;
    // No call of this source is active any more.
    virtual void Forget() = 0;
    // How long before the source told of its last call's end that call really ended: a call in
    // another program is known to have ended only once its microphone stayed away a while.
    virtual std::chrono::milliseconds LastEndToldLateBy() const { return {}; }

protected:
    using CallEvent = void (ICallEvents::*)(ICallSource&, const CallIdentity&);
    using SourceEvent = void (ICallEvents::*)(ICallSource&);

    // Tells the subscriber, when there is one.
    void Tell(CallEvent event, const CallIdentity& call)
    {
        if (m_events)
            (m_events->*event)(*this, call);
    }
    void Tell(SourceEvent event)
    {
        if (m_events)
            (m_events->*event)(*this);
    }

private:
    ICallEvents* m_events = nullptr;
};

} // namespace ovento
