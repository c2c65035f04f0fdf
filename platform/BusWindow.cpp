/*
 * Carries window messages over the session D-Bus. Each BusWindow publishes a WindowAdaptor on a
 * bus connection of its own and records that connection in a process-wide registry, so outgoing
 * SendMessage and SendNotifyMessage calls can leave on the connection of the local window named by
 * wParam. Incoming Send calls and Broadcast signals reach WindowProc only after the bus name
 * inside their wparam text has been matched against the true sender. Window handles are numbers
 * interned from "<unique name><path>" texts in one mutex-guarded table. A handle made for an
 * incoming message stays provisional and is counted per message, then forgotten after its last use
 * unless something kept it.
 */
#include "BusWindow.h"

#include "platform/RegisteredMessages.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QHash>
#include <QObject>
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace ovento {
namespace {

// Must equal the Q_CLASSINFO interface of WindowAdaptor, or calls and broadcast matches built with
// it would not reach the adaptor's slots.
const QString kInterface = QStringLiteral("org.ovento.Window1");
const QString kCopyDataName = QStringLiteral("WM_COPYDATA");
// Numbering starts above HWND_BROADCAST (0xFFFF) and Null (0), so an interned handle can never be
// mistaken for either.
constexpr std::uintptr_t kFirstHandle = 0x10000;
constexpr int kMaxBusNameLength = 255;
// How long each wait on the abort event lasts between checks of a pending reply.
constexpr std::chrono::milliseconds kAbortPollInterval(1);

// Letters, digits, underscore and hyphen are accepted here; object paths additionally refuse the
// hyphen.
bool IsNameElementChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_' || c == u'-';
}

// A ':' followed by at least two non-empty, dot-separated elements: ":1.42" gives "1" and "42" and
// passes, while ":1" (one element) and ":1..2" (an empty element) fail.
bool IsUniqueBusName(QStringView name)
{
    if (name.size() < 2 || name.size() > kMaxBusNameLength || name.front() != u':')
        return false;
    const auto elements = name.mid(1).split(u'.');
    for (QStringView element : elements)
        if (element.isEmpty() || !std::all_of(element.begin(), element.end(), IsNameElementChar))
            return false;
    return elements.size() >= 2;
}

// Either "/" alone or '/'-separated non-empty elements without hyphens: "/win/main" passes, while
// "/win/" and "//x" fail on the empty element.
bool IsObjectPath(QStringView path)
{
    if (path == u"/")
        return true;
    if (!path.startsWith(u'/'))
        return false;
    for (QStringView element : path.mid(1).split(u'/'))
        if (element.isEmpty() || !std::all_of(element.begin(), element.end(), [](QChar c) {
                return IsNameElementChar(c) && c != u'-';
            }))
            return false;
    return true;
}

// The bus name and object path inside a handle text; nullopt when it is malformed.
std::optional<std::pair<QString, QString>> SplitHandleText(const QString& text)
{
    // Unique names contain no slash, so the first slash begins the path: ":1.42/win/main" splits
    // into ":1.42" and "/win/main".
    const qsizetype slash = text.indexOf(u'/');
    if (slash < 0)
        return std::nullopt;
    QString busName = text.left(slash);
    QString path = text.mid(slash);
    if (!IsUniqueBusName(busName) || !IsObjectPath(path))
        return std::nullopt;
    return std::make_pair(std::move(busName), std::move(path));
}

// Handle texts are interned for the life of the process, except those made for a message that
// a window took no interest in: other programs' broadcasts, from ever new object paths, must
// not grow the table. A handle stays provisional while messages from it are being handled and
// is forgotten after the last of them unless something kept it; its number is never reused.
struct HandleTable
{
    std::mutex lock;
    // Text to number, with texts as the reverse map; both gain and lose an entry together, so each
    // known handle appears in both.
    QHash<QString, BusHandle> handles;
    std::unordered_map<std::uintptr_t, QString> texts;
    // Provisional handles, with the number of messages from them still being handled.
    std::unordered_map<std::uintptr_t, int> provisional;
    // Only ever incremented, which is why a forgotten handle's number is never handed out again.
    std::uintptr_t next = kFirstHandle;
};

HandleTable& handleTable()
{
    // A function-local static, so it is built on first use with thread-safe initialisation.
    static HandleTable table;
    return table;
}

// The handle of a valid text, kept or provisional as asked; a kept handle never turns
// provisional again. provisional tells whether this call counted a use of a provisional one,
// which Release must end.
BusHandle Intern(const QString& text, bool keep, bool& provisional)
{
    HandleTable& table = handleTable();
    std::lock_guard guard(table.lock);
    provisional = false;
    const auto found = table.handles.constFind(text);
    // A known text keeps its number; it is counted as one more use only while it is still
    // provisional.
    if (found != table.handles.constEnd()) {
        const auto pending = table.provisional.find(std::uintptr_t(found.value()));
        if (pending != table.provisional.end()) {
            if (keep) {
                // Asking to keep a provisional handle ends its counting, which makes it permanent.
                table.provisional.erase(pending);
            } else {
                ++pending->second;
                provisional = true;
            }
        }
        return found.value();
    }
    const BusHandle handle{table.next++};
    table.texts.emplace(std::uintptr_t(handle), text);
    table.handles.insert(text, handle);
    // A new handle that nobody keeps starts with one use, belonging to the caller.
    if (!keep) {
        table.provisional.emplace(std::uintptr_t(handle), 1);
        provisional = true;
    }
    return handle;
}

// Ends one message's use of a provisional handle; the last use of one nobody kept forgets it.
void Release(BusHandle handle)
{
    HandleTable& table = handleTable();
    std::lock_guard guard(table.lock);
    const auto pending = table.provisional.find(std::uintptr_t(handle));
    // Kept or unknown handles are not counted and stay as they are; a provisional one is forgotten
    // only when its count reaches 0.
    if (pending == table.provisional.end() || --pending->second > 0)
        return;
    table.provisional.erase(pending);
    const auto text = table.texts.find(std::uintptr_t(handle));
    // Every provisional entry was created together with its text, so the lookup above always finds
    // one.
    table.handles.remove(text->second);
    table.texts.erase(text);
}

class WindowAdaptor;

// The windows of this process, so that a message can leave on its sender's connection.
struct LocalWindow
{
    // Held by value, so a copy returned by FindLocalWindow stays usable after the registry lock is
    // released.
    QDBusConnection connection;
    WindowAdaptor* adaptor;
};

struct LocalWindows
{
    std::mutex lock;
    std::map<BusHandle, LocalWindow> windows;
};

LocalWindows& localWindows()
{
    static LocalWindows registry;
    return registry;
}

// Returns a copy rather than a reference, so the caller never touches the map outside the lock.
std::optional<LocalWindow> FindLocalWindow(BusHandle handle)
{
    LocalWindows& registry = localWindows();
    std::lock_guard guard(registry.lock);
    const auto found = registry.windows.find(handle);
    if (found == registry.windows.end())
        return std::nullopt;
    return found->second;
}

// WM_COPYDATA travels under a fixed name; every other message goes under its registered name.
QString MessageName(UINT message)
{
    return message == WM_COPYDATA ? kCopyDataName : RegisteredMessages::NameOf(message);
}

UINT MessageId(const QString& name)
{
    // 0 stands for a name this process does not know, and callers drop such messages.
    return name == kCopyDataName ? WM_COPYDATA : RegisteredMessages::Find(name);
}

// The sender of one message, when the bus name inside wparam is its true sender (the bus
// daemon sets that one; it cannot be forged); Null otherwise. For a window that keeps only
// the senders it asks for, the handle lasts as long as this object unless kept meanwhile.
class MessageSender
{
public:
    // The handle stays Null unless the bus name in wparam is the connection the call or signal
    // actually came from.
    MessageSender(const QString& wparam, const QString& sender, bool keep)
    {
        const auto parts = SplitHandleText(wparam);
        if (parts && parts->first == sender)
            m_handle = Intern(wparam, keep, m_bProvisional);
    }
    // Ends this message's use of a provisional handle, which may forget it if nothing kept it
    // meanwhile.
    ~MessageSender()
    {
        if (m_bProvisional)
            Release(m_handle);
    }
    MessageSender(const MessageSender&) = delete;
    MessageSender& operator=(const MessageSender&) = delete;

    BusHandle Handle() const { return m_handle; }

private:
    BusHandle m_handle = BusHandle::Null;
    bool m_bProvisional = false;
};

// The object that stands for one BusWindow on the bus.
class WindowAdaptor : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.ovento.Window1")

public:
    explicit WindowAdaptor(BusWindow& window) : m_window(window) {}

public slots:
    // Returns 0 for an unknown message, a sender that is not verified or copy data above
    // kMaxCopyDataBytes; otherwise the window procedure's result is sent back as the int64 reply.
    Q_SCRIPTABLE qlonglong Send(const QString& message, const QString& wparam, qlonglong lparam,
                                const QByteArray& data, const QDBusMessage& call)
    {
        const UINT id = MessageId(message);
        if (id == 0)
            return 0;
        const MessageSender sender(wparam, call.service(), m_window.KeepsEverySender());
        const BusHandle from = sender.Handle();
        if (from == BusHandle::Null)
            return 0;
        if (id != WM_COPYDATA)
            return m_window.WindowProc(id, WPARAM(from), LPARAM(lparam));
        if (data.size() > qsizetype(kMaxCopyDataBytes))
            return 0;
        // lpData points into the call's own argument, so the bytes are valid only while WindowProc
        // runs.
        const COPYDATASTRUCT copy{std::uintptr_t(lparam), std::uint32_t(data.size()),
                                  data.constData()};
        return m_window.WindowProc(WM_COPYDATA, WPARAM(from), LPARAM(&copy));
    }

    void OnBroadcast(const QString& message, const QString& wparam, qlonglong lparam,
                     const QDBusMessage& signal)
    {
        const UINT id = MessageId(message);
        // A broadcast can never carry WM_COPYDATA, and the procedure's result goes nowhere.
        if (id == 0 || id == WM_COPYDATA)
            return;
        const MessageSender sender(wparam, signal.service(), m_window.KeepsEverySender());
        if (sender.Handle() != BusHandle::Null)
            m_window.WindowProc(id, WPARAM(sender.Handle()), LPARAM(lparam));
    }

signals:
    Q_SCRIPTABLE void Broadcast(const QString& message, const QString& wparam, qlonglong lparam);

private:
    BusWindow& m_window;
};

