/*
 * Tests the layer that carries window-style messages over D-Bus, where a handle stands for a
 * unique bus name plus an object path. RecordingWindow keeps each delivery its procedure sees and
 * answers 42, so a send that returns 42 was delivered and one that returns 0 was not.
 * OnWorkerThread makes the blocking sends from a separate std::thread while the test thread waits
 * in WaitUntil. FakeSkype acts as a second peer on the bus: it injects raw sends and forged
 * signals, and it can hold its replies.
 */
#include "platform/BusWindow.h"

#include "platform/RegisteredMessages.h"
#include "tests/skype/FakeSkype.h"
#include "tests/support/EventLoop.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

using namespace ovento;
using namespace ovento::test;
using namespace std::chrono_literals;

namespace {

// One delivery as the procedure saw it. data and dwData are filled only for WM_COPYDATA.
// onWindowThread is true when the procedure ran on the QCoreApplication thread.
struct Received
{
    UINT message;
    BusHandle from;
    LPARAM lParam;
    QByteArray data;
    std::uintptr_t dwData = 0;
    bool onWindowThread = false;
};

// A bus window that keeps what reaches its procedure and answers with a set result.
class RecordingWindow
{
public:
    // window is declared after received and result, so both exist before the window can call
    // Record through the captured this.
    explicit RecordingWindow(const QString& path)
        : window(path, [this](UINT m, WPARAM w, LPARAM l) { return Record(m, w, l); })
    {}

    BusHandle Handle() const { return window.Handle(); }
    QString Text() const { return BusHandleText(window.Handle()); }

    std::vector<Received> received;
    // Every delivery answers with this value. Failed deliveries give 0, so 42 marks a send that
    // reached the procedure.
    LRESULT result = 42;
    BusWindow window;

private:
    LRESULT Record(UINT message, WPARAM wParam, LPARAM lParam)
    {
        // wParam carries the sender's handle and is turned back into a BusHandle. lParam is kept
        // as it arrived, so negative values can be checked.
        Received r{message, BusHandle(wParam),
                   lParam,  {},
                   0,       QThread::currentThread() == QCoreApplication::instance()->thread()};
        // The bytes behind the COPYDATASTRUCT are copied into the record instead of keeping the
        // pointer, which belongs to the sender.
        if (message == WM_COPYDATA) {
            const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            r.data = QByteArray(static_cast<const char*>(copy->lpData), qsizetype(copy->cbData));
            r.dwData = copy->dwData;
        }
        received.push_back(r);
        return result;
    }
};

// Runs the work on a thread of its own (as the sender thread does) while this thread keeps
// serving its windows.
template <typename Work> auto OnWorkerThread(Work work)
{
    // result is value-initialised with work's return type. The worker writes it, and the join
    // below makes that write visible before it is returned.
    decltype(work()) result{};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = work();
        done = true;
    });
    // If WaitUntil gives up, join still blocks until the work ends; finished only turns the
    // time-out into a test failure.
    const bool finished = WaitUntil([&] { return done.load(); });
    worker.join();
    EXPECT_TRUE(finished);
    return result;
}

// The same name is written as text in the raw sends further down, so the receiving window knows
// the message by name rather than by number.
const UINT kTestMessage = RegisterWindowMessage(QStringLiteral("OventoTestMessage"));

class BusWindowTest : public ::testing::Test
{
protected:
    RecordingWindow a{QStringLiteral("/WindowA")};
    RecordingWindow b{QStringLiteral("/WindowB")};
};

