/*
 * Checks an MP3 writer that is opened with a channel mode, path, sample rate and bitrate, takes
 * blocks of interleaved 16-bit samples, and finishes the stream on Close. Failures come back as
 * false with a code in the last error. Failures to create the file are also shown as a message
 * box, which the fixture captures instead of displaying. Test audio comes from the simulator's
 * tone generator, a different tone per channel, and results are checked by decoding the written
 * file. The tests cover closed writers, file naming, folder creation, refused settings, how writes
 * are split, full disks and reuse.
 */
#include "audio/CMp3File.h"

#include "platform/LastError.h"
#include "platform/MessageBox.h"
#include "tests/support/DecodedMp3.h"
#include "tests/support/MessageBoxes.h"
#include "tests/support/SmallDisk.h"
#include "tools/skype-sim/AudioStreamer.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace ovento {
namespace {

using test::DecodedMp3;

// One message box the code under test raised, as captured by the fixture's handler.
struct ShownBox
{
    QString text;
    QString caption;
};

class CMp3FileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every box is recorded in the order shown, so a test can count them and check their text.
        SetMessageBoxHandler([this](const QString& text, const QString& caption) {
            m_boxes.push_back({text, caption});
        });
    }
    void TearDown() override { test::PassOverMessageBoxes(); }

    QString PathOf(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }

    // Interleaved stereo: my side's tone left, the remote side's right.
    static std::vector<std::int16_t> StereoPairs(int pairs)
    {
        AudioStreamer::Options mine;
        mine.toneHz = AudioStreamer::kMySideToneHz;
        const AudioStreamer::Options remote;
        std::vector<std::int16_t> values;
        // FillBlock gets the block index, so consecutive blocks continue the tone; each block
        // yields 320 interleaved values, which the slices in the tests below assume.
        std::int16_t left[AudioStreamer::kBlockSamples];
        std::int16_t right[AudioStreamer::kBlockSamples];
        for (int block = 0; block < pairs; ++block) {
            AudioStreamer::FillBlock(mine, std::uint64_t(block), left);
            AudioStreamer::FillBlock(remote, std::uint64_t(block), right);
            for (int i = 0; i < AudioStreamer::kBlockSamples; ++i) {
                values.push_back(left[i]);
                values.push_back(right[i]);
            }
        }
        return values;
    }

    static bool WriteValues(CMp3File& file, std::vector<std::int16_t> values)
    {
        // Byte length is twice the value count, two bytes per sample; the vector is taken by value
        // so its storage lives through the call.
        return file.Write(CBuffer(values.data(), int(values.size() * 2)));
    }

    QTemporaryDir m_dir;
    std::vector<ShownBox> m_boxes;
};

TEST_F(CMp3FileTest, WriteBeforeOpenFailsAsClosed)
{
    CMp3File file;
    // Clears the last error first so the check sees the code Write set and not a leftover.
    SetLastError(0);
    EXPECT_FALSE(WriteValues(file, std::vector<std::int16_t>(320)));
    EXPECT_EQ(GetLastError(), kMp3ErrorClosed);
}

TEST_F(CMp3FileTest, CloseTwiceIsHarmless)
{
    CMp3File file;
    ASSERT_TRUE(file.Open(CMp3File::kModeStereo, PathOf("a.mp3"), 32000, 64));
    EXPECT_TRUE(file.Close());
    // The second Close still succeeds, and the writer stays closed afterwards.
    EXPECT_TRUE(file.Close());
    SetLastError(0);
    EXPECT_FALSE(WriteValues(file, std::vector<std::int16_t>(320)));
    EXPECT_EQ(GetLastError(), kMp3ErrorClosed);
}

