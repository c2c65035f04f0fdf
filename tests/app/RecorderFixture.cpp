/*
 * Drives the main dialog against a Skype simulator. Play installs an optional clock, then creates
 * and initialises the dialog and checks that the audio server got its fixed ports. It then writes
 * the recording settings into the profile singleton, gives the call table a counting clock and
 * starts the simulator. The other helpers read or drive the dialog's controls and the audio
 * server's state, so Play has to run before them. TearDown stops the simulator before destroying
 * the dialog.
 */
#include "RecorderFixture.h"

#include "audio/CAudioServer.h"
#include "history/CRecordStore.h"
#include "settings/CGeneralProfile.h"
#include "skype/CCallTable.h"
#include "skype/CSkypeClient.h"
#include "tests/history/RecordFileMaker.h"
#include "tests/support/EventLoop.h"
#include "tests/support/MessageBoxes.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>

namespace ovento::test {

std::vector<RecordInfo> ReadHistory(const TempHome& home)
{
    return ReadRecordFile(home.dataHome() + QStringLiteral("/Ovento/record.xml"));
}

void RecorderFixture::TearDown()
{
    PassOverMessageBoxes(); // a test that watched real boxes may have ended early
    m_sim.Stop();
    if (m_dialog)
        m_dialog->DestroyWindow();
    m_dialog.reset();
}

void RecorderFixture::Play(const QString& scenario, const Setup& setup)
{
    ASSERT_TRUE(m_portsLock.IsHeld()) << "the audio ports stayed busy";
    // A clock from the setup is installed before the dialog is created and initialised.
    if (setup.clock)
        CActiveRecording::CreateInstance(setup.clock);
    m_dialog = std::make_unique<CKelvaroDlg>();
    m_dialog->OnInitDialog();
    // Fails early when the audio server is not listening on its fixed ports.
    ASSERT_EQ(CAudioServer::GetInstance()->MySideListeningPort(), CAudioServer::kMySidePort);
    ASSERT_EQ(CAudioServer::GetInstance()->RemoteSideListeningPort(),
              CAudioServer::kRemoteSidePort);

    CGeneralProfile* settings = CGeneralProfile::GetInstance();
    settings->m_bRecType = setup.automatic;
    settings->m_nRecSide = setup.recSide;
    // Falls back to the fixture's record folder, and that folder is created even when another one
    // is given.
    settings->m_strSFolder = setup.folder.value_or(RecordFolder());
    QDir().mkpath(RecordFolder());

    // Calls take their slots one clock tick apart, so the call that entered the table first
    // is told apart from the next one without waiting for the wall clock to move on.
    CCallTable::GetInstance()->SetClock(
        [tick = std::int64_t(1'000'000'000)]() mutable { return ++tick; });

    // The scenario is held back until the simulator sees the client search its friends.
    ASSERT_TRUE(m_sim.Start(QStringLiteral("wait-for-command search friends\n") + scenario));
}

bool RecorderFixture::ReachCheckpoint(const QString& name)
{
    const auto* user = qobject_cast<QLabel*>(m_dialog->GetDlgItem(CKelvaroDlg::IDC_USER_LABEL));
    // Waits until the user label shows the checkpoint's name.
    return WaitUntil([&] { return user->text() == name; });
}

int RecorderFixture::State() const
{
    return CAudioServer::GetInstance()->m_state;
}

bool RecorderFixture::IsEnabled(int controlId) const
{
    return m_dialog->GetDlgItem(controlId)->isEnabled();
}

void RecorderFixture::Click(int controlId)
{
    auto* button = qobject_cast<QAbstractButton*>(m_dialog->GetDlgItem(controlId));
    // A disabled control fails the test rather than taking a click that does nothing.
    ASSERT_TRUE(button && button->isEnabled()) << controlId;
    button->click();
}

void RecorderFixture::Command(int controlId)
{
    // Unlike Click, this sends the command directly, whether or not the control is enabled.
    SendMessage(m_dialog.get(), WM_COMMAND, WPARAM(controlId), 0);
}

bool RecorderFixture::WaitForHistory(std::size_t count)
{
    // At least count, so more entries than asked for also satisfy the wait.
    return WaitUntil([&] { return History().size() >= count; });
}

} // namespace ovento::test