// The bad texts cover an empty text, no unique name, no path, a trailing or doubled slash, a
// hyphen, a space, a short unique name and a well-known name. Interned means the same text always
// maps back to the same handle.
TEST(BusHandle, TextsAreCheckedAndInterned)
{
    for (const char* bad : {"", "/path", ":1.2", "1.2/path", ":1.2/a/", ":1.2/a//b", ":1.2/a-b",
                            ":1/path", ":1.2/pa th", "org.name/path"})
        EXPECT_EQ(BusHandleFromText(QString::fromUtf8(bad)), BusHandle::Null) << bad;
    const QString text = QStringLiteral(":1.42/ISkypeWnd6f9619ff_8b86_d011_b42d_00c04fc964ff");
    const BusHandle handle = BusHandleFromText(text);
    EXPECT_NE(handle, BusHandle::Null);
    EXPECT_EQ(BusHandleFromText(text), handle);
    EXPECT_NE(BusHandleFromText(QStringLiteral(":1.42/")), handle);
    EXPECT_EQ(BusHandleText(handle), text);
    EXPECT_EQ(BusHandleText(BusHandle::Null), QString());
    EXPECT_EQ(BusHandleText(HWND_BROADCAST), QString());
}

TEST_F(BusWindowTest, SendFromAWorkerThreadReachesTheProcedureOnTheWindowThread)
{
    ASSERT_TRUE(a.window.IsValid());
    ASSERT_TRUE(b.window.IsValid());
    EXPECT_TRUE(b.Text().endsWith(QStringLiteral("/WindowB")));
    // Six bytes with the trailing zero, so the check shows cbData bytes arrive exactly, zero
    // included.
    const QByteArray bytes("hello\0", 6);
    // dwData is 5 and cbData is 6; the record below must show both.
    const COPYDATASTRUCT copy{5, std::uint32_t(bytes.size()), bytes.constData()};
    const auto results = OnWorkerThread([&] {
        // The negative lParam -77 checks that sign survives the trip.
        const LRESULT first = SendMessage(b.Handle(), kTestMessage, WPARAM(a.Handle()), -77);
        const LRESULT second =
            SendMessage(b.Handle(), WM_COPYDATA, WPARAM(a.Handle()), LPARAM(&copy));
        return std::make_pair(first, second);
    });
    EXPECT_EQ(results, std::make_pair(LRESULT(42), LRESULT(42)));
    ASSERT_EQ(b.received.size(), 2u);
    EXPECT_EQ(b.received[0].message, kTestMessage);
    EXPECT_EQ(b.received[0].from, a.Handle());
    EXPECT_EQ(b.received[0].lParam, -77);
    EXPECT_TRUE(b.received[0].onWindowThread);
    EXPECT_EQ(b.received[1].message, WM_COPYDATA);
    EXPECT_EQ(b.received[1].data, bytes);
    EXPECT_EQ(b.received[1].dwData, 5u);
}

// Covers six failures, each answered 0: a destroyed window, a path the peer does not serve, a peer
// not on the bus, an unregistered message number, a wParam naming a sender that is not this
// connection, and a blocking send to HWND_BROADCAST.
TEST_F(BusWindowTest, FailedDeliveriesGiveZero)
{
    auto* gone = new RecordingWindow(QStringLiteral("/Gone"));
    const BusHandle goneHandle = gone->Handle();
    delete gone;
    const BusHandle noObject = BusHandleFromText(a.Text().section(u'/', 0, 0) + "/NoSuchWindow");
    const BusHandle noPeer = BusHandleFromText(QStringLiteral(":1.999999/Nobody"));
    const BusHandle foreign = BusHandleFromText(QStringLiteral(":1.999998/NotOurs"));
    // 0xC000 starts the registered-message range, so 0xC000 + 4000 lies in that range under a
    // number this test never registered.
    const UINT unregistered = 0xC000 + 4000;
    const auto results = OnWorkerThread([&] {
        return std::vector<LRESULT>{
            SendMessage(goneHandle, kTestMessage, WPARAM(a.Handle()), 0),
            SendMessage(noObject, kTestMessage, WPARAM(b.Handle()), 0),
            SendMessage(noPeer, kTestMessage, WPARAM(a.Handle()), 0),
            SendMessage(b.Handle(), unregistered, WPARAM(a.Handle()), 0),
            SendMessage(b.Handle(), kTestMessage, WPARAM(foreign), 0),
            SendMessage(HWND_BROADCAST, kTestMessage, WPARAM(a.Handle()), 0),
        };
    });
    EXPECT_EQ(results, std::vector<LRESULT>(6, 0));
    EXPECT_TRUE(b.received.empty());
    // A notify broadcast that names a foreign sender is refused outright rather than queued.
    EXPECT_FALSE(SendNotifyMessage(HWND_BROADCAST, kTestMessage, WPARAM(foreign), 0));
}

