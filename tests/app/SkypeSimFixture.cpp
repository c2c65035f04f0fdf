/*
 * Helpers for tests that run the recorder against skype-sim: commands go out through the
 * process-wide Skype client, and results are read back from the sim's log through
 * SkypeSimProcess's counts of received commands and streamed blocks. Waiting works by sending a
 * uniquely named full-name request and watching for it in the log, which relies on commands
 * arriving in the order they were queued. The audio checks compare a decoded file's length with
 * the seconds the sim streamed.
 */
#include "SkypeSimFixture.h"

#include "skype/CSkypeClient.h"
#include "tests/support/EventLoop.h"

#include <QDir>
#include <QDirIterator>
#include <algorithm>

namespace ovento::test {
namespace {

// Each streamed block counts as 10 ms, so 300 blocks give 3.0 seconds.
constexpr double kBlockSeconds = 0.01;

} // namespace

QStringList Mp3FilesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator found(folder, {QStringLiteral("*.mp3")}, QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (found.hasNext())
        files << found.next();
    return files;
}

double Seconds(const DecodedMp3& mp3)
{
    // A file with no rate gives 0 instead of dividing by zero; 48000 samples at 16000 Hz give 3.0
    // seconds.
    return mp3.Rate() > 0 ? double(mp3.Channel(0).size()) / double(mp3.Rate()) : 0.0;
}

void SkypeSimFixture::Continue(const QString& name)
{
    // The sim's expanded checkpoint waits for a full-name request for the user "go-<name>", which
    // is what this request asks for.
    CSkypeClient::ExistingInstance()->GetUserFullName(SkypeSimProcess::ContinueUser(name));
}

// Commands reach Skype in the order they were queued.
bool SkypeSimFixture::WaitForCommandsDelivered()
{
    // The counter makes each marker unique (sync-1, sync-2, ...), so a count of exactly one
    // belongs to this call alone.
    const QString marker = QStringLiteral("sync-%1").arg(++m_nSyncs);
    CSkypeClient::ExistingInstance()->GetUserFullName(marker);
    return WaitUntil(
        [&] { return m_sim.Received(QStringLiteral("get user %1 fullname").arg(marker)) == 1; });
}

bool SkypeSimFixture::WaitForScenarioDone()
{
    return WaitUntil(
        [&] { return m_sim.HasLine(QStringLiteral("scenario"), QStringLiteral("done")); });
}

int SkypeSimFixture::OutputRedirections(const QString& callId) const
{
    return m_sim.Received(
        QStringLiteral("alter call %1 set_output soundcard=\"default\" port=\"58376\"")
            .arg(callId));
}

int SkypeSimFixture::MicRedirections(const QString& callId) const
{
    return m_sim.Received(
        QStringLiteral("alter call %1 set_capture_mic port=\"58377\"").arg(callId));
}

double SkypeSimFixture::StreamedSeconds(const QString& callId) const
{
    // Takes the longer side: 300 output blocks against 250 mic blocks give 3.0 seconds.
    return kBlockSeconds * std::max(m_sim.StreamedBlocks(callId, QStringLiteral("output")),
                                    m_sim.StreamedBlocks(callId, QStringLiteral("mic")));
}

void SkypeSimFixture::ExpectLengthOfStreamedAudio(const DecodedMp3& mp3, const QString& callId,
                                                  double lossAllowed) const
{
    const double streamed = StreamedSeconds(callId);
    // The file may fall short of the streamed length by lossAllowed, and may run over it by at
    // most 0.25 seconds.
    EXPECT_GE(Seconds(mp3), streamed - lossAllowed) << "streamed " << streamed;
    EXPECT_LE(Seconds(mp3), streamed + 0.25) << "streamed " << streamed;
}

void SkypeSimFixture::ExpectWholeFile(const DecodedMp3& mp3)
{
    EXPECT_TRUE(mp3.FramesCoverFile());
    EXPECT_TRUE(mp3.DecodedCleanly()) << mp3.DecodeError();
    EXPECT_GT(mp3.DecodedFrames(), 0);
}

QString SkypeSimFixture::RecordFolder() const
{
    return m_home.root() + QStringLiteral("/Recordings");
}

} // namespace ovento::test
