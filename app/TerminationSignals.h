#pragma once

#include "platform/Window.h"

class QObject;

namespace ovento {

// SIGTERM, SIGINT and SIGHUP (a logout, a plain kill, Ctrl+C) end the program as Exit does, so
// the settings are saved and a recording in progress is finished and entered in the history.
class TerminationSignals
{
public:
    // Catches the signals from now on. A signal caught before a window is named waits until one
    // is, and then ends it as soon as its event loop runs.
    static void Catch();
    // Every caught signal posts WM_QUIT to the window, with the signal's number as wParam, for
    // as long as the context lives. A window already ending takes a further one as "end now".
    static void EndOnSignal(Window* window, QObject* context);
};

} // namespace ovento
