/*
 * Exercises CSkypeClient against a FakeSkype peer on the session bus. Each test starts a client
 * through the fixture and plays Skype's side with discovers, attach answers and copy-data texts.
 * It then checks what the client sent, what it posted to the notify recorder and whether it stayed
 * attached. Many cases add a second FakeSkype as an intruder to show that only the window that
 * answered the client's own Discover is heard. The client's sender runs on a thread of its own and
 * answers come back through the event loop, so tests wait with WaitUntil, SpinFor or
 * sendPostedEvents before they check anything.
 */
#include "platform/RegisteredMessages.h"
#include "tests/skype/SkypeClientFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

using namespace ovento;
using namespace ovento::test;
using namespace std::chrono_literals;

namespace {

using CSkypeClientTest = SkypeClientFixture;

// Counts this process's threads named "skype-sender" by reading /proc/self/task/<id>/comm for each
// task. The Stop test uses it to see the sender thread start and end. A task whose comm file
// cannot be opened, such as a thread that exited during the scan, is not counted.
int SenderThreadCount()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    int count = 0;
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        // The comm file ends in a newline, so the name is trimmed before it is compared.
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "skype-sender")
            ++count;
    }
    return count;
}

// Keeps the terminating NUL in the copy, so "ping" gives 5 bytes, the form both the client and
// FakeSkype use on the wire.
QByteArray WithNul(const char* text)
{
    return QByteArray(text, qsizetype(std::strlen(text)) + 1);
}

TEST_F(CSkypeClientTest, AttachSendsTheStartUpQueriesInOrderAsUtf8WithTheirNul)
{
    CSkypeClient* client = StartAttached();
    ASSERT_EQ(skype.Commands().size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const FakeSkype::Command& command = skype.Commands()[size_t(i)];
        // Each start-up query must arrive as its UTF-8 bytes plus one NUL, in kStartUpQueries
        // order.
        EXPECT_EQ(command.bytes, kStartUpQueries[i].toUtf8().append('\0'));
        // The wparam carries the client's own window handle, which is where Skype sends its
        // answers.
        EXPECT_EQ(command.wparam, BusHandleText(client->GetWindowHandle()));
        EXPECT_EQ(command.lparam, 0);
    }
    EXPECT_TRUE(client->IsAttached());
    // The handle text is the bus unique name, then an /ISkypeWnd path whose suffix has hex groups
    // of 8, 4, 4, 4 and 12 digits joined by underscores.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^:[0-9.]+/ISkypeWnd[0-9a-f]{8}(_[0-9a-f]{4}){3}_"
                                                  "[0-9a-f]{12}$"))
                    .match(BusHandleText(client->GetWindowHandle()))
                    .hasMatch());

    // The pause gives any stray second notification time to show; exactly one message, the attach,
    // may have been posted.
    SpinFor(100ms);
    EXPECT_EQ(notify.Count(WM_SKYPE_ATTACHED), 1u);
    EXPECT_EQ(notify.All().size(), 1u);
}

TEST_F(CSkypeClientTest, SecondStartAndGetInstanceCreateNothing)
{
    CSkypeClient* client = StartClient();
    const BusHandle window = client->GetWindowHandle();
    // A second Start on a running client still reports success but must not open a new window or
    // broadcast a new Discover.
    EXPECT_TRUE(client->Start(&notify));
    EXPECT_EQ(CSkypeClient::GetInstance(&notify), client);
    EXPECT_EQ(client->GetWindowHandle(), window);
    SpinFor(100ms);
    EXPECT_EQ(skype.DiscoverCount(), 1);
}

TEST_F(CSkypeClientTest, ApiAvailableTriggersADiscoverOnlyWhileNotAttached)
{
    // With no answer, the first Discover stays unanswered, so the client is still searching when
    // the API is announced.
    skype.discoverAnswer.reset();
    CSkypeClient* client = StartClient();
    ASSERT_TRUE(WaitUntil([&] { return skype.DiscoverCount() == 1; }));
    skype.AnnounceApi();
    ASSERT_TRUE(WaitUntil([&] { return skype.DiscoverCount() == 2; }));
    EXPECT_FALSE(client->IsAttached());

    // After the attach, a further announcement must change nothing: no new Discover and no extra
    // commands after 200 ms.
    skype.SendAttach(0);
    ASSERT_TRUE(WaitForCommands(4));
    skype.AnnounceApi();
    SpinFor(200ms);
    EXPECT_EQ(skype.DiscoverCount(), 2);
    EXPECT_EQ(skype.Commands().size(), 4u);
}

