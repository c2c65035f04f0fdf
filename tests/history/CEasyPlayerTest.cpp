/*
 * Checks an MP3 player against short MP3 files made in a temporary folder for each test. It covers
 * a length that equals a separate decode sample for sample, playback that runs to the end and
 * stops there, pause and seek that keep the position, inputs that cannot be played, and a second
 * open that supersedes the first. Opening answers later through the opened signal, so the
 * fixture's Open helper waits for that answer before a test plays or reads the length.
 */
#include "history/CEasyPlayer.h"

#include "history/Mp3Decoder.h"
#include "tests/history/Mp3Maker.h"
#include "tests/support/DecodedMp3.h"
#include "tests/support/EventLoop.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace ovento {
namespace {

using namespace std::chrono_literals;

class CEasyPlayerTest : public ::testing::Test
{
protected:
    // Opens the player's file and waits for the answer; nullopt when none came.
    static std::optional<bool> Open(CEasyPlayer& player)
    {
        // The spy exists before Open is called, so an answer emitted at once is still caught; the
        // wait gives up after 20 seconds.
        QSignalSpy answers(&player, &CEasyPlayer::opened);
        player.Open();
        if (!answers.wait(20000))
            return std::nullopt;
        return answers.takeFirst().at(0).toBool();
    }

    QTemporaryDir dir;
    // dir is declared before path, so the folder exists when path is built from it.
    QString path = dir.filePath(QStringLiteral("tone.mp3"));
};

TEST_F(CEasyPlayerTest, LengthIsTheDecodedSoundExactly)
{
    ASSERT_TRUE(test::MakeMp3(path, 1230));
    const test::DecodedMp3 decoded(path);
    ASSERT_TRUE(decoded.DecodedCleanly());
    Mp3Decoder decoder;
    ASSERT_TRUE(decoder.Open(path));
    // The writer leaves no tag that tells the encoder's delay and padding, so every decoded
    // sample counts: the sound plus a few frames' worth of silence.
    EXPECT_EQ(decoder.LengthSamples(), static_cast<std::int64_t>(decoded.Channel(0).size()));
    // Integer division floors: at 44100 Hz, for example, 54432 samples give 54432000 / 44100 =
    // 1234 ms.
    EXPECT_EQ(decoder.LengthMs(), decoder.LengthSamples() * 1000 / decoded.Rate());
    EXPECT_GE(decoder.LengthMs(), 1230);
    // The 150 ms of headroom covers the trailing silence of the encoder's last frames.
    EXPECT_LT(decoder.LengthMs(), 1230 + 150);
}

TEST_F(CEasyPlayerTest, PositionReachesTheLengthAtTheEndAndPlayingStops)
{
    ASSERT_TRUE(test::MakeMp3(path, 700));
    CEasyPlayer player;
    player.SetFile(path);
    ASSERT_EQ(Open(player), true);
    ASSERT_GT(player.GetLength(), 0);
    player.Play();
    // After the end is reached, the 50 ms spin shows that the position stays at the length and
    // does not wrap or reset.
    ASSERT_TRUE(test::WaitUntil([&] { return player.GetPosition() == player.GetLength(); }));
    EXPECT_FALSE(player.IsPlaying());
    test::SpinFor(50ms);
    EXPECT_EQ(player.GetPosition(), player.GetLength());
}

TEST_F(CEasyPlayerTest, PauseHoldsThePositionAndSeekPlaysOnOnlyWhenPlaying)
{
    ASSERT_TRUE(test::MakeMp3(path, 3000));
    CEasyPlayer player;
    player.SetFile(path);
    ASSERT_EQ(Open(player), true);
    player.Play();
    test::SpinFor(100ms);
    player.Pause();
    const std::int64_t paused = player.GetPosition();
    EXPECT_GT(paused, 0);
    test::SpinFor(100ms);
    EXPECT_EQ(player.GetPosition(), paused);
    // A seek while paused moves the position without starting playback.
    player.Seek(2000);
    EXPECT_EQ(player.GetPosition(), 2000);
    EXPECT_FALSE(player.IsPlaying());
    player.Play();
    player.Seek(500);
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_GE(player.GetPosition(), 500);
    // A seek past the end is clamped to the length.
    player.Seek(99999);
    EXPECT_EQ(player.GetPosition(), player.GetLength());
}

TEST_F(CEasyPlayerTest, WhatCannotBePlayedIsAnsweredAndLeavesLengthAndPositionZero)
{
    QFile junk(path);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(5000, 'x'));
    junk.close();
    // Nobody ever writes to the FIFO: opening it for reading would wait for ever.
    const QString fifo = dir.filePath(QStringLiteral("fifo.mp3"));
    // mkfifo returns 0 on success; 0600 makes the pipe readable and writable by its owner only.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder.mp3"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The cases are bytes that are not MP3, a missing file, an empty path, a pipe and a folder;
    // after each, Play must not start anything.
    for (const QString& file :
         {path, dir.filePath(QStringLiteral("missing.mp3")), QString(), fifo, folder}) {
        CEasyPlayer player;
        player.SetFile(file);
        EXPECT_EQ(Open(player), false) << file.toStdString();
        player.Play();
        EXPECT_EQ(player.GetLength(), 0);
        EXPECT_EQ(player.GetPosition(), 0);
        EXPECT_FALSE(player.IsPlaying());
    }
}

TEST_F(CEasyPlayerTest, OnlyTheLatestOpenIsAnswered)
{
    ASSERT_TRUE(test::MakeMp3(path, 700));
    CEasyPlayer player;
    QSignalSpy answers(&player, &CEasyPlayer::opened);
    player.SetFile(dir.filePath(QStringLiteral("missing.mp3")));
    player.Open();
    player.SetFile(path);
    player.Open();
    // Two opens are issued back to back, but only one answer may come, and it is the second's; the
    // 100 ms spin gives a late first answer time to show.
    ASSERT_TRUE(answers.wait(20000));
    test::SpinFor(100ms);
    ASSERT_EQ(answers.size(), 1);
    EXPECT_TRUE(answers.at(0).at(0).toBool());
    EXPECT_GT(player.GetLength(), 0);
}

} // namespace
} // namespace ovento