// The method call Send for a message from the window named by wParam; nullopt when the
// target, the sender or the message cannot be named on the bus.
std::optional<QDBusMessage> BuildSend(BusHandle window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto target = SplitHandleText(BusHandleText(window));
    const QString sender = BusHandleText(BusHandle(wParam));
    const QString name = MessageName(message);
    if (!target || sender.isEmpty() || name.isEmpty())
        return std::nullopt;
    QByteArray data;
    qlonglong wireLParam = lParam;
    // lParam is read as a COPYDATASTRUCT pointer; a null struct, or a nonzero size with no data,
    // is refused. The bytes are copied into the message and dwData travels in place of lParam.
    if (message == WM_COPYDATA) {
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (!copy || (copy->cbData && !copy->lpData))
            return std::nullopt;
        data = QByteArray(static_cast<const char*>(copy->lpData), qsizetype(copy->cbData));
        wireLParam = qlonglong(copy->dwData);
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(target->first, target->second, kInterface, "Send");
    // Same order as the parameters of WindowAdaptor::Send; QtDBus supplies the trailing
    // QDBusMessage on the receiving side.
    call << name << sender << wireLParam << data;
    return call;
}

bool WaitForAnswer(const QDBusPendingCall& pending, Event* abort)
{
    // Without an abort event the wait blocks until the reply or the bus time-out.
    if (!abort) {
        QDBusPendingCall(pending).waitForFinished();
        return true;
    }
    // The reply completes on the bus's own thread, so polling needs no event loop here; the
    // abort event doubles as the pause between polls and ends the wait the moment it is set.
    while (!pending.isFinished())
        if (abort->WaitFor(kAbortPollInterval))
            return false;
    return true;
}

LRESULT ResultOf(const QDBusMessage& reply)
{
    // Only a reply carrying a single int64 counts; error replies and any other signature yield 0.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("x"))
        return 0;
    return LRESULT(reply.arguments().constFirst().toLongLong());
}

bool Broadcast(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A broadcast must come from a window of this process, since the signal is emitted by that
    // window's adaptor.
    const auto from = FindLocalWindow(BusHandle(wParam));
    const QString name = RegisteredMessages::NameOf(message);
    if (!from || name.isEmpty())
        return false;
    emit from->adaptor->Broadcast(name, BusHandleText(BusHandle(wParam)), qlonglong(lParam));
    return true;
}

} // namespace

