#include "audio/CAudioServer.h"
#include "tests/app/ControllerFixture.h"
#include "tests/desktop/SoundServer.h"
#include "tests/support/DecodedMp3.h"
#include "tests/support/EventLoop.h"
#include "tools/skype-sim/AudioStreamer.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace ovento;
using namespace ovento::test;

namespace {

constexpr int kDesktopCallTone = 620;
constexpr int kMusicTone = 1500;
// A side of a Skype call, and a side that may have passed the sound server's resampling.
const double kStrongSkypeSide = 0.5 * AudioStreamer::kDefaultAmplitude;
const double kStrong = 0.25 * AudioStreamer::kDefaultAmplitude;
const double kFaint = 0.05 * AudioStreamer::kDefaultAmplitude;

QString StampOf(const RecordInfo& entry)
{
    return QFileInfo(entry.strFile).completeBaseName().section(QLatin1Char('_'), -2);
}

// A desktop call A is recorded; a Skype call enters conversation and takes the recording over
// (A's file finished and entered first); the Skype call ends while A goes on, and A is
// recorded again in a new file.
TEST_F(ControllerFixture, ASkypeCallTakesOverFromACallInAnotherProgramAndHandsItBack)
{
    SoundServer server;
    ASSERT_TRUE(server.Start()) << server.Failure().toStdString();
    ASSERT_NO_FATAL_FAILURE(Start({.desktopCalls = true}));
    ASSERT_NO_FATAL_FAILURE(Play("checkpoint desktop\n"
                                 "call 9001 incoming alice\n"
                                 "status 9001 RINGING\n"
                                 "wait-for-command get call 9001 partner_handle\n"
                                 "status 9001 INPROGRESS\n"
                                 "wait-for-command alter call 9001\n"
                                 "wait 2000\n"
                                 "status 9001 FINISHED\n"));
    ASSERT_TRUE(ReachCheckpoint("desktop"));
    // The test server's null sinks hand out their first sound only after a block of up to
    // 2 s: other sound on the speaker runs before the call.
    server.RunMusic("Music", kMusicTone, 30);
    SpinFor(std::chrono::milliseconds(2500));
    server.RunCall("Talkie", kDesktopCallTone, 12);
    ASSERT_TRUE(WaitUntil([&] { return State() == REC_STATE_RECORDING; }));
    SpinFor(std::chrono::milliseconds(1500));
    Continue("desktop");

    ASSERT_TRUE(WaitForEntries(1));
    EXPECT_EQ(m_entries[0].strName, "Talkie") << "A's entry is made as the Skype call takes over";
    ASSERT_TRUE(WaitForEntries(2));
    ASSERT_TRUE(WaitUntil([&] { return State() == REC_STATE_RECORDING; }))
        << "A is recorded again once the Skype call ended";
    ASSERT_TRUE(WaitForEntries(3));

    ASSERT_EQ(m_entries.size(), 3u);
    const QStringList names{m_entries[0].strName, m_entries[1].strName, m_entries[2].strName};
    EXPECT_EQ(names, QStringList({"Talkie", "alice", "Talkie"}));
    EXPECT_EQ(m_entries[0].nType, 3);
    EXPECT_EQ(m_entries[1].nType, 1);
    EXPECT_EQ(m_entries[2].nType, 3);
    EXPECT_NE(m_entries[0].strFile, m_entries[2].strFile)
        << "A's second part has a file of its own";
    EXPECT_EQ(Mp3Files().size(), 3);
    for (const RecordInfo& entry : m_entries) {
        const DecodedMp3 mp3(entry.strFile);
        EXPECT_TRUE(mp3.DecodedCleanly()) << entry.strFile.toStdString();
        ASSERT_EQ(mp3.Channels(), 2);
        const bool desktop = entry.nType == 3;
        const int heard = desktop ? kDesktopCallTone : AudioStreamer::kRemoteSideToneHz;
        const int other = desktop ? AudioStreamer::kRemoteSideToneHz : kDesktopCallTone;
        EXPECT_GT(mp3.ToneAmplitude(1, heard), kStrong) << entry.strFile.toStdString();
        EXPECT_LT(mp3.ToneAmplitude(1, other), kFaint) << entry.strFile.toStdString();
    }
    EXPECT_EQ(State(), REC_STATE_STOPPED);
    EXPECT_FALSE(m_bRecordEnabled);
}

// A call that goes straight into conversation starts its recording before Skype has said who
// the partner is and which way the call goes; the file and the entry take both once known.
// The first call is outgoing while the last answer said incoming, the second the other way.
TEST_F(ControllerFixture, ACallThatSkipsRingingIsNamedAndTypedOnceSkypeAnswers)
{
    ASSERT_NO_FATAL_FAILURE(Start({}));
    ASSERT_NO_FATAL_FAILURE(Play("call 9101 outgoing bob\n"
                                 "status 9101 INPROGRESS\n"
                                 "wait-for-command alter call 9101\n"
                                 "wait 800\n"
                                 "status 9101 FINISHED\n"
                                 "checkpoint first-ended\n"
                                 "call 9102 incoming carol\n"
                                 "status 9102 INPROGRESS\n"
                                 "wait-for-command alter call 9102\n"
                                 "wait 800\n"
                                 "status 9102 FINISHED\n"));
    // The second call comes once the first one's recording has stopped, or it would join it.
    ASSERT_TRUE(ReachCheckpoint("first-ended"));
    ASSERT_TRUE(WaitUntil([&] { return State() == REC_STATE_STOPPED; }));
    Continue("first-ended");
    ASSERT_TRUE(WaitForEntries(2));
    struct Expected
    {
        QString name;
        int type;
    };
    const Expected expected[] = {{"bob", 2}, {"carol", 1}};
    QStringList files;
    for (int i = 0; i < 2; ++i) {
        const RecordInfo& entry = m_entries[std::size_t(i)];
        EXPECT_EQ(entry.strName, expected[i].name);
        EXPECT_EQ(entry.nType, expected[i].type) << expected[i].name.toStdString();
        EXPECT_EQ(QFileInfo(entry.strFile).fileName().toStdString(),
                  (expected[i].name + '_' + StampOf(entry) + ".mp3").toStdString());
        EXPECT_TRUE(DecodedMp3(entry.strFile).DecodedCleanly());
        files << entry.strFile;
    }
    QStringList onDisk = Mp3Files();
    onDisk.sort();
    files.sort();
    EXPECT_EQ(onDisk, files) << "the files were renamed, not copied";
    // The entries wait in the journal for the history (which this test has none of) under the
    // files' new names.
    QStringList journalled;
    for (const RecordInfo& entry : m_journal->Read())
        journalled << entry.strFile;
    journalled.sort();
    EXPECT_EQ(journalled, files);
}

// Skype quits during a recording, which goes on until the user stops it. Then nothing can be
// recorded: the status line waits for Skype and Record is disabled.
TEST_F(ControllerFixture, AfterSkypeWentAwayTheStatusLineWaitsForItAndRecordIsOff)
{
    ASSERT_NO_FATAL_FAILURE(Start({}));
    ASSERT_NO_FATAL_FAILURE(Play("call 9201 incoming alice\n"
                                 "status 9201 RINGING\n"
                                 "wait-for-command get call 9201 partner_handle\n"
                                 "status 9201 INPROGRESS\n"
                                 "wait-for-command alter call 9201\n"
                                 "checkpoint talking\n"));
    ASSERT_TRUE(ReachCheckpoint("talking"));
    EXPECT_EQ(m_status, CRecordingController::RecordingInProgress);
    m_sim.Stop();
    ASSERT_TRUE(WaitForSkypeGone());
    EXPECT_EQ(State(), REC_STATE_RECORDING);
    EXPECT_TRUE(m_bRecordEnabled) << "Record is the recording's Stop";

    m_controller->OnRecord();
    EXPECT_EQ(State(), REC_STATE_STOPPED);
    EXPECT_EQ(m_status, CRecordingController::WaitingForSkype);
    EXPECT_FALSE(m_bRecordEnabled);
    ASSERT_TRUE(WaitForEntries(1));
    EXPECT_EQ(m_entries[0].strName, "alice");
}

// Signed out of Skype, the recorder can record nothing until Skype is back.
TEST_F(ControllerFixture, SignedOutOfSkypeTheStatusLineWaitsForIt)
{
    ASSERT_NO_FATAL_FAILURE(Start({}));
    ASSERT_NO_FATAL_FAILURE(Play("checkpoint attached\n"
                                 "send CONNSTATUS LOGGEDOUT\n"));
    ASSERT_TRUE(ReachCheckpoint("attached"));
    EXPECT_EQ(m_status, CRecordingController::ReadyForRecording);
    Continue("attached");
    EXPECT_TRUE(WaitUntil([&] { return m_status == CRecordingController::WaitingForSkype; }));
    EXPECT_FALSE(m_bRecordEnabled);
}

// With no Skype, a call in another program ends: the line says again that such calls are
// recorded, not that the recorder is ready for Skype's, and Record is off with no call left.
TEST_F(ControllerFixture, AfterACallInAnotherProgramTheStatusLineSaysWhatCanBeRecorded)
{
    SoundServer server;
    ASSERT_TRUE(server.Start()) << server.Failure().toStdString();
    ASSERT_NO_FATAL_FAILURE(Start({.desktopCalls = true}));
    ASSERT_TRUE(
        WaitUntil([&] { return m_status == CRecordingController::ReadyForCallsInOtherPrograms; }));
    EXPECT_FALSE(m_bRecordEnabled);
    server.RunCall("Talkie", kDesktopCallTone, 2);
    ASSERT_TRUE(WaitUntil([&] { return State() == REC_STATE_RECORDING; }));
    EXPECT_EQ(m_status, CRecordingController::RecordingInProgress);
    ASSERT_TRUE(WaitForEntries(1));
    EXPECT_EQ(m_entries[0].strName, "Talkie");
    EXPECT_EQ(m_status, CRecordingController::ReadyForCallsInOtherPrograms);
    EXPECT_FALSE(m_bRecordEnabled);

    server.Kill();
    EXPECT_TRUE(WaitUntil([&] { return m_status == CRecordingController::WaitingForSkype; }));
}

struct SideCase
{
    int recSide;
    int outputRedirections;
    int micRedirections;
    int silentChannel; // 0 left (my side), 1 right (the remote side)
};

void PrintTo(const SideCase& c, std::ostream* os)
{
    *os << "recside " << c.recSide;
}

class RecordingSideTest : public ControllerFixture, public ::testing::WithParamInterface<SideCase>
{};

TEST_P(RecordingSideTest, OnlyTheChosenSideIsRedirectedAndRecorded)
{
    const SideCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start({.recSide = c.recSide}));
    ASSERT_NO_FATAL_FAILURE(Play("call 3001 incoming alice\n"
                                 "status 3001 RINGING\n"
                                 "wait-for-command get call 3001 partner_handle\n"
                                 "status 3001 INPROGRESS\n"
                                 "wait-for-command alter call 3001\n"
                                 "wait 1500\n"
                                 "status 3001 FINISHED\n"));
    ASSERT_TRUE(WaitForEntries(1));
    ASSERT_TRUE(WaitForCommandsDelivered());
    EXPECT_EQ(OutputRedirections("3001"), c.outputRedirections);
    EXPECT_EQ(MicRedirections("3001"), c.micRedirections);