TEST_F(BusWindowTest, AnAbortEndsASendThatIsNeverAnswered)
{
    // holdReplies keeps the peer from answering, so the send below can only end by abort or
    // time-out.
    FakeSkype silent;
    silent.holdReplies = true;
    const BusHandle target = BusHandleFromText(silent.Handle());
    // Five bytes: "ping" with its terminating zero.
    const QByteArray bytes("ping", 5);
    const COPYDATASTRUCT copy{0, std::uint32_t(bytes.size()), bytes.constData()};
    // Manual reset keeps the event set, which the second send below relies on.
    Event abort(Event::Mode::ManualReset);
    std::atomic<LRESULT> result{-1};
    std::thread sender([&] {
        result = SendMessage(target, WM_COPYDATA, WPARAM(a.Handle()), LPARAM(&copy), &abort);
    });
    // This waits until the send has reached the peer. The spin that follows shows the sender is
    // still blocked.
    EXPECT_TRUE(WaitUntil([&] { return silent.Commands().size() == 1; }));
    SpinFor(50ms);
    EXPECT_EQ(result, -1) << "still waiting for the answer";
    abort.Set();
    // Far below the bus time-out: only the abort can end the wait this soon.
    EXPECT_TRUE(WaitUntil([&] { return result != -1; }, 10s));
    sender.join();
    // An aborted send gives 0, just like a failed delivery.
    EXPECT_EQ(result, 0);

    // Once set, nothing is sent at all.
    EXPECT_EQ(SendMessage(target, WM_COPYDATA, WPARAM(a.Handle()), LPARAM(&copy), &abort), 0);
    SpinFor(50ms);
    EXPECT_EQ(silent.Commands().size(), 1u);
}

TEST_F(BusWindowTest, BroadcastsReachEveryListeningWindow)
{
    // true only says the broadcast was queued; the wait below checks that it arrived.
    EXPECT_TRUE(SendNotifyMessage(HWND_BROADCAST, kTestMessage, WPARAM(a.Handle()), 9));
    ASSERT_TRUE(WaitUntil([&] { return !b.received.empty(); }));
    EXPECT_EQ(b.received[0].message, kTestMessage);
    EXPECT_EQ(b.received[0].from, a.Handle());
    EXPECT_EQ(b.received[0].lParam, 9);
}

TEST_F(BusWindowTest, NotifySendsArriveInOrderWithoutWaiting)
{
    // None of these sends waits for the procedure. The test thread has not spun its loop yet, so
    // nothing has been received when the loop ends.
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(SendNotifyMessage(b.Handle(), kTestMessage, WPARAM(a.Handle()), i));
    EXPECT_TRUE(b.received.empty());
    ASSERT_TRUE(WaitUntil([&] { return b.received.size() == 100; }));
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(b.received[size_t(i)].lParam, i);
}