TEST_F(CSkypeClientTest, PendingAndUnavailableAnswersChangeNothing)
{
    // Each non-zero Discover answer is tried on a fresh client, which is deleted at the end of its
    // round.
    for (const qlonglong status : {1, 3, 7}) {
        skype.discoverAnswer = status;
        CSkypeClient* client = StartClient();
        ASSERT_TRUE(WaitUntil([&] { return skype.DiscoverCount() > 0; }));
        SpinFor(100ms);
        EXPECT_FALSE(client->IsAttached()) << status;
        delete client;
    }
    // Across all three rounds no start-up query went out and nothing was posted to the window.
    EXPECT_TRUE(skype.Commands().empty());
    EXPECT_TRUE(notify.All().empty());
}

// One text sent as WM_COPYDATA: answer is the reply the call must get, and an empty version means
// no WM_SKYPE_VERSION may be posted.
struct CopyDataCase
{
    const char* name;
    QByteArray bytes;
    qlonglong answer;
    std::optional<QString> version; // what the parser took for the version text, if it ran
};

// The texts carry a version answer, whose text the parser keeps as it was decoded.
TEST_F(CSkypeClientTest, TextsFromSkypeAreDecodedAndPongsNeverReachTheParser)
{
    // "SKYPEVERSION " is 13 bytes, so largest is 13 + 65523 = 65536 bytes with no NUL, the biggest
    // copy taken; "too large" adds one byte and must be answered 0.
    const QByteArray largest = "SKYPEVERSION " + QByteArray(65536 - 13, 'a');
    const std::vector<CopyDataCase> cases = {
        {"reply", WithNul("SKYPEVERSION 8.1"), 1, QStringLiteral("8.1")},
        {"pong in any case", WithNul("PoNg"), 1, std::nullopt},
        {"empty", QByteArray(), 1, std::nullopt},
        {"only a NUL", WithNul(""), 1, std::nullopt},
        {"no NUL", QByteArray("SKYPEVERSION no NUL"), 1, QStringLiteral("no NUL")},
        {"text ends at the NUL", QByteArray("SKYPEVERSION abc\0def", 20), 1, QStringLiteral("abc")},
        {"UTF-8", WithNul("SKYPEVERSION b\xc3\xa9"), 1, QStringLiteral("b\u00e9")},
        {"invalid UTF-8", WithNul("SKYPEVERSION \xff\xfe 1"), 1, QString::fromUtf8("\xff\xfe 1")},
        {"largest copy", largest, 1, QString(65536 - 13, u'a')},
        {"too large", largest + 'a', 0, std::nullopt},
    };
    CSkypeClient* client = StartAttached();
    // All cases run in turn on one attached client, so a case that must not reach the parser is
    // checked against the version left by the case before it.
    for (const CopyDataCase& c : cases) {
        const size_t before = notify.Count(WM_SKYPE_VERSION);
        const QString versionBefore = client->GetSkypeVersion();
        EXPECT_EQ(AnswerOf(skype.SendCopyData(c.bytes)), c.answer) << c.name;
        // Delivers the client's queued posts so the recorder sees them before the checks.
        QCoreApplication::sendPostedEvents();
        if (c.version) {
            EXPECT_EQ(notify.Count(WM_SKYPE_VERSION), before + 1) << c.name;
            EXPECT_EQ(client->GetSkypeVersion(), *c.version) << c.name;
        } else {
            EXPECT_EQ(notify.Count(WM_SKYPE_VERSION), before) << c.name;
            EXPECT_EQ(client->GetSkypeVersion(), versionBefore) << c.name;
        }
    }
    // Every posted message is a version notice except the single attach.
    EXPECT_EQ(notify.All().size(), notify.Count(WM_SKYPE_VERSION) + 1) << "and the attach";
}