TEST_F(CMp3FileTest, AFileThatCannotBeCreatedIsReportedWithItsNameFolderAndTheSystemsText)
{
    // A plain file standing where a folder is needed makes creation fail with the system's "Not a
    // directory".
    QFile notAFolder(PathOf("not-a-folder"));
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    CMp3File file;
    const QString path = PathOf("not-a-folder/a.mp3");
    EXPECT_FALSE(file.Open(CMp3File::kModeStereo, path, 32000, 64));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, QStringLiteral("The recording \"a.mp3\" could not be made in the "
                                              "folder \"%1\": Not a directory.")
                                   .arg(PathOf("not-a-folder")));
    // An empty path fails without raising a second box.
    EXPECT_FALSE(file.Open(CMp3File::kModeStereo, QString(), 32000, 64));
    EXPECT_EQ(m_boxes.size(), 1u);
}

TEST_F(CMp3FileTest, AMissingFolderIsMadeAgain)
{
    CMp3File file;
    // Both missing levels of the folder are created before the file.
    const QString path = PathOf("gone/again/a.mp3");
    ASSERT_TRUE(file.Open(CMp3File::kModeStereo, path, 32000, 64));
    ASSERT_TRUE(WriteValues(file, StereoPairs(50)));
    ASSERT_TRUE(file.Close());
    EXPECT_TRUE(DecodedMp3(path).DecodedCleanly());
    EXPECT_TRUE(m_boxes.empty());
}

// A name already taken gets the next free copy; no existing file is ever truncated.
TEST_F(CMp3FileTest, ATakenNameGetsTheNextFreeCopyAndNoFileIsTouched)
{
    struct Case
    {
        QStringList taken;
        QString made;
    };
    // The last case shows the lowest free number is used, not the one after the highest taken.
    const Case cases[] = {
        {{}, "a.mp3"},
        {{"a.mp3"}, "a (2).mp3"},
        {{"a.mp3", "a (2).mp3"}, "a (3).mp3"},
        {{"a.mp3", "a (3).mp3"}, "a (2).mp3"},
    };
    for (const Case& c : cases) {
        const QTemporaryDir dir;
        for (const QString& name : c.taken) {
            QFile taken(dir.filePath(name));
            ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
            // Each taken file holds its own name, so reading it back afterwards shows it was left
            // unchanged.
            taken.write(name.toUtf8());
        }
        CMp3File file;
        ASSERT_TRUE(file.Open(CMp3File::kModeStereo, dir.filePath("a.mp3"), 32000, 64));
        ASSERT_TRUE(WriteValues(file, StereoPairs(50)));
        ASSERT_TRUE(file.Close());
        EXPECT_TRUE(DecodedMp3(dir.filePath(c.made)).DecodedCleanly()) << c.made.toStdString();
        for (const QString& name : c.taken) {
            QFile taken(dir.filePath(name));
            ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
            EXPECT_EQ(taken.readAll(), name.toUtf8());
        }
    }
}

TEST_F(CMp3FileTest, ARefusedConfigurationLeavesAnEmptyFileAndNoMessage)
{
    CMp3File file;
    const QString path = PathOf("odd.mp3");
    // 12345 Hz is refused: Open fails with no box, yet the file already exists empty, and the
    // writer stays closed.
    EXPECT_FALSE(file.Open(CMp3File::kModeStereo, path, 12345, 64));
    EXPECT_TRUE(m_boxes.empty());
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(QFileInfo(path).size(), 0);
    SetLastError(0);
    EXPECT_FALSE(WriteValues(file, std::vector<std::int16_t>(320)));
    EXPECT_EQ(GetLastError(), kMp3ErrorClosed);
}

