/*
 * Checks a recording's bookkeeping against a fake clock that the test moves by hand: the duration
 * counts only seconds spent unpaused, Begin starts a new pause account, and call ids are kept once
 * each.
 */
#include "app/CActiveRecording.h"

#include <gtest/gtest.h>

using namespace ovento;

namespace {

// The clock reads now through the captured this, so moving now after the recording was built
// changes what it sees; the FakeClock must outlive the recording.
struct FakeClock
{
    std::int64_t now = 1'257'000'000;
    CActiveRecording::Clock Function()
    {
        return [this] {
            return now;
        };
    }
};

} // namespace

TEST(CActiveRecording, BeginFillsTheEntryAndFinishCountsOnlyUnpausedTime)
{
    FakeClock clock;
    CActiveRecording recording(clock.Function());
    recording.Begin("echo123", 1, "/rec/echo123_2009-11-12_14-05-09");
    clock.now += 10;
    recording.Pause();
    clock.now += 20;
    recording.Resume();
    clock.now += 30;

    RecordInfo info;
    recording.Finish(info);
    // 10 seconds before the pause plus 30 after the resume; the 20 paused seconds are left out.
    EXPECT_EQ(info.nDuration, 40);
    EXPECT_EQ(info.nType, 1);
    EXPECT_TRUE(info.bNew);
    EXPECT_EQ(info.strName, "echo123");
    // The start time as decimal seconds, taken from the clock when Begin ran.
    EXPECT_EQ(info.strTime, "1257000000");
    // The path given to Begin gets the .mp3 extension appended.
    EXPECT_EQ(info.strFile, "/rec/echo123_2009-11-12_14-05-09.mp3");
    EXPECT_TRUE(info.strNote.isEmpty());
}

// The start time is kept whole past 2038, where 32 bits would turn it negative.
TEST(CActiveRecording, StartTimesAfter2038AreKeptWhole)
{
    FakeClock clock;
    clock.now = 4'102'444'800; // 2100-01-01
    CActiveRecording recording(clock.Function());
    recording.Begin("echo123", 1, "/rec/echo123_2100-01-01_00-00-00");
    clock.now += 5;
    RecordInfo info;
    recording.Finish(info);
    EXPECT_EQ(info.strTime, "4102444800");
    EXPECT_EQ(info.nDuration, 5);
}

TEST(CActiveRecording, PauseAccountingCases)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<char, int>> steps; // 'p' pause, 'r' resume, 'w' wait seconds
        int expected;
    };
    // Example, two pauses: 5 paused, 10 counted, 5 paused again, so 10; in the ignored case 10 +
    // 10 = 20, the 10 seconds from the first pause to the resume all being left out.
    const Case cases[] = {
        {"no pause", {{'w', 60}}, 60},
        {"stop while paused leaves the open span out", {{'w', 30}, {'p', 0}, {'w', 30}}, 30},
        {"a second pause while paused is ignored",
         {{'w', 10}, {'p', 0}, {'w', 5}, {'p', 0}, {'w', 5}, {'r', 0}, {'w', 10}},
         20},
        {"resume without pause changes nothing", {{'w', 10}, {'r', 0}, {'w', 10}}, 20},
        {"two pauses add up",
         {{'p', 0}, {'w', 5}, {'r', 0}, {'w', 10}, {'p', 0}, {'w', 5}, {'r', 0}},
         10},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        CActiveRecording recording(clock.Function());
        recording.Begin("bob", 2, "/rec/bob");
        for (const auto& [step, seconds] : c.steps) {
            if (step == 'p')
                recording.Pause();
            else if (step == 'r')
                recording.Resume();
            else
                clock.now += seconds;
        }
        RecordInfo info;
        recording.Finish(info);
        EXPECT_EQ(info.nDuration, c.expected) << c.name;
    }
}

TEST(CActiveRecording, BeginStartsAFreshPauseAccountAndKeepsTheCalls)
{
    FakeClock clock;
    CActiveRecording recording(clock.Function());
    recording.AddCallId("12");
    recording.Begin("bob", 2, "/rec/bob");
    recording.Pause();
    clock.now += 100;
    // A Begin while paused drops the open pause and its 100 seconds, so only the 7 seconds after
    // it count; the call id added before the first Begin survives both.
    recording.Begin("bob", 2, "/rec/bob");
    clock.now += 7;
    RecordInfo info;
    recording.Finish(info);
    EXPECT_EQ(info.nDuration, 7);
    EXPECT_EQ(recording.GetCallIds(), "12");
}

TEST(CActiveRecording, CallIdsAreKeptOnceEachInOrder)
{
    CActiveRecording recording;
    recording.AddCallId("12");
    recording.AddCallId("ab");
    // Dropped as a repeat of "ab", so ids are compared without regard to case; the list is joined
    // with commas and no spaces.
    recording.AddCallId("AB");
    recording.AddCallId("12");
    recording.AddCallId("7");
    EXPECT_EQ(recording.GetCallIds(), "12,ab,7");
    recording.ClearCalls();
    EXPECT_EQ(recording.GetCallIds(), "");
}
