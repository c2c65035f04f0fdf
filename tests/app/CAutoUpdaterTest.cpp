/*
 * Drives the update check against a local HTTP server, with message boxes recorded as text and
 * http links caught instead of opening a browser, so each test sees the request made, the result
 * signalled, the announcement shown and the page opened.
 */
#include "app/CAutoUpdater.h"

#include "platform/MessageBox.h"
#include "tests/app/LocalHttpServer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/MessageBoxes.h"

#include <QDesktopServices>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

using namespace ovento;
using namespace ovento::test;
using namespace std::chrono_literals;

namespace {

// Takes what the updater asks the desktop to open instead of starting a browser.
class BrowserCatcher : public QObject
{
    Q_OBJECT
public:
    // QDesktopServices calls the slot named Open by name for every http link, so Open must stay a
    // slot; the destructor removes the handler so links open normally again.
    BrowserCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "Open"); }
    ~BrowserCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }
    QList<QUrl> opened;

public slots:
    void Open(const QUrl& url) { opened.append(url); }
};

class UpdaterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetMessageBoxHandler([this](const QString& text, const QString& caption) {
            // Recorded as "caption | text", the same form as kMessage.
            m_messages.append(caption + " | " + text);
        });
    }
    void TearDown() override
    {
        m_updater.reset();
        PassOverMessageBoxes();
    }

    CAutoUpdater& Make(std::chrono::milliseconds delay, bool connected = true,
                       std::chrono::milliseconds timeLimit = std::chrono::seconds(30))
    {
        CAutoUpdater::Config config;
        config.delay = delay;
        config.timeLimit = timeLimit;
        config.baseAddress = m_server.BaseAddress();
        // Captures connected by value, so the updater keeps its own copy after Make returns.
        config.isConnected = [connected] {
            return connected;
        };
        m_updater = std::make_unique<CAutoUpdater>(config);
        // Made right after the updater, so the spy sees its first checked signal; both are
        // replaced on every Make.
        m_spy = std::make_unique<QSignalSpy>(m_updater.get(), &CAutoUpdater::checked);
        return *m_updater;
    }

    // The result of the one check, or -1 when none ended in time.
    int CheckOnce(std::chrono::milliseconds delay = 0ms, bool connected = true)
    {
        Make(delay, connected).ScheduleCheck(nullptr);
        if (!WaitUntil([this] { return !m_spy->isEmpty(); }))
            return -1;
        // The first emission's first argument is the result code.
        return m_spy->first().first().toInt();
    }

    LocalHttpServer m_server;
    BrowserCatcher m_browser;
    QStringList m_messages;
    std::unique_ptr<CAutoUpdater> m_updater;
    std::unique_ptr<QSignalSpy> m_spy;
};

const QString kMessage =
    QStringLiteral("Ovento Recorder Update | New version is available! Click 'OK' to update Now!");

} // namespace