    const DecodedMp3 mp3(m_entries.at(0).strFile);
    ExpectWholeFile(mp3);
    ASSERT_EQ(mp3.Channels(), 2);
    // One side alone waits for its partner in pieces of 320 ms before it is written.
    ExpectLengthOfStreamedAudio(mp3, "3001", 0.8);
    const int heard = 1 - c.silentChannel;
    const int tone = heard == 0 ? AudioStreamer::kMySideToneHz : AudioStreamer::kRemoteSideToneHz;
    EXPECT_GT(mp3.ToneAmplitude(heard, tone), kStrongSkypeSide);
    EXPECT_LT(mp3.Rms(c.silentChannel), 0.01 * mp3.Rms(heard));
}

INSTANTIATE_TEST_SUITE_P(Sides, RecordingSideTest,
                         ::testing::Values(SideCase{1, 0, 2, 1}, SideCase{2, 2, 0, 0}),
                         [](const auto& info) {
                             return "recside" + std::to_string(info.param.recSide);
                         });

// What the controller does as calls change state, one scenario per row. At each checkpoint
// the recorder has handled everything before it; the test checks the state there and may
// press Record. A recording that outlives its calls keeps Record enabled, as its only Stop.
struct Checkpoint
{
    const char* name;
    int state;
    bool recordEnabled;
    bool pressRecord = false;
};

