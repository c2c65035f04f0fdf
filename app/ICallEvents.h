#pragma once

#include "app/CallIdentity.h"

namespace ovento {

class ICallSource;

// What a call source tells its subscriber (the recording controller), on the main thread.
class ICallEvents
{
public:
    virtual ~ICallEvents() = default;

    virtual void OnCallInConversation(ICallSource& source, const CallIdentity& call) = 0;
    // The call's name or direction became known after it entered conversation.
    virtual void OnCallNamed(ICallSource& source, const CallIdentity& call) = 0;
    virtual void OnCallEnded(ICallSource& source, const CallIdentity& call) = 0;
    // The source can report calls from now on (Skype attached, the sound server connected).
    virtual void OnSourceReady(ICallSource& source) = 0;
    // The source went away; its calls are gone with it.
    virtual void OnSourceGone(ICallSource& source) = 0;
};

} // namespace ovento
