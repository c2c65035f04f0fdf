#include "CKelvaroDlg.h"

// Start-up and shutdown in their orders, and the dispatch of every message and command. The
// recording controller is in CKelvaroDlgRecording.cpp, the window's look and shell (layout,
// painting, tray, menus, position, docking) in CKelvaroDlgShell.cpp.

#include "app/CActiveRecording.h"
#include "app/Lifecycle.h"
#include "audio/CAudioServer.h"
#include "audio/CLevelMeter.h"
#include "controls/CKCBusyProgressCtrl.h"
#include "controls/CLabelEx.h"
#include "controls/CMyButtonST.h"
#include "history/CDlgRecHistory.h"
#include "history/CRecordStore.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/ModalLoops.h"
#include "res/Resources.h"
#include "settings/CGeneralProfile.h"
#include "skype/CCallPartnerMap.h"
#include "skype/CCallTable.h"
#include "skype/CSkypeClient.h"

#include <QKeyEvent>
#include <cstdio>
#include <unistd.h>

namespace ovento {

CKelvaroDlg::CKelvaroDlg(QWidget* parent)
    : QDialog(parent), m_hIcon(Resources::Icon(Resources::IDR_MAINFRAME))
{
    AllowModalLoops();
    CreateControls();
    for (QTimer* silence : {&m_mineSilence, &m_remoteSilence})
        silence->setSingleShot(true);
    connect(&m_mineSilence, &QTimer::timeout, this, [this] { m_levelMine->SetPos(0); });
    connect(&m_remoteSilence, &QTimer::timeout, this, [this] { m_levelRemote->SetPos(0); });
}

CKelvaroDlg::~CKelvaroDlg()
{
    DestroyWindow();
}

QWidget* CKelvaroDlg::GetDlgItem(int id) const
{
    const auto found = m_controls.find(id);
    return found == m_controls.end() ? nullptr : found->second;
}

int CKelvaroDlg::DoModal()
{
    OnInitDialog();
    // An end asked for while the window was still being set up (a termination signal during
    // a start-up message box) ends the run before it starts.
    if (m_bQuitRequested)
        return QDialog::Rejected;
    return exec();
}

int CKelvaroDlg::exec()
{
    // Not QDialog's own run: hiding a dialog ends that, and the hide button must only send the
    // window to the tray while the program (and a recording) goes on.
    show();
    m_runLoop.exec(QEventLoop::DialogExec);
    return result();
}

void CKelvaroDlg::done(int result)
{
    m_nExitResult = result;
    BeginExit();
}

void CKelvaroDlg::BeginExit()
{
    if (m_bExiting)
        return;
    m_bExiting = true;
    qCDebug(lcLifecycle) << "exit: begun";
    if (IsRecordingInProgress())
        StopRecording();
    // The entry is written when the stopped recording is finished (OnRecordFinished), which
    // then comes back here through FinishExit; the event loop runs meanwhile.
    FinishExitOnceEntriesAreWritten();
}

void CKelvaroDlg::FinishExit()
{
    if (m_pStore && !m_pStore->WritePendingChanges())
        TellHistoryLeftUnsaved();
    qCDebug(lcLifecycle) << "exit: history written";
    QDialog::done(m_nExitResult);
    m_runLoop.exit();
}

void CKelvaroDlg::TellHistoryLeftUnsaved()
{
    // The modal loops were ended for the exit; this box is the exit's own, and a further
    // termination signal still ends the program at once.
    qCDebug(lcLifecycle) << "exit: history not written";
    AllowModalLoops();
    MessageBox(this,
               QStringLiteral("The history could not be saved to \"%1\", so its latest changes "
                              "are lost. Recordings not yet in the history will be entered at "
                              "the next start.")
                   .arg(m_pStore->GetPath()),
               kAppTitle, MessageBoxIcon::Error);
}

void CKelvaroDlg::EndAtOnce(int signal)
{
    qCDebug(lcLifecycle) << "exit: at once";
    if (m_pAudio && m_pAudio->GetMixer()->IsRecording())
        m_pAudio->GetMixer()->Close();
    std::fflush(nullptr);
    // The journal still holds a recording whose entry was not written: the next start enters it.
    ::_exit(128 + signal);
}

bool CKelvaroDlg::OnInitDialog()
{
    CreateFolders();

    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    setWindowTitle(kAppTitle);

    SetTrayIcon();
    OfferHideWhereTheWindowCanComeBack();
    setWindowIcon(m_hIcon);
    qCDebug(lcLifecycle) << "init: tray icon and window icon";

    for (CKCBusyProgressCtrl* meter : {m_levelMine, m_levelRemote}) {
        meter->SetNumSteps(20);
        meter->SetRange(0, CLevelMeter::kMaxLevel);
        meter->SetPos(0);
    }
    m_lblUser->SetupStatusIcons();
    m_lblUser->setText(QStringLiteral("Searching for Skype"));
    m_lblUser->SetTextColor(kRed);
    m_lblUser->SetHoverTracking(true);
    m_lblUser->SetHoverHighlight(true);
    m_lblStatus->SetHoverHighlight(false);
    m_lblStatus->SetHoverTracking(false);
    qCDebug(lcLifecycle) << "init: meters and labels";

    m_pStore = CRecordStore::GetInstance();
    m_pStore->SetListener([this](CRecordStore::Event event) { OnStoreEvent(event); });
    m_journal.emplace(GetAppDataFolder() + QStringLiteral("recording.journal"));
    qCDebug(lcLifecycle) << "init: record store";

    m_pHistory = new CDlgRecHistory(this);
    qCDebug(lcLifecycle) << "init: history window";

    m_btnUnused->SetStateImages(Resources::IDB_BUTTON1010_HOVER, Resources::IDB_BUTTON1010_NORMAL,
                                0, Qt::white);
    m_btnHistory->SetStateImages(Resources::IDB_HISTORY_HOVER, Resources::IDB_HISTORY_NORMAL, 0,
                                 Qt::white);
    m_btnOptions->SetStateImages(Resources::IDB_OPTIONS_HOVER, Resources::IDB_OPTIONS_NORMAL, 0,
                                 Qt::white);
    m_btnHelp->SetStateImages(Resources::IDB_HELP_HOVER, Resources::IDB_HELP_NORMAL, 0, Qt::white);
    m_btnHistory->SetTooltip(QStringLiteral("History"));
    m_btnOptions->SetTooltip(QStringLiteral("Options"));
    m_btnHelp->SetTooltip(QStringLiteral("Help"));

    m_lblStatus->hide();
    ShowStatus(0);

    m_bmpBackground = Resources::Bitmap(Resources::IDB_BACKGROUND);
    // The window takes the skin's size and never grows beyond it.
    setFixedSize(m_bmpBackground.deviceIndependentSize().toSize());
    // Docked below the main window, the history starts as wide as it.
    m_pHistory->resize(width(), m_pHistory->height());
    m_btnHide->SetStateImages(Resources::IDB_HIDE_HOVER, Resources::IDB_HIDE_NORMAL,
                              Resources::IDB_HIDE_PRESSED, Qt::black);
    ShowStartLook();
    ShowPauseLook();
    m_picMic->SetStateImages(Resources::IDB_MICROPHONE, 0, 0, Qt::white);
    m_picRemote->SetStateImages(Resources::IDB_REMOTE, 0, 0, Qt::white);
    qCDebug(lcLifecycle) << "init: skin";

    m_pSettings = CGeneralProfile::GetInstance();
    m_pSettings->Load();
    qCDebug(lcLifecycle) << "init: settings";

    m_pAudio = CAudioServer::GetInstance();
    m_pAudio->m_hNotifyWnd = this;
    m_pAudio->StartMySidePort();
    m_pAudio->StartRemoteSidePort();
    qCDebug(lcLifecycle) << "init: audio server";

    m_pSkype = CSkypeClient::GetInstance(this);
    qCDebug(lcLifecycle) << "init: skype client";

    m_pCalls = CCallTable::GetInstance();
    qCDebug(lcLifecycle) << "init: call table";

    m_pActive = CActiveRecording::GetInstance();
    qCDebug(lcLifecycle) << "init: active recording";

    m_pPartners = CCallPartnerMap::GetInstance();
    qCDebug(lcLifecycle) << "init: partner map";

    StartCallSources();
    qCDebug(lcLifecycle) << "init: call sources";

    m_btnRecord->setEnabled(false);
    m_btnPause->setEnabled(false);
    m_btnUnused->setEnabled(false);
    m_btnUnused->hide();

    RestoreWindowPosition();
    qCDebug(lcLifecycle) << "init: window position";

    m_updater.ScheduleCheck(this);
    qCDebug(lcLifecycle) << "init: update check";

    // A long history is read after the window is on screen, so start-up does not wait for it.
    m_bHistoryPending = true;
    return true;
}

void CKelvaroDlg::CreateFolders()
{
    // With their parents: a minimal install, or a user who removed them, has no ~/Documents or
    // ~/.local/share, and every recording would fail.
    CreateFolderTree(GetDefaultRecordFolder());
    CreateFolderTree(GetAppDataFolder());
    qCDebug(lcLifecycle) << "init: folders";
}

void CKelvaroDlg::FillHistory()
{
    if (!m_bHistoryPending || !m_pStore)
        return;
    m_bHistoryPending = false;
    m_pStore->Open(GetAppDataFolder() + QStringLiteral("record.xml"));
    // Recordings a killed or crashed run left without their entry.
    m_journal->EnterInto(*m_pStore, UnfinishedRecordingFiles());
    for (int i = 0; i < m_pStore->GetCount(); ++i) {
        RecordInfo info;
        if (m_pStore->ReadRecord(i, info))
            m_pHistory->AddRecordToTree(info);
    }
    // The window keeps its own rows; the store reloads the file for the next change.
    m_pStore->ReleaseDocument();
    m_pHistory->UpdateCounts();
    qCDebug(lcLifecycle) << "init: history filled";
}

void CKelvaroDlg::DestroyWindow()
{
    if (m_bDestroyed)
        return;
    m_bDestroyed = true;
    SendMessage(this, WM_DESTROY, 0, 0);
}

void CKelvaroDlg::OnDestroy()
{
    m_updater.Stop();
    RemoveTrayIcon();
    qCDebug(lcLifecycle) << "destroy: tray icon";

    SaveWindowPosition();
    qCDebug(lcLifecycle) << "destroy: settings saved";

    StopCallSources();
    qCDebug(lcLifecycle) << "destroy: call sources";
    if (m_pAudio) {
        CAudioServer::DestroyInstance();
        m_pAudio = nullptr;
        qCDebug(lcLifecycle) << "destroy: audio server";
    }
    if (m_pSkype) {
        CSkypeClient::DestroyInstance();
        m_pSkype = nullptr;
        m_pCalls = nullptr;
        m_pPartners = nullptr;
        qCDebug(lcLifecycle) << "destroy: skype client";
    }
    if (m_pActive) {
        CActiveRecording::DeleteInstance();
        m_pActive = nullptr;
        qCDebug(lcLifecycle) << "destroy: active recording";
    }
    if (m_pStore) {
        CRecordStore::DestroyInstance();
        m_pStore = nullptr;
        qCDebug(lcLifecycle) << "destroy: record store";
    }
    if (m_pHistory) {
        delete m_pHistory;
        m_pHistory = nullptr;
        qCDebug(lcLifecycle) << "destroy: history window";
    }
    if (m_pSettings) {
        CGeneralProfile::DeleteInstance();
        m_pSettings = nullptr;
        qCDebug(lcLifecycle) << "destroy: settings";
    }
}

LRESULT CKelvaroDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TRAY_NOTIFY:
        OnTrayNotify(wParam, lParam);
        break;
    case WM_AUDIO_LEVEL_MINE:
        OnLevel(IDC_LEVEL_MINE, wParam);
        break;
    case WM_AUDIO_LEVEL_REMOTE:
        OnLevel(IDC_LEVEL_REMOTE, wParam);
        break;
    case WM_SKYPE_USERSTATUS:
        OnSkypeUserStatus(wParam);
        break;
    case WM_SKYPE_CURRENTUSER:
        OnSkypeCurrentUser();
        break;
    case WM_SKYPE_CALL:
        OnSkypeCall(wParam, lParam);
        break;
    case WM_DESKTOP_CALL:
        OnDesktopCall(wParam, lParam);
        break;
    case WM_SOUND_SERVER:
        OnSoundServer();
        break;
    case WM_OFFER_WAITING_CALL:
        OfferWaitingCall();
        break;
    case WM_SKYPE_GONE:
        OnSkypeGone();
        break;
    case WM_RECORD_WRITE_FAILED:
        OnRecordWriteFailed(wParam);
        break;
    default:
        break;
    }

    switch (message) {
    case WM_RECORD_FINISHED:
        return OnRecordFinished(wParam, lParam);
    case WM_SYSCOMMAND:
        OnSysCommand(wParam);
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_COMMAND:
        OnCommand(int(wParam & 0xFFFF));
        return 0;
    case WM_QUIT:
        // wParam is the termination signal that asked for the end, if any.
        if (wParam != 0 && m_bExiting)
            EndAtOnce(int(wParam));
        m_bQuitRequested = true;
        m_updater.Stop();
        EndModalLoops();
        done(QDialog::Rejected);
        return 0;
    default:
        return 0;
    }
}

void CKelvaroDlg::OnCommand(int id)
{
    switch (id) {
    case IDC_HIDE:
        OnHide();
        break;
    case IDC_RECORD:
        OnRecord();
        break;
    case IDC_PAUSE:
        OnPause();
        break;
    case IDC_USER_LABEL:
    case IDC_HELP:
        OnHelp();
        break;
    case IDC_HISTORY:
        OnHistory();
        break;
    case IDC_OPTIONS:
        OnOptions();
        break;
    case ID_TRAY_EXIT:
        OnTrayExit();
        break;
    case ID_TRAY_ABOUT:
        OnTrayAbout();
        break;
    default: // 1009 and 1010 take no action
        break;
    }
}

void CKelvaroDlg::keyPressEvent(QKeyEvent* event)
{
    // A stray key must not end a recorder: Escape, a dialog's Cancel, does nothing here.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace ovento
