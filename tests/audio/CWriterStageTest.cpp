/*
 * Drives CAudioMixer into MP3 files and checks both what its writer stage posts through the Notify
 * callback and what lands on disk. The cases are a disk that fills mid-recording, a recording
 * without sound, two recordings to one name, and a folder removed while recording. PostedMessages
 * and ShownBoxes gather messages and message box texts under a lock, since they may be called from
 * the writer's thread. Record opens, feeds tone pairs, closes and waits for the writer, so checks
 * run on a finished file. WM_RECORD_FINISHED carries the length held in milliseconds in wParam,
 * and an lParam from which OutcomeOf and CopyOf read the outcome and copy number.
 */
#include "audio/CAudioMixer.h"
#include "platform/MessageBox.h"
#include "tests/audio/TonePairs.h"
#include "tests/support/DecodedMp3.h"
#include "tests/support/MessageBoxes.h"
#include "tests/support/SmallDisk.h"
#include "tools/skype-sim/AudioStreamer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace ovento {
namespace {

// The mode, rate and bit rate that Open gets in every recording here.
constexpr int kStereo = 1;
constexpr int kRate = 32000;
constexpr int kBitRate = 64;

// One message as the callback received it.
struct Posted
{
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// What the writer stage posts, as the window would receive it.
class PostedMessages
{
public:
    // The lambda captures this, so PostedMessages must outlive the mixer that calls it; each test
    // declares it before the mixer, so it is destroyed after.
    CWriterStage::Notify Notify()
    {
        return [this](UINT message, WPARAM wParam, LPARAM lParam) {
            std::lock_guard guard(m_lock);
            m_messages.push_back({message, wParam, lParam});
        };
    }
    // Copies out the messages with the given id, in the order they were posted.
    std::vector<Posted> Only(UINT message)
    {
        std::lock_guard guard(m_lock);
        std::vector<Posted> only;
        for (const Posted& posted : m_messages)
            if (posted.message == message)
                only.push_back(posted);
        return only;
    }

private:
    std::mutex m_lock;
    std::vector<Posted> m_messages;
};

using test::SmallDisk;

// Each tone pair is 10 ms of both sides, so 2000 pairs are 20 s. Close, then WaitUntilWritten with
// a 60 s bound, let the caller look only after the writer has finished.
void Record(CAudioMixer& mixer, const QString& path, int pairs)
{
    ASSERT_TRUE(mixer.Open(kStereo, path, kRate, kBitRate));
    for (int k = 0; k < pairs; ++k)
        test::FeedTonePair(mixer, k);
    mixer.Close();
    ASSERT_TRUE(mixer.WaitUntilWritten(std::chrono::seconds(60)));
}

// Length in seconds from the first channel's decoded sample count; 0 when the decoder found no
// rate, so no division by zero.
double Seconds(const test::DecodedMp3& mp3)
{
    return mp3.Rate() > 0 ? double(mp3.Channel(0).size()) / double(mp3.Rate()) : 0.0;
}

TEST(CWriterStageTest, AFullDiskIsToldOnceTheFileKeepsWhatFitAndTheNextRecordingIsWhole)
{
    SmallDisk disk;
    ASSERT_TRUE(disk.Ready());
    PostedMessages posted;
    CAudioMixer mixer(posted.Notify());

    // 20 s at 64 kbit/s is 160 KB: the disk is full after about 8 s.
    const QString first = disk.Path("first.mp3");
    Record(mixer, first, 2000);
    const std::vector<Posted> failures = posted.Only(WM_RECORD_WRITE_FAILED);
    ASSERT_EQ(failures.size(), 1u);
    // Exactly one failure message, however many writes follow the first failed one; its wParam is
    // the errno, out of space or file too large.
    EXPECT_TRUE(failures[0].wParam == ENOSPC || failures[0].wParam == EFBIG) << failures[0].wParam;
    std::vector<Posted> finished = posted.Only(WM_RECORD_FINISHED);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].lParam, CWriterStage::kFileCutShort);
    // wParam is milliseconds, so 8000 becomes 8.0 s; the 2 to 12 s window allows for how much the
    // small disk actually holds.
    const double held = double(finished[0].wParam) / 1000;
    EXPECT_GT(held, 2.0);
    EXPECT_LT(held, 12.0);
    {
        const test::DecodedMp3 mp3(first);
        EXPECT_TRUE(mp3.FramesCoverFile());
        EXPECT_TRUE(mp3.DecodedCleanly()) << mp3.DecodeError();
        // The decoded length matches what the message claims within a quarter second, and my
        // side's tone is there at over half the streamer's amplitude.
        EXPECT_NEAR(Seconds(mp3), held, 0.25);
        EXPECT_GT(mp3.ToneAmplitude(0, AudioStreamer::kMySideToneHz),
                  0.5 * AudioStreamer::kDefaultAmplitude);
    }