TEST_F(CSkypeClientTest, MessagesFromAnyOtherWindowAreAnsweredZeroAndIgnored)
{
    // The Discover is left unanswered so the client is searching, and any attach it accepts would
    // be visible as IsAttached.
    skype.discoverAnswer.reset();
    CSkypeClient* client = StartClient();
    ASSERT_TRUE(WaitUntil([&] { return skype.DiscoverCount() == 1; }));
    const QString clientWnd = BusHandleText(client->GetWindowHandle());
    FakeSkype intruder;
    const QString attach = QStringLiteral("SkypeControlAPIAttach");
    const QString copyData = QStringLiteral("WM_COPYDATA");

    // An attach that claims to come from Skype's window, sent on another connection.
    EXPECT_EQ(AnswerOf(SendRaw(intruder.Connection(), clientWnd, attach, skype.Handle(), 0, {})),
              0);
    // A wparam that names no window at all is answered 0 as well.
    EXPECT_EQ(
        AnswerOf(SendRaw(intruder.Connection(), clientWnd, attach, QStringLiteral("junk"), 0, {})),
        0);
    SpinFor(50ms);
    EXPECT_FALSE(client->IsAttached());

    skype.SendAttach(0);
    ASSERT_TRUE(WaitForCommands(4));
    const QByteArray text = WithNul("USERSTATUS AWAY");
    // A true window that is not Skype's, and a forgery naming Skype's.
    EXPECT_EQ(
        AnswerOf(SendRaw(intruder.Connection(), clientWnd, copyData, intruder.Handle(), 0, text)),
        0);
    EXPECT_EQ(
        AnswerOf(SendRaw(intruder.Connection(), clientWnd, copyData, skype.Handle(), 0, text)), 0);
    // Even on Skype's own connection, a message name the client does not know is answered 0 and
    // posts nothing.
    EXPECT_EQ(AnswerOf(SendRaw(skype.Connection(), clientWnd, QStringLiteral("NoSuchMessage"),
                               skype.Handle(), 0, text)),
              0);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(notify.Count(WM_SKYPE_USERSTATUS), 0u);
    // Only the genuine copy from Skype is answered 1 and reaches the parser, posting exactly one
    // user-status notice.
    EXPECT_EQ(AnswerOf(skype.SendCopyData(text)), 1);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(notify.Only(WM_SKYPE_USERSTATUS),
              std::vector<RecordedMessage>({{WM_SKYPE_USERSTATUS, 5, 0}}));
}

// What a third program on the bus tries against an attached recorder.
enum class Intrusion
{
    AttachSentStraight,
    RefusalSentStraight,
    AttachBroadcast,
    RefusalBroadcast
};

// Runs one of the four intrusions against an attached client, then sends a copy-data from the
// intruder that must be answered 0.
class CSkypeClientIntruderTest : public SkypeClientFixture,
                                 public ::testing::WithParamInterface<Intrusion>
{
protected:
    void Intrude(FakeSkype& intruder, const QString& clientWnd)
    {
        const QString attach = QStringLiteral("SkypeControlAPIAttach");
        switch (GetParam()) {
        case Intrusion::AttachSentStraight:
        case Intrusion::RefusalSentStraight: {
            // Status 0 is sent as an attach and 2 as a refusal, both addressed straight to the
            // client's window with the intruder's true handle.
            const qlonglong status = GetParam() == Intrusion::AttachSentStraight ? 0 : 2;
            AnswerOf(
                SendRaw(intruder.Connection(), clientWnd, attach, intruder.Handle(), status, {}));
            break;
        }
        case Intrusion::AttachBroadcast:
            // Broadcast forms go out as a Broadcast signal from the intruder's window instead of a
            // call aimed at the client.
            intruder.BroadcastAttach(0);
            break;
        case Intrusion::RefusalBroadcast:
            intruder.BroadcastAttach(2);
            break;
        }
        // Answered only once everything the intruder sent before has been handled.
        EXPECT_EQ(AnswerOf(SendRaw(intruder.Connection(), clientWnd, QStringLiteral("WM_COPYDATA"),
                                   intruder.Handle(), 0, WithNul("USERSTATUS DND"))),
                  0);
    }
};

