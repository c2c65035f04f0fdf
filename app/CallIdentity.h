#pragma once

#include <QString>

namespace ovento {

// Which call of its source a call is. Skype names its calls; a call in another program is the
// program it runs in and a number its source gives each new call, so a program that ends one
// call and starts the next is two calls.
struct CallIdentity
{
    // Skype's call id, or the number of a call in another program.
    QString id;
    // The program (its application name) a call in another program runs in; empty for Skype.
    QString program;

    friend bool operator==(const CallIdentity&, const CallIdentity&) = default;
};

} // namespace ovento
