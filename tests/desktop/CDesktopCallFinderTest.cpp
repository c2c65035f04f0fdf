#include "desktop/CDesktopCallFinder.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace ovento {
namespace {

using Kind = SoundStream::Kind;

SoundStream Play(std::uint32_t index, const char* program, std::int64_t pid = 100)
{
    SoundStream stream;
    stream.kind = Kind::Playback;
    stream.index = index;
    stream.program = QString::fromUtf8(program);
    stream.pid = pid;
    stream.device = QStringLiteral("speaker");
    stream.monitorOfDevice = QStringLiteral("speaker.monitor");
    return stream;
}

SoundStream Record(std::uint32_t index, const char* program, const char* source = "mic",
                   bool fromMonitor = false, std::int64_t pid = 100)
{
    SoundStream stream;
    stream.kind = Kind::Capture;
    stream.index = index;
    stream.program = QString::fromUtf8(program);
    stream.pid = pid;
    stream.device = QString::fromUtf8(source);
    stream.fromMonitor = fromMonitor;
    return stream;
}

struct FinderCase
{
    const char* what;
    SoundStreams streams;
    const char* program; // the call found, "" for none
    const char* microphone;
    std::size_t playbackStreams;
};

class DesktopCallFinderTest : public ::testing::TestWithParam<FinderCase>
{};

// Processes 81 and 82 were started by the attached Skype (8); 91's parent cannot be told.
std::int64_t ParentOf(std::int64_t pid)
{
    switch (pid) {
    case 81:
    case 82:
        return 8;
    case 8:
    case 7:
    case 100:
    case 101:
    case 102:
    case 200:
    case 201:
    case 202:
    case 300:
        return 1;
    default:
        return 0;
    }
}

TEST_P(DesktopCallFinderTest, TellsACallFromOtherSounds)
{
    CDesktopCallFinder finder(ParentOf);
    finder.IgnoreProcess(7);     // the recorder itself
    finder.IgnoreProcessTree(8); // the attached Skype
    const DesktopCallStreams call = finder.Find(GetParam().streams, nullptr);
    EXPECT_EQ(call.program, QString::fromUtf8(GetParam().program));
    EXPECT_EQ(call.microphone, QString::fromUtf8(GetParam().microphone));
    EXPECT_EQ(call.playback.size(), GetParam().playbackStreams);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, DesktopCallFinderTest,
    ::testing::Values(
        FinderCase{
            "a call", {Play(1, "Talkie"), Record(2, "Talkie", "headset")}, "Talkie", "headset", 1},
        FinderCase{"music alone", {Play(1, "Music")}, "", "", 0},
        FinderCase{"a voice memo", {Record(1, "Memo")}, "", "", 0},
        FinderCase{"music beside a memo",
                   {Play(1, "Music", 101), Record(2, "Memo", "mic", false, 102)},
                   "",
                   "",
                   0},
        FinderCase{"a screen recorder taps the speaker",
                   {Play(1, "Grabber"), Record(2, "Grabber", "speaker.monitor", true)},
                   "",
                   "",
                   0},
        FinderCase{"the recorder's own player and taps",
                   {Play(1, "Ovento Recorder", 7), Record(2, "Ovento Recorder", "mic", false, 7)},
                   "",
                   "",
                   0},
        FinderCase{"the attached Skype",
                   {Play(1, "Skype", 8), Record(2, "Skype", "mic", false, 8)},
                   "",
                   "",
                   0},
        FinderCase{"a program without a name", {Play(1, ""), Record(2, "")}, "", "", 0},
        FinderCase{"a browser plays and records from two processes",
                   {Play(1, "Browser", 200), Play(2, "Music"), Play(3, "Browser", 201),
                    Record(4, "Browser", "mic", false, 202)},
                   "Browser",
                   "mic",
                   2},
        FinderCase{"a browser names its capture apart from its playback",
                   {Play(1, "Music"), Record(2, "Chromium input", "mic", false, 300),
                    Play(3, "Chromium", 300)},
                   "Chromium",
                   "mic",
                   1},
        FinderCase{"two programs whose processes are not known",
                   {Record(1, "Chromium input", "mic", false, 0), Play(2, "Chromium", 0)},
                   "",
                   "",
                   0},
        FinderCase{"the attached Skype plays and records from its helper processes",
                   {Play(1, "Skype", 81), Record(2, "Skype input", "mic", false, 82)},
                   "",
                   "",
                   0},
        FinderCase{"a program whose parent cannot be told is no part of Skype",
                   {Play(1, "Talkie", 91), Record(2, "Talkie", "mic", false, 91)},
                   "Talkie",
                   "mic",
                   1}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(DesktopCallFinder, AProgramInACallKeepsItWhileItsCaptureIsAway)
{
    CDesktopCallFinder finder(ParentOf);
    const DesktopCallStreams current =
        finder.Find({Play(1, "Talkie"), Record(2, "Talkie")}, nullptr);
    const DesktopCallStreams call = finder.Find({Play(1, "Talkie")}, &current);
    EXPECT_EQ(call.program, QStringLiteral("Talkie"));
    EXPECT_TRUE(call.microphone.isEmpty());
    EXPECT_EQ(call.playback.size(), 1u);
}

TEST(DesktopCallFinder, AnotherProgramsCallDoesNotTakeOverTheCurrentOne)
{
    CDesktopCallFinder finder(ParentOf);
    const DesktopCallStreams current =
        finder.Find({Play(5, "Talkie"), Record(6, "Talkie")}, nullptr);
    const DesktopCallStreams call = finder.Find(
        {Play(1, "Other", 200), Record(2, "Other", "mic", false, 200), Record(3, "Talkie", "mic2")},
        &current);
    EXPECT_EQ(call.program, QStringLiteral("Talkie"));
    EXPECT_EQ(call.microphone, QStringLiteral("mic2"));
    EXPECT_TRUE(call.playback.empty());
}

// A browser's streams come and go under both its names while its process stays the same.
TEST(DesktopCallFinder, ABrowsersCallIsFollowedByItsNamesAndItsProcess)
{
    CDesktopCallFinder finder(ParentOf);
    const DesktopCallStreams current = finder.Find(
        {Record(1, "Chromium input", "mic", false, 300), Play(2, "Chromium", 300)}, nullptr);
    const DesktopCallStreams call =
        finder.Find({Play(2, "Chromium", 300), Play(3, "Chromium", 300),
                     Record(4, "Chromium input", "headset", false, 300), Play(5, "Music", 100)},
                    &current);
    EXPECT_EQ(call.program, QStringLiteral("Chromium"));
    EXPECT_EQ(call.microphone, QStringLiteral("headset"));
    EXPECT_EQ(call.playback.size(), 2u);
}

// PipeWire lists a new capture stream before it is placed on a source.
TEST(DesktopCallFinder, ACaptureNotYetOnASourceIsStillHeld)
{
    CDesktopCallFinder finder(ParentOf);
    const DesktopCallStreams current =
        finder.Find({Play(1, "Talkie"), Record(2, "Talkie")}, nullptr);
    const DesktopCallStreams call =
        finder.Find({Play(1, "Talkie"), Record(2, "Talkie", "")}, &current);
    EXPECT_TRUE(call.capturing);
    EXPECT_TRUE(call.microphone.isEmpty());
    EXPECT_FALSE(finder.Find({Play(1, "Talkie")}, &current).capturing);
}

TEST(DesktopCallFinder, AMutedOrCorkedCaptureSilencesMySide)
{
    CDesktopCallFinder finder(ParentOf);
    SoundStream muted = Record(2, "Talkie");
    muted.silenced = true;
    EXPECT_TRUE(finder.Find({Play(1, "Talkie"), muted}, nullptr).microphoneSilenced);
    EXPECT_FALSE(finder.Find({Play(1, "Talkie"), Record(2, "Talkie")}, nullptr).microphoneSilenced);
}

TEST(DesktopCallFinder, TheParentOfAProcessIsReadFromTheSystem)
{
    EXPECT_EQ(CDesktopCallFinder::ParentFromProc(::getpid()), ::getppid());
    EXPECT_EQ(CDesktopCallFinder::ParentFromProc(-5), 0);
}

} // namespace
} // namespace ovento