TEST_F(UpdaterTest, OnlyANewerPublishedVersionIsAnnounced)
{
    struct Case
    {
        int status;
        QByteArray body;
        int result;
    } const cases[] = {
        {200, "2.0.1.6", CAutoUpdater::UPDATE_NONE},
        {200, "2.0.1.6\n", CAutoUpdater::UPDATE_NONE},
        {200, " 2.0.1.6\r\n", CAutoUpdater::UPDATE_NONE},
        {200, "2.0.1.6.0", CAutoUpdater::UPDATE_NONE},
        {200, "2.0.1.5", CAutoUpdater::UPDATE_NONE},
        {200, "1.9.9.9", CAutoUpdater::UPDATE_NONE},
        {200, "2.0.1.7", CAutoUpdater::UPDATE_AVAILABLE},
        {200, "2.0.1.10\n", CAutoUpdater::UPDATE_AVAILABLE}, // numbers, not text, are compared
        {200, "3", CAutoUpdater::UPDATE_AVAILABLE},
        {200, "2.0.1.7" + QByteArray(100000, ' '), CAutoUpdater::UPDATE_AVAILABLE},
        {200, "<html><body>2.0.1.7</body></html>", CAutoUpdater::UPDATE_NOT_A_VERSION},
        {200, "not found", CAutoUpdater::UPDATE_NOT_A_VERSION},
        {200, "", CAutoUpdater::UPDATE_NOT_A_VERSION},
        {200,
         QByteArray("\0"
                    "2.0.1.7",
                    8),
         CAutoUpdater::UPDATE_NOT_A_VERSION},
        {404, "not found", CAutoUpdater::UPDATE_OPEN_FAILED},
        {500, "2.0.1.7", CAutoUpdater::UPDATE_OPEN_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Only the first 40 bytes are traced, so the case with 100000 spaces stays readable.
        SCOPED_TRACE(c.body.left(40).toStdString());
        m_server.Answer(c.status, c.body);
        m_messages.clear();
        m_browser.opened.clear();
        // The server keeps its requests across cases, so the count is compared with the one before
        // this check.
        const auto before = m_server.Requests().size();

        EXPECT_EQ(CheckOnce(), c.result);
        ASSERT_EQ(m_server.Requests().size(), before + 1);
        EXPECT_EQ(m_server.Requests().back().path, "/ver.ini");
        EXPECT_EQ(m_server.Requests().back().userAgent, "Update");
        const bool announced = c.result == CAutoUpdater::UPDATE_AVAILABLE;
        EXPECT_EQ(m_messages, announced ? QStringList{kMessage} : QStringList{});
        // OK leads to the download page on the same site.
        const QList<QUrl> page{m_server.BaseAddress().resolved(QUrl("download.htm"))};
        EXPECT_EQ(m_browser.opened, announced ? page : QList<QUrl>{});
    }
}

TEST_F(UpdaterTest, WithoutANetworkNothingIsAsked)
{
    m_server.Answer(200, "2.0.1.7");
    // With no connection the result comes without any request reaching the server.
    EXPECT_EQ(CheckOnce(0ms, false), CAutoUpdater::UPDATE_NO_CONNECTION);
    EXPECT_TRUE(m_server.Requests().isEmpty());
    EXPECT_TRUE(m_messages.isEmpty());
}

TEST_F(UpdaterTest, NoAnswerAtAllIsAFailedOpen)
{
    CAutoUpdater::Config config;
    config.delay = 0ms;
    // Nothing is expected to listen on port 1 of the loopback address, so the connection fails
    // instead of waiting.
    config.baseAddress = QUrl(QStringLiteral("http://127.0.0.1:1/"));
    config.isConnected = [] {
        return true;
    };
    m_updater = std::make_unique<CAutoUpdater>(config);
    QSignalSpy spy(m_updater.get(), &CAutoUpdater::checked);
    m_updater->ScheduleCheck(nullptr);
    ASSERT_TRUE(WaitUntil([&] { return !spy.isEmpty(); }));
    EXPECT_EQ(spy.first().first().toInt(), CAutoUpdater::UPDATE_OPEN_FAILED);
    EXPECT_TRUE(m_messages.isEmpty());
}

// A newer version cut short could be any text: "2.0.1.7" of a longer "2.0.1.70" says nothing.
TEST_F(UpdaterTest, AnAnswerCutShortIsNoAnswer)
{
    const QByteArray bodies[] = {"2.0.1.7", "", "2"};
    for (const QByteArray& body : bodies) {
        // Each answer stops five bytes short of the length passed with it, so even a body that
        // looks like a newer version must count as a failed open.
        m_server.AnswerCutShort(200, body, body.size() + 5);
        EXPECT_EQ(CheckOnce(), CAutoUpdater::UPDATE_OPEN_FAILED) << body.constData();
        EXPECT_TRUE(m_messages.isEmpty());
    }
    m_server.Answer(200, "2.0.1.7");
    EXPECT_EQ(CheckOnce(), CAutoUpdater::UPDATE_AVAILABLE) << "a whole answer still counts";
}

// Bytes that keep coming keep no check alive past its time limit.
TEST_F(UpdaterTest, TheWholeCheckGivesUpAfterItsTimeLimit)
{
    // A chunk every 100 ms keeps the connection busy, so only a limit on the whole check, not on
    // silence, can end it within 300 ms.
    m_server.AnswerSlowly(200, "2.0.1.7", 100ms);
    Make(0ms, true, 300ms).ScheduleCheck(nullptr);
    ASSERT_TRUE(WaitUntil([this] { return !m_spy->isEmpty(); }));
    EXPECT_EQ(m_spy->first().first().toInt(), CAutoUpdater::UPDATE_OPEN_FAILED);
    EXPECT_TRUE(m_messages.isEmpty());

    // An answer that never comes must also end the check, and its connection must be closed rather
    // than left open.
    m_server.HoldAnswers();
    Make(0ms, true, 300ms).ScheduleCheck(nullptr);
    ASSERT_TRUE(WaitUntil([this] { return !m_spy->isEmpty(); }));
    EXPECT_EQ(m_spy->first().first().toInt(), CAutoUpdater::UPDATE_OPEN_FAILED);
    EXPECT_TRUE(WaitUntil([this] { return m_server.HeldRequestDropped(); }))
        << "the request is given up, not left open";
}

TEST_F(UpdaterTest, ChecksOnceAfterTheDelayAndNeverAgain)
{
    m_server.Answer(200, "2.0.1.7");
    CAutoUpdater& updater = Make(300ms);
    updater.ScheduleCheck(nullptr);
    // 100 ms into a 300 ms delay no request may have been made yet.
    SpinFor(100ms);
    EXPECT_TRUE(m_server.Requests().isEmpty()) << "asked before the delay was over";
    // A second schedule adds no second check: one request and one message in the end.
    updater.ScheduleCheck(nullptr);
    ASSERT_TRUE(WaitUntil([this] { return !m_spy->isEmpty(); }));
    SpinFor(500ms);
    EXPECT_EQ(m_server.Requests().size(), 1);
    EXPECT_EQ(m_messages.size(), 1);
}

TEST_F(UpdaterTest, AProgramEndedWithinTheDelayAsksNothing)
{
    m_server.Answer(200, "2.0.1.7");
    const std::function<void()> ends[] = {
        [this] { m_updater->Stop(); },
        [this] { m_updater.reset(); },
    };
    for (const auto& end : ends) {
        Make(200ms).ScheduleCheck(nullptr);
        // Ended 50 ms into a 200 ms delay; the 400 ms that follow pass the moment the check would
        // have run.
        SpinFor(50ms);
        end();
        SpinFor(400ms);
        EXPECT_TRUE(m_server.Requests().isEmpty());
        EXPECT_TRUE(m_messages.isEmpty());
    }
}

TEST_F(UpdaterTest, AProgramEndedDuringTheCheckCancelsTheRequest)
{
    m_server.HoldAnswers();
    const std::function<void()> ends[] = {
        [this] { m_updater->Stop(); },
        [this] { m_updater.reset(); },
    };
    for (const auto& end : ends) {
        const auto before = m_server.Requests().size();
        Make(0ms).ScheduleCheck(nullptr);
        ASSERT_TRUE(WaitUntil([&] { return m_server.Requests().size() == before + 1; }));
        end();
        EXPECT_TRUE(WaitUntil([this] { return m_server.HeldRequestDropped(); }));
        m_server.Answer(200, "2.0.1.7");
        SpinFor(200ms);
        EXPECT_TRUE(m_messages.isEmpty());
        // After reset there is no updater left whose signal could be counted.
        if (m_updater) {
            EXPECT_TRUE(m_spy->isEmpty()) << "no result after the end";
        }
        // Held again so the next way of ending meets a request still waiting.
        m_server.HoldAnswers();
    }
}

TEST_F(UpdaterTest, AnAnnouncementClosedByTheEndOpensNoPage)
{
    m_server.Answer(200, "2.0.1.7");
    CAutoUpdater& updater = Make(0ms);
    // The end arrives while the message is up, as a signal's quit does.
    SetMessageBoxHandler([&](const QString&, const QString&) { updater.Stop(); });
    updater.ScheduleCheck(nullptr);
    ASSERT_TRUE(WaitUntil([this] { return !m_spy->isEmpty(); }));
    EXPECT_TRUE(m_browser.opened.isEmpty());
}

#include "CAutoUpdaterTest.moc"