BusHandle BusHandleFromText(const QString& text)
{
    if (!SplitHandleText(text))
        return BusHandle::Null;
    bool provisional = false;
    // Handles made from text are kept at once, so callers never have to release them.
    return Intern(text, true, provisional);
}

void BusHandleKeep(BusHandle handle)
{
    HandleTable& table = handleTable();
    std::lock_guard guard(table.lock);
    // Erasing the count makes a provisional handle permanent; this does nothing for handles that
    // are kept already or unknown.
    table.provisional.erase(std::uintptr_t(handle));
}

QString BusHandleText(BusHandle handle)
{
    HandleTable& table = handleTable();
    std::lock_guard guard(table.lock);
    const auto found = table.texts.find(std::uintptr_t(handle));
    return found == table.texts.end() ? QString() : found->second;
}

std::size_t BusHandleCount()
{
    HandleTable& table = handleTable();
    std::lock_guard guard(table.lock);
    return table.texts.size();
}

class BusWindow::Private
{
public:
    Private(BusWindow& window, Procedure procedure, SenderHandles senders)
        : procedure(std::move(procedure)), senders(senders), adaptor(window)
    {}

    bool Publish(const QString& objectPath);
    void Withdraw();
    void WatchPeer(BusHandle peer, std::function<void()> gone);
    void AskWhetherPeerIsThere(const QString& busName);
    void OnPeerGone();

