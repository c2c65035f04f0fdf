#pragma once

#include "platform/Event.h"
#include "platform/Window.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace ovento {

// A window of any process on the session bus, as one word: its handle text
// "<unique bus name><object path>" interned once per process, so it can be kept, compared and
// shared between threads like any window handle. Bus messages carry it in wParam.
enum class BusHandle : std::uintptr_t
{
    Null = 0
};

// The target of SendNotifyMessage that reaches every window listening on the bus.
inline constexpr BusHandle HWND_BROADCAST{0xFFFF};

// lParam of WM_COPYDATA. The bytes are valid only while the window procedure runs.
struct COPYDATASTRUCT
{
    std::uintptr_t dwData;
    std::uint32_t cbData;
    const void* lpData;
};

// A WM_COPYDATA with more bytes is answered with 0 and never reaches a window procedure.
inline constexpr std::uint32_t kMaxCopyDataBytes = 65536;

// The handle named by text, or Null when text is not "<:unique.name></object/path>".
BusHandle BusHandleFromText(const QString& text);
// The handle's text, or an empty string for Null and unknown (or forgotten) handles.
QString BusHandleText(BusHandle handle);
// Keeps a sender's handle that a window procedure was given for the life of the process (see
// SenderHandles::KeepOnRequest); handles of any other origin are kept already.
void BusHandleKeep(BusHandle handle);
// How many handle texts the process holds.
std::size_t BusHandleCount();
// Asks the bus daemon for the process behind the bus connection of the handle's window,
// without waiting: found gets it (0 when it is not known) on context's thread, unless context
// is gone by then.
void FindBusHandleProcessId(BusHandle handle, QObject* context,
                            std::function<void(std::int64_t processId)> found);

// What becomes of the handles of the windows that send a BusWindow messages.
enum class SenderHandles
{
    // Every sender's handle lasts for the life of the process.
    KeepAll,
    // A sender's handle lasts while its message is being handled; the procedure keeps the
    // ones it needs with BusHandleKeep. Messages it ignores then cost nothing lasting, however
    // many windows send them.
    KeepOnRequest
};

// A window that is an object on the session bus (interface org.ovento.Window1), on a bus
// connection of its own. Messages from the bus reach the procedure on the thread that created
// the window, and only when the bus name inside their wParam is their true sender's.
// Registered messages arrive with wParam = the sender's BusHandle and lParam as sent;
// WM_COPYDATA with lParam = a COPYDATASTRUCT*.
class BusWindow : public Window
{
public:
    using Procedure = std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)>;

    BusWindow(const QString& objectPath, Procedure procedure,
              SenderHandles senders = SenderHandles::KeepAll);
    ~BusWindow() override;

    // False when the window could not be published (no bus, path taken or malformed).
    bool IsValid() const { return Handle() != BusHandle::Null; }
    BusHandle Handle() const;
    bool KeepsEverySender() const;
    // Calls gone once, on this window's thread, when the program behind peer leaves the bus
    // (also when it already has). One peer at a time: a later call replaces the watch, and
    // Null ends it.
    void WatchPeer(BusHandle peer, std::function<void()> gone);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};

// Delivers the message to the window and waits for its result. It travels on the connection
// of the local window that wParam names (the sender); for WM_COPYDATA lParam is a
// COPYDATASTRUCT*. Callable from any thread that serves no window, event loop or not. The
// result is 0 on an error reply, a missing peer, the bus time-out, an unknown sender or
// message, and as soon as abort (a manual-reset event) is set, which ends a wait at once.
LRESULT SendMessage(BusHandle window, UINT message, WPARAM wParam, LPARAM lParam,
                    Event* abort = nullptr);

// The same delivery without waiting; the result is dropped. To HWND_BROADCAST it is the
// Broadcast signal, emitted from the local window that wParam names, on that window's thread
// (registered messages only). False when nothing could be sent.
bool SendNotifyMessage(BusHandle window, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace ovento
