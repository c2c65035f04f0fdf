/*
 * Builds the recording controller on the real singletons (general profile, audio server, Skype
 * client, call table and partner map) and keeps what it reports in fields the tests read. Start
 * sets the profile, opens both audio ports, creates the Skype client and the two call sources,
 * then connects the controller's signals before Skype is started. TearDown undoes this in the
 * opposite order. Checkpoints reach the test through the user line, which holds Skype's current
 * user handle.
 */
#include "ControllerFixture.h"

#include "app/CActiveRecording.h"
#include "audio/CAudioServer.h"
#include "settings/CGeneralProfile.h"
#include "skype/CCallPartnerMap.h"
#include "skype/CCallTable.h"
#include "skype/CSkypeClient.h"
#include "tests/support/EventLoop.h"

#include <QDir>

namespace ovento::test {

// The Skype source passes Skype's messages here. ReachCheckpoint compares the stored handle with a
// checkpoint's name, and WM_SKYPE_GONE empties it for WaitForSkypeGone.
LRESULT ControllerFixture::UserLine::WindowProc(UINT message, WPARAM, LPARAM)
{
    if (message == WM_SKYPE_CURRENTUSER)
        m_strUser = CSkypeClient::ExistingInstance()->GetCurrentUserHandle();
    else if (message == WM_SKYPE_GONE)
        m_strUser.clear();
    return 0;
}

// The sim is stopped first, before anything it talks to is destroyed.
void ControllerFixture::TearDown()
{
    m_sim.Stop();
    // Returns early when Start never got as far as making the controller.
    if (!m_controller)
        return;
    // The audio server and the Skype client still point at the controller and the user line, so
    // both are cleared before those objects go.
    CAudioServer::GetInstance()->m_hNotifyWnd = nullptr;
    CSkypeClient::ExistingInstance()->SetNotifyWindow(nullptr);
    // The controller goes before the sources it was given through AddSource, and all of them
    // before the singletons they were built on.
    m_controller.reset();
    m_desktopCalls.reset();
    m_skypeCalls.reset();
    CSkypeClient::DestroyInstance();
    CAudioServer::DestroyInstance();
    CActiveRecording::DeleteInstance();
    CGeneralProfile::DeleteInstance();
}

void ControllerFixture::Start(const Setup& setup)
{
    // Fails at once unless this fixture holds the lock on the audio ports.
    ASSERT_TRUE(m_portsLock.IsHeld()) << "the audio ports stayed busy";
    CGeneralProfile* settings = CGeneralProfile::GetInstance();
    settings->m_bRecType = setup.automatic;
    settings->m_nRecSide = setup.recSide;
    settings->m_bDesktopCalls = setup.desktopCalls;
    settings->m_strSFolder = RecordFolder();
    settings->m_nAMode = 1; // stereo: my side left, the remote side right
    QDir().mkpath(RecordFolder());
    const QString dataFolder = m_home.dataHome() + QStringLiteral("/Ovento");
    QDir().mkpath(dataFolder);
    m_journal = std::make_unique<CRecordingJournal>(dataFolder + QStringLiteral("/journal"));

    CAudioServer* audio = CAudioServer::GetInstance();
    ASSERT_TRUE(audio->StartMySidePort());
    ASSERT_TRUE(audio->StartRemoteSidePort());
    CSkypeClient* skype = CSkypeClient::CreateInstance(nullptr);
    // Calls take their slots one clock tick apart, so the call that entered the table first
    // is told apart from the next one without waiting for the wall clock to move on.
    CCallTable::GetInstance()->SetClock(
        [tick = std::int64_t(1'000'000'000)]() mutable { return ++tick; });
    m_skypeCalls = std::make_unique<CSkypeCallSource>(*skype, *CCallTable::GetInstance(),
                                                      *CCallPartnerMap::GetInstance(), &m_userLine);
    // The lambda reads the setting on each call, so a later change to m_bDesktopCalls is seen by
    // the source.
    m_desktopCalls = std::make_unique<CDesktopCallSource>(
        [settings] { return settings->m_bDesktopCalls; }, CAudioServer::kMySidePort,
        CAudioServer::kRemoteSidePort);
    m_controller = std::make_unique<CRecordingController>(*audio, *CActiveRecording::GetInstance(),
                                                          *settings, *m_journal);
    m_controller->AddSource(*m_skypeCalls);
    m_controller->AddSource(*m_desktopCalls);
    audio->m_hNotifyWnd = m_controller.get();
    QObject::connect(m_controller.get(), &CRecordingController::StatusChanged,
                     [this](int status) { m_status = status; });
    QObject::connect(m_controller.get(), &CRecordingController::RecordEnabledChanged,
                     [this](bool enabled) { m_bRecordEnabled = enabled; });
    // Only recordings that made a file are kept, so WaitForEntries and m_entries count files.
    QObject::connect(m_controller.get(), &CRecordingController::RecordingFinished,
                     [this](const RecordInfo& entry, bool fileMade) {
                         if (fileMade)
                             m_entries.push_back(entry);
                     });
    m_desktopCalls->FollowEnabledSetting();
    skype->Start(m_skypeCalls.get());
}

void ControllerFixture::Play(const QString& scenario)
{
    // The ASSERT fails the calling test if the sim cannot start, which is why callers wrap Play in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(m_sim.Start(QStringLiteral("wait-for-command search friends\n") + scenario));
}

bool ControllerFixture::ReachCheckpoint(const QString& name)
{
    return WaitUntil([&] { return m_userLine.m_strUser == name; });
}

bool ControllerFixture::WaitForSkypeGone()
{
    return WaitUntil([&] { return m_userLine.m_strUser.isEmpty(); });
}

bool ControllerFixture::WaitForEntries(std::size_t count)
{
    // Uses >= rather than ==, so more entries than asked for also succeed.
    return WaitUntil([&] { return m_entries.size() >= count; });
}

int ControllerFixture::State() const
{
    // Reads the audio server's m_state, which the tests compare with the REC_STATE_ values.
    return CAudioServer::GetInstance()->m_state;
}

} // namespace ovento::test