    Procedure procedure;
    SenderHandles senders;
    WindowAdaptor adaptor;
    QString connectionName;
    QString objectPath;
    BusHandle handle = BusHandle::Null;
    std::unique_ptr<QDBusServiceWatcher> peerWatch;
    std::function<void()> peerGone;
};

void BusWindow::Private::WatchPeer(BusHandle peer, std::function<void()> gone)
{
    // Any earlier watch ends first, so a Null peer or an unpublished window leaves no watch at
    // all.
    peerWatch.reset();
    peerGone = nullptr;
    const auto parts = SplitHandleText(BusHandleText(peer));
    if (!parts || handle == BusHandle::Null)
        return;
    peerGone = std::move(gone);
    QDBusConnection connection(connectionName);
    peerWatch = std::make_unique<QDBusServiceWatcher>(parts->first, connection,
                                                      QDBusServiceWatcher::WatchForUnregistration);
    // peerWatch is the receiver context, so deleting the watcher also cuts this connection.
    QObject::connect(peerWatch.get(), &QDBusServiceWatcher::serviceUnregistered, peerWatch.get(),
                     [this] { OnPeerGone(); });
    AskWhetherPeerIsThere(parts->first);
}

// A peer that left before the watch began sends no signal; the bus is asked without waiting.
void BusWindow::Private::AskWhetherPeerIsThere(const QString& busName)
{
    QDBusConnection connection(connectionName);
    const QDBusPendingCall pending =
        connection.interface()->asyncCall(QStringLiteral("NameHasOwner"), busName);
    // Parented to peerWatch: replacing or ending the watch deletes this watcher before its answer
    // can reach a newer watch.
    auto* answer = new QDBusPendingCallWatcher(pending, peerWatch.get());
    QObject::connect(answer, &QDBusPendingCallWatcher::finished, answer, [this, answer] {
        const QDBusPendingReply<bool> reply = *answer;
        answer->deleteLater();
        if (reply.isValid() && !reply.value())
            OnPeerGone();
    });
}

void BusWindow::Private::OnPeerGone()
{
    if (!peerGone)
        return;
    // Clearing peerGone first makes gone run only once, even when both the signal and the
    // NameHasOwner answer report the departure.
    auto gone = std::exchange(peerGone, nullptr);
    // Deleted later because this may run inside the watcher's own signal emission, where deleting
    // it at once would destroy the sender in the middle of the emission.
    peerWatch.release()->deleteLater();
    gone();
}