TEST_P(CSkypeClientIntruderTest, AnotherProgramCannotTakeOverOrDropTheConnection)
{
    CSkypeClient* client = StartAttached();
    FakeSkype intruder;
    // The intruder never answers a Discover, so any command it receives could only come from the
    // client obeying the intrusion.
    intruder.discoverAnswer.reset();
    Intrude(intruder, BusHandleText(client->GetWindowHandle()));

    // Whatever the intrusion, the connection to the real Skype survives: "after" reaches Skype
    // alone, the copy-data from Skype still parses, and no refusal or second attach is posted.
    EXPECT_TRUE(client->IsAttached());
    client->QueueCommand(QStringLiteral("after"));
    ASSERT_TRUE(WaitForCommands(5));
    EXPECT_EQ(skype.CommandTexts(), kStartUpQueries + QStringList{"after"});
    EXPECT_TRUE(intruder.Commands().empty());
    EXPECT_EQ(AnswerOf(skype.SendCopyData(WithNul("USERSTATUS AWAY"))), 1);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(notify.Only(WM_SKYPE_USERSTATUS),
              std::vector<RecordedMessage>({{WM_SKYPE_USERSTATUS, 5, 0}}));
    EXPECT_EQ(notify.Count(WM_SKYPE_REFUSED), 0u);
    EXPECT_EQ(notify.Count(WM_SKYPE_ATTACHED), 1u);
}

INSTANTIATE_TEST_SUITE_P(EveryIntrusion, CSkypeClientIntruderTest,
                         ::testing::Values(Intrusion::AttachSentStraight,
                                           Intrusion::RefusalSentStraight,
                                           Intrusion::AttachBroadcast,
                                           Intrusion::RefusalBroadcast));

TEST_F(CSkypeClientTest, OnlyTheWindowAnsweringOurDiscoverIsHeardUntilAttached)
{
    skype.discoverAnswer.reset();
    CSkypeClient* client = StartClient();
    ASSERT_TRUE(WaitUntil([&] { return skype.DiscoverCount() == 1; }));
    const QString clientWnd = BusHandleText(client->GetWindowHandle());
    const QString attach = QStringLiteral("SkypeControlAPIAttach");
    FakeSkype intruder;
    intruder.discoverAnswer.reset();

    // Skype answers first (waiting for the user's consent); the intruder's success is not
    // an answer from Skype.
    AnswerOf(SendRaw(skype.Connection(), clientWnd, attach, skype.Handle(), 1, {}));
    AnswerOf(SendRaw(intruder.Connection(), clientWnd, attach, intruder.Handle(), 0, {}));
    EXPECT_FALSE(client->IsAttached());

    // A refusal from the window that answered the Discover is heard and posted as
    // WM_SKYPE_REFUSED.
    skype.SendAttach(2);
    ASSERT_TRUE(WaitUntil([&] { return notify.Count(WM_SKYPE_REFUSED) == 1; }));
    // No Discover is waiting for an answer now: an uninvited success is nobody's answer.
    AnswerOf(SendRaw(intruder.Connection(), clientWnd, attach, intruder.Handle(), 0, {}));
    EXPECT_FALSE(client->IsAttached());

    // Skype's "API available", even when another program announces it, starts a new Discover.
    intruder.AnnounceApi();
    ASSERT_TRUE(WaitUntil([&] { return skype.DiscoverCount() == 2; }));
    skype.SendAttach(0);
    ASSERT_TRUE(WaitForCommands(4));
    // The start-up queries go only to the real Skype, the window that answered the new Discover.
    EXPECT_EQ(skype.CommandTexts(), kStartUpQueries);
    EXPECT_TRUE(intruder.Commands().empty());
}