    // Room again: the next recording is whole and nothing more is told.
    ASSERT_TRUE(QFile::remove(first));
    const QString second = disk.Path("second.mp3");
    Record(mixer, second, 200);
    // Still one failure in total: the earlier failure is not told again for a recording that
    // succeeds.
    EXPECT_EQ(posted.Only(WM_RECORD_WRITE_FAILED).size(), 1u);
    finished = posted.Only(WM_RECORD_FINISHED);
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_EQ(finished[1].lParam, CWriterStage::kFileComplete);
    EXPECT_EQ(finished[1].wParam, 2000u);
    const test::DecodedMp3 mp3(second);
    EXPECT_TRUE(mp3.FramesCoverFile());
    EXPECT_TRUE(mp3.DecodedCleanly()) << mp3.DecodeError();
    EXPECT_GE(Seconds(mp3), 2.0);
}

// No sound reached the file: it is no recording, and goes again.
TEST(CWriterStageTest, ARecordingWithoutSoundLeavesNoFile)
{
    SmallDisk disk;
    if (!disk.Mounted())
        GTEST_SKIP() << "a full file system needs a tmpfs mount, which is not permitted here";
    struct Case
    {
        const char* title;
        bool fullDisk;
        int pairs;
        std::size_t failuresTold;
    };
    // Zero pairs give a recording without sound; 2000 pairs on a disk already full fail at once
    // and are told once. Both must finish as kFileEmpty with 0 ms and leave no file.
    const Case cases[] = {
        {"NoAudioAtAll", false, 0, 0},
        {"BegunOnAFullDisk", true, 2000, 1},
    };
    for (const Case& c : cases) {
        // Nothing in this loop undoes Fill, so the full-disk case has to come last.
        if (c.fullDisk)
            disk.Fill();
        PostedMessages posted;
        // A fresh PostedMessages and mixer for each case, so the counts are per case.
        CAudioMixer mixer(posted.Notify());
        const QString path = disk.Path(QStringLiteral("%1.mp3").arg(c.title));
        Record(mixer, path, c.pairs);
        const std::vector<Posted> finished = posted.Only(WM_RECORD_FINISHED);
        ASSERT_EQ(finished.size(), 1u) << c.title;
        EXPECT_EQ(posted.Only(WM_RECORD_WRITE_FAILED).size(), c.failuresTold) << c.title;
        EXPECT_EQ(CWriterStage::OutcomeOf(finished[0].lParam), CWriterStage::kFileEmpty) << c.title;
        EXPECT_EQ(finished[0].wParam, 0u) << c.title;
        EXPECT_FALSE(QFileInfo::exists(path)) << c.title;
    }
}

// Two recordings asked to go to one name (started in the same second): the second gets the
// copy " (2)", and the finish message says so; the first file is left whole.
TEST(CWriterStageTest, ASecondRecordingOfOneNameGoesToACopy)
{
    const QTemporaryDir dir;
    PostedMessages posted;
    CAudioMixer mixer(posted.Notify());
    const QString path = dir.filePath("alice_2026-12-13_08-00-00.mp3");
    Record(mixer, path, 300);
    Record(mixer, path, 200);
    const std::vector<Posted> finished = posted.Only(WM_RECORD_FINISHED);
    ASSERT_EQ(finished.size(), 2u);
    // The first recording is copy 1 under the name asked for; the second is copy 2, written with "
    // (2)" before the extension.
    EXPECT_EQ(CWriterStage::CopyOf(finished[0].lParam), 1);
    EXPECT_EQ(CWriterStage::CopyOf(finished[1].lParam), 2);
    EXPECT_EQ(CWriterStage::OutcomeOf(finished[1].lParam), CWriterStage::kFileComplete);
    const test::DecodedMp3 first(path);
    const test::DecodedMp3 second(dir.filePath("alice_2026-12-13_08-00-00 (2).mp3"));
    for (const test::DecodedMp3* mp3 : {&first, &second}) {
        EXPECT_TRUE(mp3->FramesCoverFile());
        EXPECT_TRUE(mp3->DecodedCleanly()) << mp3->DecodeError();
    }
    // 300 and 200 pairs give 3 s and 2 s, so neither file took the other's audio.
    EXPECT_NEAR(Seconds(first), 3.0, 0.15);
    EXPECT_NEAR(Seconds(second), 2.0, 0.15);
}