struct Redirections
{
    const char* callId;
    int count; // of each side
};

struct CallStateRow
{
    const char* id;
    bool automatic;
    QString scenario;
    std::vector<Checkpoint> checkpoints;
    std::vector<Redirections> redirections;
    QStringList entries; // the history names
};

// Call 4001 (alice) enters the table before 4002 (bob), but goes into conversation after it.
const QString kTwoCallsTalking = "call 4001 incoming alice\n"
                                 "call 4002 incoming bob\n"
                                 "status 4001 RINGING\n"
                                 "status 4002 RINGING\n"
                                 "wait-for-command get call 4002 partner_handle\n"
                                 "status 4002 INPROGRESS\n"
                                 "status 4001 INPROGRESS\n"
                                 "checkpoint both-talking\n";

const CallStateRow kCallStateRows[] = {
    {"RecordPicksTheFirstCallAndANeverRedirectedCallEndingKeepsItGoing",
     false,
     kTwoCallsTalking + "wait 300\n"
                        "status 4001 FINISHED\n"
                        "checkpoint recorded-ended\n"
                        "wait 300\n"
                        "status 4002 FINISHED\n"
                        "checkpoint none-active\n",
     {{"both-talking", REC_STATE_IDLE, true, true},
      {"recorded-ended", REC_STATE_RECORDING, true},
      {"none-active", REC_STATE_RECORDING, true, true}},
     {{"4001", 1}, {"4002", 0}},
     {"alice"}},
    {"TheOtherCallJoinsWhenItNextGoesIntoConversation",
     false,
     kTwoCallsTalking + "wait 300\n"
                        "status 4002 ONHOLD\n"
                        "wait 300\n"
                        "status 4002 INPROGRESS\n"
                        "wait-for-command alter call 4002\n"
                        "wait 300\n"
                        "status 4001 FINISHED\n"
                        "checkpoint recorded-ended\n"
                        "wait 300\n"
                        "status 4002 FINISHED\n",
     {{"both-talking", REC_STATE_IDLE, true, true}, {"recorded-ended", REC_STATE_RECORDING, true}},
     {{"4001", 1}, {"4002", 1}},
     {"alice,bob"}},
    {"HoldAndReturnRedirectAgainWithoutAddingTheCallTwice",
     true,
     "call 4101 incoming alice\n"
     "call 4102 incoming bob\n"
     "status 4101 RINGING\n"
     "wait-for-command get call 4101 partner_handle\n"
     "status 4101 INPROGRESS\n"
     "wait-for-command alter call 4101\n"
     "wait 500\n"
     "status 4101 ONHOLD\n"
     "status 4102 RINGING\n"
     "status 4102 MISSED\n"
     "checkpoint held\n"
     "wait 300\n"
     "status 4101 INPROGRESS\n"
     "wait 500\n"
     "status 4101 FINISHED\n",
     {{"held", REC_STATE_RECORDING, true}},
     {{"4101", 3}, {"4102", 0}},
     {"alice"}},
    {"ACallJoiningTheRecordingKeepsItGoingWhileOnHold",
     true,
     "call 4201 incoming alice\n"
     "call 4202 outgoing bob\n"
     "status 4201 RINGING\n"
     "wait-for-command get call 4201 partner_handle\n"
     "status 4201 INPROGRESS\n"
     "status 4202 ROUTING\n"
     "wait-for-command get call 4202 partner_handle\n"
     "status 4202 INPROGRESS\n"
     "wait-for-command alter call 4202\n"
     "wait 300\n"
     "status 4202 ONHOLD\n"
     "status 4201 FINISHED\n"
     "checkpoint recorded-ended\n"
     "status 4202 INPROGRESS\n"
     "wait 300\n"
     "status 4202 FINISHED\n",
     {{"recorded-ended", REC_STATE_RECORDING, true}},
     {{"4201", 2}, {"4202", 2}},
     {"alice,bob"}},
};

