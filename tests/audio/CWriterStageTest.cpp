#include "audio/CAudioMixer.h"
#include "tests/audio/TonePairs.h"
#include "tests/support/DecodedMp3.h"
#include "tools/skype-sim/AudioStreamer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/mount.h>
#include <sys/resource.h>
#include <vector>

namespace ovento {
namespace {

constexpr int kStereo = 1;
constexpr int kRate = 32000;
constexpr int kBitRate = 64;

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
    CWriterStage::Notify Notify()
    {
        return [this](UINT message, WPARAM wParam, LPARAM lParam) {
            std::lock_guard guard(m_lock);
            m_messages.push_back({message, wParam, lParam});
        };
    }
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

// A folder with 64 KiB of room: a small tmpfs where mounting is allowed, otherwise a file size
// limit on this process (with SIGXFSZ ignored, so a write beyond it fails with EFBIG).
class SmallDisk
{
public:
    static constexpr rlim_t kRoom = 64 * 1024;

    SmallDisk() : m_folder(m_base.path() + "/small")
    {
        QDir().mkpath(m_folder);
        m_mounted =
            ::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", 0, "size=64k") == 0;
        if (m_mounted)
            return;
        ::getrlimit(RLIMIT_FSIZE, &m_oldLimit);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{kRoom, m_oldLimit.rlim_max};
        m_limited = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
        if (m_limited)
            ::setrlimit(RLIMIT_FSIZE, &m_oldLimit);
        if (!m_mounted)
            std::signal(SIGXFSZ, m_oldHandler);
    }
    bool Ready() const { return m_mounted || m_limited; }
    bool Mounted() const { return m_mounted; }
    QString Path(const QString& name) const { return m_folder + '/' + name; }

private:
    QTemporaryDir m_base;
    QString m_folder;
    bool m_mounted = false;
    bool m_limited = false;
    rlimit m_oldLimit{};
    void (*m_oldHandler)(int) = SIG_DFL;
};

void Record(CAudioMixer& mixer, const QString& path, int pairs)
{
    ASSERT_TRUE(mixer.Open(kStereo, path, kRate, kBitRate));
    for (int k = 0; k < pairs; ++k)
        test::FeedTonePair(mixer, k);
    mixer.Close();
    ASSERT_TRUE(mixer.WaitUntilWritten(std::chrono::seconds(60)));
}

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
    EXPECT_TRUE(failures[0].wParam == ENOSPC || failures[0].wParam == EFBIG) << failures[0].wParam;
    std::vector<Posted> finished = posted.Only(WM_RECORD_FINISHED);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].lParam, CWriterStage::kFileCutShort);
    const double held = double(finished[0].wParam) / 1000;
    EXPECT_GT(held, 2.0);
    EXPECT_LT(held, 12.0);
    {
        const test::DecodedMp3 mp3(first);
        EXPECT_TRUE(mp3.FramesCoverFile());
        EXPECT_TRUE(mp3.DecodedCleanly()) << mp3.DecodeError();
        EXPECT_NEAR(Seconds(mp3), held, 0.25);
        EXPECT_GT(mp3.ToneAmplitude(0, AudioStreamer::kMySideToneHz),
                  0.5 * AudioStreamer::kDefaultAmplitude);
    }

    // Room again: the next recording is whole and nothing more is told.
    ASSERT_TRUE(QFile::remove(first));
    const QString second = disk.Path("second.mp3");
    Record(mixer, second, 200);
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

TEST(CWriterStageTest, ARecordingBegunOnAFullDiskHoldsNothing)
{
    SmallDisk disk;
    if (!disk.Mounted())
        GTEST_SKIP() << "a full file system needs a tmpfs mount, which is not permitted here";
    QFile filler(disk.Path("filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray chunk(4096, 'x');
    while (filler.write(chunk) > 0) {
    }
    filler.close();
    PostedMessages posted;
    CAudioMixer mixer(posted.Notify());
    Record(mixer, disk.Path("empty.mp3"), 2000);
    const std::vector<Posted> finished = posted.Only(WM_RECORD_FINISHED);
    ASSERT_EQ(finished.size(), 1u);
    ASSERT_EQ(posted.Only(WM_RECORD_WRITE_FAILED).size(), 1u);
    EXPECT_EQ(finished[0].lParam, CWriterStage::kFileCutShort);
    EXPECT_EQ(finished[0].wParam, 0u);
    EXPECT_EQ(QFileInfo(disk.Path("empty.mp3")).size(), 0);
}

} // namespace
} // namespace ovento