TEST_F(CMp3FileTest, ALongBlockEncodesExactlyLikeItsPairsOneByOne)
{
    // 96 blocks make 30720 values, written either as three bursts of 10240 or as 96 writes of 320;
    // identical bytes mean the output does not depend on how the input is split.
    const std::vector<std::int16_t> values = StereoPairs(96);
    CMp3File whole;
    ASSERT_TRUE(whole.Open(CMp3File::kModeStereo, PathOf("whole.mp3"), 44100, 128));
    for (int burst = 0; burst < 3; ++burst)
        ASSERT_TRUE(WriteValues(
            whole, {values.begin() + burst * 10240, values.begin() + (burst + 1) * 10240}));
    whole.Close();
    CMp3File pieces;
    ASSERT_TRUE(pieces.Open(CMp3File::kModeStereo, PathOf("pieces.mp3"), 44100, 128));
    for (int pair = 0; pair < 96; ++pair)
        ASSERT_TRUE(
            WriteValues(pieces, {values.begin() + pair * 320, values.begin() + (pair + 1) * 320}));
    pieces.Close();

    QFile a(PathOf("whole.mp3"));
    QFile b(PathOf("pieces.mp3"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray encoded = a.readAll();
    EXPECT_GT(encoded.size(), 0);
    EXPECT_EQ(encoded, b.readAll());
}

TEST_F(CMp3FileTest, AnEmptyBlockWritesNothing)
{
    CMp3File file;
    ASSERT_TRUE(file.Open(CMp3File::kModeMono, PathOf("empty.mp3"), 16000, 32));
    // An empty block counts as success and adds no bytes.
    EXPECT_TRUE(WriteValues(file, {}));
    EXPECT_EQ(QFileInfo(PathOf("empty.mp3")).size(), 0);
}

TEST_F(CMp3FileTest, AHalfStereoFrameIsRefusedByTheEncoder)
{
    CMp3File file;
    ASSERT_TRUE(file.Open(CMp3File::kModeStereo, PathOf("odd.mp3"), 32000, 64));
    SetLastError(0);
    // Three values are half a stereo frame short; the encoder's refusal does not close the writer,
    // as the next full write succeeds.
    EXPECT_FALSE(WriteValues(file, std::vector<std::int16_t>(3)));
    EXPECT_EQ(GetLastError(), kMp3ErrorEncoder);
    EXPECT_TRUE(WriteValues(file, std::vector<std::int16_t>(320)));
}

TEST_F(CMp3FileTest, AFullDiskFailsTheWritesTheNextBlocksTryAgainAndTheCloseTellsTheCut)
{
    const test::SmallDisk disk;
    if (!disk.Mounted())
        GTEST_SKIP() << "a full file system needs a tmpfs mount, which is not permitted here";
    // The disk is full before Open, so Open itself can still succeed while every write of encoded
    // data falls short.
    disk.Fill();
    CMp3File file;
    ASSERT_TRUE(file.Open(CMp3File::kModeStereo, disk.Path("full.mp3"), 32000, 64));
    const std::vector<std::int16_t> values = StereoPairs(64);
    int failures = 0;
    for (int pair = 0; pair < 64; ++pair) {
        SetLastError(0);
        if (!WriteValues(file, {values.begin() + pair * 320, values.begin() + (pair + 1) * 320})) {
            EXPECT_EQ(GetLastError(), kMp3ErrorShortWrite);
            ++failures;
        }
    }
    // Every frame the encoder finished was a failed write: more than one, so blocks after a
    // failure were encoded again.
    EXPECT_GT(failures, 1);
    // The end of the stream did not fit either.
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(GetLastError(), kMp3ErrorShortWrite);
}

TEST_F(CMp3FileTest, TheWriterServesOneRecordingAfterAnother)
{
    CMp3File file;
    for (const char* name : {"first.mp3", "second.mp3"}) {
        // The same object is reopened for a second file after Close; each file must decode cleanly
        // and its frames must cover the whole file.
        ASSERT_TRUE(file.Open(CMp3File::kModeJointStereo, PathOf(name), 48000, 96));
        ASSERT_TRUE(WriteValues(file, StereoPairs(50)));
        ASSERT_TRUE(file.Close());
        const DecodedMp3 decoded(PathOf(name));
        EXPECT_TRUE(decoded.FramesCoverFile()) << name;
        EXPECT_TRUE(decoded.DecodedCleanly()) << decoded.DecodeError();
    }
}

} // namespace
} // namespace ovento