void PrintTo(const CallStateRow& row, std::ostream* os)
{
    *os << row.id;
}

class CallStateTest : public ControllerFixture, public ::testing::WithParamInterface<CallStateRow>
{};

TEST_P(CallStateTest, RecordingFollowsTheCalls)
{
    const CallStateRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start({.automatic = row.automatic}));
    ASSERT_NO_FATAL_FAILURE(Play(row.scenario));
    for (const Checkpoint& c : row.checkpoints) {
        ASSERT_TRUE(ReachCheckpoint(c.name)) << c.name;
        EXPECT_EQ(State(), c.state) << c.name;
        EXPECT_EQ(m_bRecordEnabled, c.recordEnabled) << c.name;
        if (c.pressRecord)
            m_controller->OnRecord();
        Continue(c.name);
    }
    ASSERT_TRUE(WaitForScenarioDone());
    ASSERT_TRUE(WaitForEntries(std::size_t(row.entries.size())));
    ASSERT_TRUE(WaitForCommandsDelivered());

    EXPECT_EQ(State(), REC_STATE_STOPPED);
    for (const Redirections& r : row.redirections) {
        EXPECT_EQ(OutputRedirections(r.callId), r.count) << r.callId;
        EXPECT_EQ(MicRedirections(r.callId), r.count) << r.callId;
    }
    QStringList names;
    for (const RecordInfo& entry : m_entries) {
        names << entry.strName;
        ExpectWholeFile(DecodedMp3(entry.strFile));
    }
    EXPECT_EQ(names, row.entries);
}

INSTANTIATE_TEST_SUITE_P(Rows, CallStateTest, ::testing::ValuesIn(kCallStateRows),
                         [](const auto& info) { return std::string(info.param.id); });

} // namespace