TEST_F(CSkypeClientTest, IgnoredMessagesFromEverNewWindowsLeaveNoHandlesBehind)
{
    CSkypeClient* client = StartAttached();
    // From here on, further Discovers go unanswered so the flood cannot cause a new attach.
    skype.discoverAnswer.reset();
    const QString clientWnd = BusHandleText(client->GetWindowHandle());
    FakeSkype other;
    other.discoverAnswer.reset();
    const std::size_t before = BusHandleCount();
    // 300 window paths that were never seen before each broadcast a Discover, a refusal and an API
    // announcement on the other connection.
    for (int i = 0; i < 300; ++i) {
        const QString path = QStringLiteral("/Flood%1").arg(i);
        BroadcastFrom(other.Connection(), path, QStringLiteral("SkypeControlAPIDiscover"), 0);
        BroadcastFrom(other.Connection(), path, QStringLiteral("SkypeControlAPIAttach"), 2);
        BroadcastFrom(other.Connection(), path, QStringLiteral("SkypeControlAPIAttach"), 0x8001);
    }
    // A copy-data from yet another unknown path is answered 0; once it is answered, the flood
    // before it on the same connection has been handled.
    EXPECT_EQ(AnswerOf(SendRaw(other.Connection(), clientWnd, QStringLiteral("WM_COPYDATA"),
                               other.Connection().baseService() + QStringLiteral("/FloodLast"), 0,
                               WithNul("USERSTATUS DND"))),
              0);
    // The bus handle count is unchanged, so ignored senders left no handle behind, and the client
    // is still attached.
    EXPECT_EQ(BusHandleCount(), before);
    EXPECT_TRUE(client->IsAttached());
}

TEST_F(CSkypeClientTest, AQueuedCommandWakesTheIdleSender)
{
    SkypeClientTimings timings = QuickTimings();
    timings.idlePoll = 60s; // longer than the wait below: only a wake can deliver in time
    CSkypeClient* client = StartAttached(timings);
    SpinFor(50ms);
    // Queues "get call 1234 partner_handle", which has to arrive as the fifth command, after the
    // four start-up queries.
    client->GetCallPartnerHandle(QStringLiteral("1234"));
    ASSERT_TRUE(WaitForCommands(5));
    EXPECT_EQ(skype.CommandTexts().last(), QStringLiteral("get call 1234 partner_handle"));
}

TEST_F(CSkypeClientTest, CommandsLeaveInOrderAtLeastTheGapApart)
{
    SkypeClientTimings timings = QuickTimings();
    timings.commandGap = 10ms;
    CSkypeClient* client = StartAttached(timings);
    const QStringList more = {"a", "b", "c", "d", "e", "f"};
    for (const QString& text : more)
        client->QueueCommand(text);
    // 4 start-up queries + 6 queued commands = 10, in queue order.
    ASSERT_TRUE(WaitForCommands(10));
    EXPECT_EQ(skype.CommandTexts(), kStartUpQueries + more);
    // Each delivery waits for Skype's answer to the one before, then the gap.
    for (size_t i = 1; i < skype.Commands().size(); ++i)
        EXPECT_GE(skype.Commands()[i].receivedAt - skype.Commands()[i - 1].receivedAt, 10ms) << i;
}

TEST_F(CSkypeClientTest, CommandsQueuedBeforeARefusalGoOutFirstAfterTheNextAttach)
{
    CSkypeClient* client = StartAttached();
    // Keep the sender inside a delivery while the refusal arrives.
    skype.holdReplies = true;
    client->QueueCommand(QStringLiteral("held"));
    ASSERT_TRUE(WaitForCommands(5));
    client->QueueCommand(QStringLiteral("first"));
    client->QueueCommand(QStringLiteral("second"));

    skype.SendAttach(2);
    ASSERT_TRUE(WaitUntil([&] { return notify.Count(WM_SKYPE_REFUSED) == 1; }));
    EXPECT_FALSE(client->IsAttached());
    skype.holdReplies = false;
    skype.ReleaseHeld();
    // A command queued while refused is dropped: after 100 ms Skype still has only 5 commands.
    client->QueueCommand(QStringLiteral("dropped while refused"));
    SpinFor(100ms);
    EXPECT_EQ(skype.Commands().size(), 5u);

    skype.SendAttach(0);
    // 5 earlier + "first" and "second" + 4 start-up queries = 11, with the two queued before the
    // refusal ahead of the queries.
    ASSERT_TRUE(WaitForCommands(11));
    EXPECT_EQ(skype.CommandTexts().mid(5), QStringList({"first", "second"}) + kStartUpQueries);
    // The refusal is posted with both parameters zero.
    EXPECT_EQ(notify.Only(WM_SKYPE_REFUSED)[0], (RecordedMessage{WM_SKYPE_REFUSED, 0, 0}));
    EXPECT_EQ(notify.Count(WM_SKYPE_ATTACHED), 2u);
}

