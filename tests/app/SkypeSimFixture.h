#pragma once

#include "tests/app/SkypeSimProcess.h"
#include "tests/support/AudioPortsLock.h"
#include "tests/support/DecodedMp3.h"
#include "tests/support/TempHome.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace ovento::test {

// Every file below the folder whose name ends in ".mp3", as absolute paths.
QStringList Mp3FilesBelow(const QString& folder);
// Seconds of sound the decoded file holds.
double Seconds(const DecodedMp3& mp3);

// A recorder in this process on the program's own audio ports and a fresh home, beside
// skype-sim playing a scenario on the test's private bus. The recorder's Skype client is the
// process-wide one.
class SkypeSimFixture : public ::testing::Test
{
protected:
    // Lets the scenario go on after the checkpoint.
    void Continue(const QString& name);
    // Waits until the sim has received every command the recorder queued so far.
    bool WaitForCommandsDelivered();
    bool WaitForScenarioDone();

    // How often Skype was asked to send a side of the call to the recorder's port.
    int OutputRedirections(const QString& callId) const;
    int MicRedirections(const QString& callId) const;

    // Seconds of audio the sim streamed for the call, on the side that streamed longer.
    double StreamedSeconds(const QString& callId) const;
    // The file holds what was streamed, less what the recorder could not pair or had not
    // read when the call ended, plus the encoder's delay and padding.
    void ExpectLengthOfStreamedAudio(const DecodedMp3& mp3, const QString& callId,
                                     double lossAllowed) const;
    static void ExpectWholeFile(const DecodedMp3& mp3);

    QString RecordFolder() const;
    QStringList Mp3Files() const { return Mp3FilesBelow(m_home.root()); }

    // Taken first and given back last: the recorder and the sim use the ports in between.
    AudioPortsLock m_portsLock;
    TempHome m_home;
    SkypeSimProcess m_sim{m_home.root()};

private:
    int m_nSyncs = 0;
};

} // namespace ovento::test
