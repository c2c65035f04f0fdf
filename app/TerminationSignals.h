#pragma once

#include "platform/Window.h"

class QObject;

namespace ovento {

// SIGTERM, SIGINT and SIGHUP (a logout, a plain kill, Ctrl+C) end the program as Exit does, so
// the settings are saved and an open recording is closed properly.
class TerminationSignals
{
public:
    // Catches the signals from now on. A signal caught before a window is named waits until one
    // is, and then ends it as soon as its event loop runs.
    static void Catch();
    // Every caught signal posts WM_QUIT to the window, for as long as the context lives.
    static void EndOnSignal(Window* window, QObject* context);
};

} // namespace ovento
