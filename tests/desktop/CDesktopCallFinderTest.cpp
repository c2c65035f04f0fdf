#include "desktop/CDesktopCallFinder.h"

#include <gtest/gtest.h>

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

TEST_P(DesktopCallFinderTest, TellsACallFromOtherSounds)
{
    CDesktopCallFinder finder;
    finder.IgnoreProcess(7); // the recorder itself
    finder.IgnoreProcess(8); // the attached Skype
    const DesktopCallStreams call = finder.Find(GetParam().streams, {});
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
        FinderCase{"music beside a memo", {Play(1, "Music"), Record(2, "Memo")}, "", "", 0},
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
                   2}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(DesktopCallFinder, AProgramInACallKeepsItWhileItsCaptureIsAway)
{
    CDesktopCallFinder finder;
    const DesktopCallStreams call = finder.Find({Play(1, "Talkie")}, QStringLiteral("Talkie"));
    EXPECT_EQ(call.program, QStringLiteral("Talkie"));
    EXPECT_TRUE(call.microphone.isEmpty());
    EXPECT_EQ(call.playback.size(), 1u);
}

TEST(DesktopCallFinder, AnotherProgramsCallDoesNotTakeOverTheCurrentOne)
{
    CDesktopCallFinder finder;
    const DesktopCallStreams call =
        finder.Find({Play(1, "Other"), Record(2, "Other"), Record(3, "Talkie", "mic2")},
                    QStringLiteral("Talkie"));
    EXPECT_EQ(call.program, QStringLiteral("Talkie"));
    EXPECT_EQ(call.microphone, QStringLiteral("mic2"));
    EXPECT_TRUE(call.playback.empty());
}

} // namespace
} // namespace ovento