// Each raw send comes from the peer's own connection, so the window can compare the sender handle
// in wParam with the true bus sender.
TEST_F(BusWindowTest, UntrustedOrOversizedMessagesAreAnsweredZeroAndIgnored)
{
    FakeSkype peer;
    const QString name = QStringLiteral("OventoTestMessage");
    const QString copyData = QStringLiteral("WM_COPYDATA");
    // wparam naming a bus name other than the true sender's, or no window at all.
    EXPECT_EQ(AnswerOf(SendRaw(peer.Connection(), b.Text(), name, a.Text(), 1, {})), 0);
    EXPECT_EQ(AnswerOf(SendRaw(peer.Connection(), b.Text(), name, QStringLiteral("x"), 1, {})), 0);
    // A name nobody in this process registered.
    EXPECT_EQ(AnswerOf(SendRaw(peer.Connection(), b.Text(), QStringLiteral("Unknown"),
                               peer.Handle(), 1, {})),
              0);
    // 65537 bytes is one more than the 65536 accepted at the end of this test.
    EXPECT_EQ(AnswerOf(SendRaw(peer.Connection(), b.Text(), copyData, peer.Handle(), 1,
                               QByteArray(65537, 'x'))),
              0);
    // A Broadcast signal on the window interface, sent from the peer while it claims a's handle as
    // sender. A signal has no answer, hence the fixed spin.
    QDBusMessage forged = QDBusMessage::createSignal(QStringLiteral("/FakeSkypeAPI"),
                                                     QStringLiteral("org.ovento.Window1"),
                                                     QStringLiteral("Broadcast"));
    forged << name << a.Text() << qlonglong(1);
    peer.Connection().send(forged);
    SpinFor(100ms);
    EXPECT_TRUE(b.received.empty());

    // Exactly 65536 bytes is delivered and answered 42, with the sender taken from the peer's own
    // handle.
    EXPECT_EQ(AnswerOf(SendRaw(peer.Connection(), b.Text(), copyData, peer.Handle(), 3,
                               QByteArray(65536, 'x'))),
              42);
    ASSERT_EQ(b.received.size(), 1u);
    EXPECT_EQ(b.received[0].from, BusHandleFromText(peer.Handle()));
    EXPECT_EQ(b.received[0].data.size(), 65536);
}

} // namespace

namespace {

// With KeepOnRequest, a sender's handle has text while its message is handled, but only handles
// passed to BusHandleKeep stay afterwards.
TEST(BusWindowSenders, AWindowKeepingSendersOnRequestLeavesOnlyTheKeptHandles)
{
    struct Seen
    {
        BusHandle from;
        QString textWhileHandled;
    };
    std::vector<Seen> seen;
    // lParam 1 asks the procedure to keep the sender.
    BusWindow window(
        QStringLiteral("/KeepOnRequest"),
        [&](UINT message, WPARAM wParam, LPARAM lParam) {
            if (message != kTestMessage)
                return LRESULT(0);
            seen.push_back({BusHandle(wParam), BusHandleText(BusHandle(wParam))});
            if (lParam == 1)
                BusHandleKeep(BusHandle(wParam));
            return LRESULT(1);
        },
        SenderHandles::KeepOnRequest);
    FakeSkype peer;
    const QString name = QStringLiteral("OventoTestMessage");
    const QString base = peer.Connection().baseService();
    // The count before the peer sends anything, so the check below sees only what these three
    // deliveries leave.
    const std::size_t before = BusHandleCount();

    // Path /Ignored with lParam 0, then /Kept with lParam 1. The raw send uses lParam 0, so only
    // the second handle is kept.
    BroadcastFrom(peer.Connection(), QStringLiteral("/Ignored"), name, 0);
    BroadcastFrom(peer.Connection(), QStringLiteral("/Kept"), name, 1);
    EXPECT_EQ(AnswerOf(SendRaw(peer.Connection(), BusHandleText(window.Handle()), name,
                               base + QStringLiteral("/SentIgnored"), 0, {})),
              1);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].textWhileHandled, base + QStringLiteral("/Ignored"));
    EXPECT_EQ(seen[2].textWhileHandled, base + QStringLiteral("/SentIgnored"));
    // Only one of the three sender handles outlives its delivery.
    EXPECT_EQ(BusHandleCount(), before + 1);
    // The forgotten handle has lost its text even though the procedure once saw it.
    EXPECT_EQ(BusHandleText(seen[0].from), QString());
    EXPECT_EQ(BusHandleText(seen[1].from), base + QStringLiteral("/Kept"));
    EXPECT_EQ(BusHandleFromText(base + QStringLiteral("/Kept")), seen[1].from);
    // A forgotten handle's number is never given to another window.
    EXPECT_NE(BusHandleFromText(base + QStringLiteral("/Ignored")), seen[0].from);
}

} // namespace