TEST_F(CSkypeClientTest, MissedPongsRediscoverThreeTimesThenDetach)
{
    SkypeClientTimings timings = QuickTimings();
    timings.ping = 100ms;
    // Pings go unanswered, and after the attach Discovers do too, so every rediscovery fails.
    skype.answerPings = false;
    CSkypeClient* client = StartAttached(timings);
    skype.discoverAnswer.reset();
    const int discoversAtAttach = skype.DiscoverCount();

    ASSERT_TRUE(WaitUntil([&] { return !client->IsAttached(); }));
    // The third missed pong rediscovers for the last time before the client detaches; only one
    // "ping" command ever reached Skype.
    EXPECT_EQ(skype.DiscoverCount() - discoversAtAttach, 3);
    EXPECT_EQ(skype.CommandTexts(), kStartUpQueries + QStringList{"ping"});

    // The keep-alive has given up: nothing more is broadcast or sent.
    client->QueueCommand(QStringLiteral("dropped while detached"));
    // Waits 500 ms, five ping periods, to show that the keep-alive has stopped and the queued
    // command was dropped.
    SpinFor(500ms);
    EXPECT_EQ(skype.DiscoverCount() - discoversAtAttach, 3);
    EXPECT_EQ(skype.Commands().size(), 5u);
    EXPECT_EQ(notify.Count(WM_SKYPE_GONE), 1u) << "the window shows the search again";
}

TEST_F(CSkypeClientTest, SkypeQuittingDetachesAtOnceAndTellsTheWindowOnce)
{
    CSkypeClient* client = StartAttached();
    // Skype leaves the bus without sending any message, yet the client must notice, detach and
    // refuse new commands.
    skype.Quit();
    ASSERT_TRUE(WaitUntil([&] { return notify.Count(WM_SKYPE_GONE) == 1; }));
    EXPECT_FALSE(client->IsAttached());
    EXPECT_FALSE(client->QueueCommand(QStringLiteral("dropped while detached")));
    // 200 ms more with no second WM_SKYPE_GONE.
    SpinFor(200ms);
    EXPECT_EQ(notify.Count(WM_SKYPE_GONE), 1u);
}

TEST_F(CSkypeClientTest, ASkypeThatStartsAgainIsAttachedAgain)
{
    StartAttached();
    skype.Quit();
    ASSERT_TRUE(WaitUntil([&] { return notify.Count(WM_SKYPE_GONE) == 1; }));

    FakeSkype restarted;
    // A new fake answers the Discover that its announcement sets off with status 0, its default,
    // so it gets all four start-up queries.
    restarted.AnnounceApi();
    ASSERT_TRUE(WaitUntil([&] { return restarted.Commands().size() >= 4; }));
    EXPECT_EQ(restarted.CommandTexts(), kStartUpQueries);
    EXPECT_EQ(notify.Count(WM_SKYPE_ATTACHED), 2u);
}

TEST_F(CSkypeClientTest, AnsweredPongsKeepTheConnectionWithoutRediscovery)
{
    SkypeClientTimings timings = QuickTimings();
    // Long enough that a loaded machine still answers each ping before the next tick.
    timings.ping = 250ms;
    CSkypeClient* client = StartAttached(timings);
    // Four answered pings with no rediscovery: the Discover count stays at the one from start-up.
    ASSERT_TRUE(WaitUntil([&] { return skype.CommandTexts().count("ping") >= 4; }));
    EXPECT_TRUE(client->IsAttached());
    EXPECT_EQ(skype.DiscoverCount(), 1);
}

TEST_F(CSkypeClientTest, AttachWhileRediscoveringRestartsOnlyTheKeepAlive)
{
    SkypeClientTimings timings = QuickTimings();
    timings.ping = 100ms;
    // Each missed pong rediscovers and Skype answers with 0, so the client attaches again while it
    // is already attached.
    skype.answerPings = false; // every ping tick without a pong rediscovers, and Skype answers
    CSkypeClient* client = StartAttached(timings);

    ASSERT_TRUE(WaitUntil([&] { return skype.CommandTexts().count("ping") >= 3; }));
    EXPECT_GE(skype.DiscoverCount(), 3);
    EXPECT_TRUE(client->IsAttached());
    QStringList texts = skype.CommandTexts();
    texts.removeAll(QStringLiteral("ping"));
    // Apart from pings, Skype saw only the first start-up queries, and ATTACHED was posted once: a
    // new attach while attached restarts only the keep-alive.
    EXPECT_EQ(texts, kStartUpQueries);
    EXPECT_EQ(notify.Count(WM_SKYPE_ATTACHED), 1u);
}

