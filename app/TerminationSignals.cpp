#include "TerminationSignals.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace ovento {
namespace {

int g_signalPipe[2] = {-1, -1};

void OnTerminationSignal(int signal)
{
    const auto byte = static_cast<unsigned char>(signal);
    (void)!::write(g_signalPipe[1], &byte, 1);
}

} // namespace

void TerminationSignals::Catch()
{
    if (g_signalPipe[0] >= 0 || ::pipe2(g_signalPipe, O_CLOEXEC) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

void TerminationSignals::EndOnSignal(Window* window, QObject* context)
{
    if (g_signalPipe[0] < 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [window] {
        unsigned char signal = 0;
        (void)!::read(g_signalPipe[0], &signal, 1);
        PostMessage(window, WM_QUIT, WPARAM(signal), 0);
    });
}

} // namespace ovento