// What the message boxes said, from whichever thread asked for them.
class ShownBoxes
{
public:
    // The handler captures this, so a ShownBoxes must outlive every box shown while it is
    // installed.
    ShownBoxes()
    {
        SetMessageBoxHandler([this](const QString& text, const QString&) {
            std::lock_guard guard(m_lock);
            m_texts.append(text);
        });
    }
    ~ShownBoxes() { test::PassOverMessageBoxes(); }
    QStringList Texts()
    {
        std::lock_guard guard(m_lock);
        return m_texts;
    }

private:
    std::mutex m_lock;
    QStringList m_texts;
};

// The recordings folder is removed in the middle of a recording. The file is made again, in
// the folder made again, with the whole recording; on a disk without room for that, the
// recording is cut short and the user is told which recording and which folder.
TEST(CWriterStageTest, AFolderRemovedMidRecordingIsMadeAgainOrTold)
{
    SmallDisk disk;
    if (!disk.Mounted())
        GTEST_SKIP() << "a full file system needs a tmpfs mount, which is not permitted here";
    struct Case
    {
        const char* title;
        bool fillAfterRemoval;
        LPARAM outcome;
    };
    const Case cases[] = {
        {"Room", false, CWriterStage::kFileComplete},
        {"NoRoom", true, CWriterStage::kFileCutShort},
    };
    for (const Case& c : cases) {
        ShownBoxes boxes;
        PostedMessages posted;
        CAudioMixer mixer(posted.Notify());
        const QString folder = disk.Path(c.title);
        const QString path = folder + "/call.mp3";
        ASSERT_TRUE(mixer.Open(kStereo, path, kRate, kBitRate)) << c.title;
        // 2 s at 64 kbit/s take 16 KB: the disk has room for the copy besides the removed file.
        for (int k = 0; k < 100; ++k)
            test::FeedTonePair(mixer, k);
        // Waiting here makes the first 100 pairs reach the file before the folder is removed, so
        // the writer meets the missing folder only with the second 100.
        ASSERT_TRUE(mixer.WaitUntilWritten(std::chrono::seconds(60)));
        ASSERT_TRUE(QFileInfo(path).size() > 0) << c.title;
        ASSERT_TRUE(QDir(folder).removeRecursively()) << c.title;
        if (c.fillAfterRemoval)
            disk.Fill();
        for (int k = 100; k < 200; ++k)
            test::FeedTonePair(mixer, k);
        mixer.Close();
        ASSERT_TRUE(mixer.WaitUntilWritten(std::chrono::seconds(60)));

        const std::vector<Posted> finished = posted.Only(WM_RECORD_FINISHED);
        ASSERT_EQ(finished.size(), 1u) << c.title;
        EXPECT_EQ(CWriterStage::OutcomeOf(finished[0].lParam), c.outcome) << c.title;
        // With room, the file is made again holding the whole 2 s, the remote side's tone
        // included, and no box is shown. Without room, one box names the file in quotes and its
        // folder, and no file remains.
        if (c.outcome == CWriterStage::kFileComplete) {
            const test::DecodedMp3 mp3(path);
            EXPECT_TRUE(mp3.FramesCoverFile()) << c.title;
            EXPECT_TRUE(mp3.DecodedCleanly()) << mp3.DecodeError();
            EXPECT_NEAR(Seconds(mp3), 2.0, 0.15) << c.title;
            EXPECT_GT(mp3.ToneAmplitude(1, AudioStreamer::kRemoteSideToneHz),
                      0.5 * AudioStreamer::kDefaultAmplitude);
            EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(" ").toStdString();
        } else {
            ASSERT_EQ(boxes.Texts().size(), 1) << c.title;
            EXPECT_TRUE(boxes.Texts()[0].contains("\"call.mp3\"")) << c.title;
            EXPECT_TRUE(boxes.Texts()[0].contains(folder)) << c.title;
            EXPECT_FALSE(QFileInfo::exists(path)) << c.title;
        }
        // Removes the filler so the next case starts with room; in the Room case nothing was
        // filled and the remove just returns false.
        QFile::remove(disk.Path("filler"));
    }
}

} // namespace
} // namespace ovento