TEST_F(CSkypeClientTest, ContactsTimerPostsOnceAfterTheLastRestart)
{
    CSkypeClient* client = StartClient();
    // Five restarts 50 ms apart keep pushing the timer back, so nothing is posted during the loop.
    for (int i = 0; i < 5; ++i) {
        client->RestartContactsTimer();
        SpinFor(50ms);
    }
    EXPECT_EQ(notify.Count(WM_SKYPE_CONTACTS), 0u);
    ASSERT_TRUE(WaitUntil([&] { return notify.Count(WM_SKYPE_CONTACTS) == 1; }));
    SpinFor(200ms);
    // Exactly one contacts notice with zero parameters, and no second one within 200 ms.
    EXPECT_EQ(notify.Only(WM_SKYPE_CONTACTS),
              std::vector<RecordedMessage>({{WM_SKYPE_CONTACTS, 0, 0}}));
}

// Where the sender thread is when Stop is called.
enum class SenderState
{
    WaitingForAttach,
    Idle,
    InsideAnUnansweredSend
};

class CSkypeClientStopTest : public SkypeClientFixture,
                             public ::testing::WithParamInterface<SenderState>
{};

TEST_P(CSkypeClientStopTest, StopReturnsPromptlyAndEndsTheSenderThread)
{
    SkypeClientTimings timings = QuickTimings();
    // With a 60 s poll, an idle sender can only end in time if Stop wakes it.
    if (GetParam() == SenderState::Idle)
        timings.idlePoll = 60s; // Stop must wake the sender, not wait for its poll
    // A joined thread can stay listed for a moment while the kernel reaps it.
    ASSERT_TRUE(WaitUntil([] { return SenderThreadCount() == 0; }));
    if (GetParam() == SenderState::WaitingForAttach)
        skype.discoverAnswer.reset();
    // Skype takes the first start-up query and never answers it.
    skype.holdReplies = GetParam() == SenderState::InsideAnUnansweredSend;
    CSkypeClient* client = StartClient(timings);
    // Every state waits for the first Discover; Idle then waits for the attach, and
    // InsideAnUnansweredSend for the held first query.
    ASSERT_TRUE(WaitUntil([&] { return skype.DiscoverCount() == 1; }));
    if (GetParam() == SenderState::Idle) {
        ASSERT_TRUE(WaitUntil([&] { return client->IsAttached(); }));
    }
    if (GetParam() == SenderState::InsideAnUnansweredSend) {
        ASSERT_TRUE(WaitForCommands(1));
    }
    SpinFor(50ms);
    // Exactly one sender thread exists before Stop.
    EXPECT_EQ(SenderThreadCount(), 1);

    QElapsedTimer clock;
    clock.start();
    client->Stop();
    // Ten seconds is the limit for Stop in every state, including one where Skype never answers
    // the send the sender is waiting on.
    EXPECT_LT(clock.elapsed(), 10000) << "Stop waited for the bus time-out or a sleep";
    // Stop releases the bus window, leaving the handle Null.
    EXPECT_EQ(client->GetWindowHandle(), BusHandle::Null);
    delete client;
    EXPECT_TRUE(WaitUntil([] { return SenderThreadCount() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(AllSenderStates, CSkypeClientStopTest,
                         ::testing::Values(SenderState::WaitingForAttach, SenderState::Idle,
                                           SenderState::InsideAnUnansweredSend));

TEST_F(CSkypeClientTest, AStoppedClientCanStartAgain)
{
    CSkypeClient* client = StartAttached();
    client->Stop();
    EXPECT_TRUE(client->Start(&notify));
    // The restarted client broadcasts a new Discover, Skype answers it, and 4 more start-up
    // queries make 8 in all.
    ASSERT_TRUE(WaitForCommands(8));
    EXPECT_EQ(skype.CommandTexts().mid(4), kStartUpQueries);
}

} // namespace
