#pragma once

#include <QString>

namespace ovento {

// Where the calls the recording controller records come from. The controller hears of a
// call entering conversation or ending through its window's messages, and asks the source
// for the rest through this face alone.
class ICallSource
{
public:
    virtual ~ICallSource() = default;

    // The call to record now: its id, and the name and type of its history entry. False when
    // the source has no call in conversation (or is switched off).
    virtual bool PickCallToRecord(QString& id, QString& name, int& type) const = 0;
    // Some call of this source has not ended yet.
    virtual bool IsAnyCallActive() const = 0;
    // Sends the call's sides to the audio server: recSide 0 both, 1 my side, 2 the remote side.
    virtual void StartStreams(const QString& callId, int recSide) = 0;
    // The recording stopped: streams the source itself opened are closed.
    virtual void StopStreams() = 0;
    // The entry's name for the calls recorded, as a comma-separated list of their ids.
    virtual QString NameOfCalls(const QString& callIds) const = 0;
    // No call of this source is active any more.
    virtual void Forget() = 0;
};

} // namespace ovento