bool BusWindow::Private::Publish(const QString& path)
{
    // Atomic because windows may be created on different threads; each one gets a distinct
    // connection name.
    static std::atomic<int> s_nConnections{0};
    connectionName = QStringLiteral("ovento-window-%1").arg(++s_nConnections);
    objectPath = path;
    QDBusConnection connection =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    // The window's own handle joins the connection's unique name and the path, for example ":1.42"
    // and "/win" into ":1.42/win".
    const BusHandle self = BusHandleFromText(connection.baseService() + path);
    // Any failure returns false before the window is registered; the constructor then undoes the
    // partial setup with Withdraw.
    if (!connection.isConnected() || self == BusHandle::Null ||
        !connection.registerObject(path, &adaptor,
                                   QDBusConnection::ExportScriptableSlots |
                                       QDBusConnection::ExportScriptableSignals) ||
        !connection.connect(QString(), QString(), kInterface, QStringLiteral("Broadcast"), &adaptor,
                            SLOT(OnBroadcast(QString, QString, qlonglong, QDBusMessage))))
        return false;
    LocalWindows& registry = localWindows();
    std::lock_guard guard(registry.lock);
    // Registered only after everything succeeded, so SendMessage never finds a window that cannot
    // send.
    registry.windows.insert_or_assign(self, LocalWindow{connection, &adaptor});
    handle = self;
    return true;
}

void BusWindow::Private::Withdraw()
{
    // Also safe after a failed Publish: with handle still Null, the registry is left alone.
    if (handle != BusHandle::Null) {
        LocalWindows& registry = localWindows();
        std::lock_guard guard(registry.lock);
        registry.windows.erase(handle);
    }
    handle = BusHandle::Null;
    peerWatch.reset();
    peerGone = nullptr;
    QDBusConnection connection(connectionName);
    connection.unregisterObject(objectPath);
    connection.disconnect(QString(), QString(), kInterface, QStringLiteral("Broadcast"), &adaptor,
                          SLOT(OnBroadcast(QString, QString, qlonglong, QDBusMessage)));
    // A sender still waiting on this connection keeps it alive until its call ends.
    QDBusConnection::disconnectFromBus(connectionName);
}

BusWindow::BusWindow(const QString& objectPath, Procedure procedure, SenderHandles senders)
    : d(std::make_unique<Private>(*this, std::move(procedure), senders))
{
    if (!d->Publish(objectPath))
        d->Withdraw();
}

BusWindow::~BusWindow()
{
    d->Withdraw();
}

BusHandle BusWindow::Handle() const
{
    return d->handle;
}

bool BusWindow::KeepsEverySender() const
{
    return d->senders == SenderHandles::KeepAll;
}

void BusWindow::WatchPeer(BusHandle peer, std::function<void()> gone)
{
    d->WatchPeer(peer, std::move(gone));
}

// A window built without a procedure answers every message with 0.
LRESULT BusWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return d->procedure ? d->procedure(message, wParam, lParam) : 0;
}

LRESULT SendMessage(BusHandle window, UINT message, WPARAM wParam, LPARAM lParam, Event* abort)
{
    // An abort event that is already set stops the call before anything goes on the bus.
    if (abort && abort->WaitFor(std::chrono::milliseconds(0)))
        return 0;
    const auto from = FindLocalWindow(BusHandle(wParam));
    const auto call = BuildSend(window, message, wParam, lParam);
    if (!from || !call)
        return 0;
    // Sent on the local sender's own connection, so the receiver sees that connection's unique
    // name as the call's service and can verify it.
    const QDBusPendingCall pending = from->connection.asyncCall(*call);
    if (!WaitForAnswer(pending, abort))
        return 0;
    return ResultOf(pending.reply());
}

bool SendNotifyMessage(BusHandle window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window == HWND_BROADCAST)
        return Broadcast(message, wParam, lParam);
    const auto from = FindLocalWindow(BusHandle(wParam));
    const auto call = BuildSend(window, message, wParam, lParam);
    // False when the local sender is unknown, the message cannot be built, or the connection
    // refuses to queue it.
    return from && call && from->connection.send(*call);
}

void FindBusHandleProcessId(BusHandle handle, QObject* context,
                            std::function<void(std::int64_t processId)> found)
{
    const auto parts = SplitHandleText(BusHandleText(handle));
    if (!parts) {
        found(0);
        return;
    }
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
    ask << parts->first;
    // context is both the watcher's parent and the slot's receiver, so destroying context deletes
    // the watcher and found is never called.
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(ask), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, found = std::move(found)] {
                         const QDBusPendingReply<uint> pid = *watcher;
                         found(pid.isValid() ? std::int64_t(pid.value()) : 0);
                         watcher->deleteLater();
                     });
}

} // namespace ovento

#include "BusWindow.moc"
