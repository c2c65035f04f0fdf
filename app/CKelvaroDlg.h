#pragma once

#include "app/CAutoUpdater.h"
#include "history/CRecordStore.h"
#include "history/CRecordingJournal.h"
#include "history/RecordInfo.h"
#include "platform/Window.h"

#include <QDialog>
#include <QEventLoop>
#include <QIcon>
#include <QPixmap>
#include <QTimer>
#include <deque>
#include <map>
#include <optional>
#include <vector>

class QSystemTrayIcon;

namespace ovento {

class CActiveRecording;
class CDesktopCallSource;
class CSkypeCallSource;
class CSoundServerClient;
class ICallSource;
class CAudioServer;
class CCallPartnerMap;
class CCallTable;
class CDlgRecHistory;
class CGeneralProfile;
class CKCBusyProgressCtrl;
class CLabelEx;
class CMyButtonST;
class CSkypeClient;

// The main window and the recording controller: it creates every part of the program in a
// fixed order, routes the messages they post, decides when a call is recorded and tears the
// parts down again in a fixed order.
class CKelvaroDlg : public QDialog, public Window
{
    Q_OBJECT
public:
    enum ControlId
    {
        IDC_HIDE = 1000,
        IDC_RECORD = 1001,
        IDC_PAUSE = 1002,
        IDC_MIC_PICTURE = 1003,
        IDC_REMOTE_PICTURE = 1004,
        IDC_LEVEL_MINE = 1005,
        IDC_LEVEL_REMOTE = 1006,
        IDC_USER_LABEL = 1008,
        IDC_STATUS_LABEL = 1009,
        IDC_UNUSED_BUTTON = 1010,
        IDC_HISTORY = 1011,
        IDC_OPTIONS = 1012,
        IDC_HELP = 1013,
    };
    enum CommandId
    {
        ID_TRAY_EXIT = 32772,
        ID_TRAY_ABOUT = 32773,
        IDM_ABOUTBOX = 0x10
    };

    // The red of the labels' warnings, and the program's name as title, tip and taskbar show it.
    static constexpr QRgb kRed = qRgb(226, 0, 0);
    static inline const QString kAppTitle = QStringLiteral("Ovento Recorder");

    explicit CKelvaroDlg(QWidget* parent = nullptr);
    ~CKelvaroDlg() override;

    // Initialises the window and runs it until the user ends the program.
    int DoModal();
    // The window's run: it goes on while the window is hidden, and ends through done() only
    // (Exit, closing the window, a termination signal).
    int exec() override;
    // Every way out ends here: a recording in progress is finished and its history entry
    // written before the run ends.
    void done(int result) override;
    // Runs the shutdown sequence once; the dialog object can then be destroyed.
    void DestroyWindow();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    QWidget* GetDlgItem(int id) const;
    CDlgRecHistory* History() const { return m_pHistory; }

    bool OnInitDialog();
    // Connects to the sound server while calls in other programs are recorded ("dcall"), and
    // leaves it otherwise, once a call in another program being recorded has ended.
    void FollowDesktopCallsSetting();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // The window has no title bar of its own: a right click offers what its system menu would.
    void contextMenuEvent(QContextMenuEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Handlers of the dispatch table.
    void OnTrayNotify(WPARAM iconId, LPARAM mouseMessage);
    void OnSkypeUserStatus(WPARAM status);
    void OnSkypeCurrentUser();
    void OnSkypeCall(WPARAM slot, LPARAM change);
    // releasedMs: how long ago the program let go of its microphone, when its call ended.
    void OnDesktopCall(WPARAM inCall, LPARAM releasedMs = 0);
    void OnSoundServer();
    // The status line's text while no Skype is attached: ready for calls in other programs
    // when they are recorded and the sound server is there.
    int StatusWithoutSkype() const;
    void OnLevel(int meterId, WPARAM level);
    void OnSkypeGone();
    LRESULT OnRecordFinished(WPARAM heldMilliseconds, LPARAM outcome);
    void OnRecordWriteFailed(WPARAM systemError);
    void OnSysCommand(WPARAM id);
    void OnDestroy();
    void OnCommand(int id);
    void OnHide();
    void OnRecord();
    void OnPause();
    void OnHelp();
    void OnHistory();
    void OnOptions();
    void OnTrayExit();
    void OnTrayAbout();

    // Ending the program.
    void BeginExit();
    void FinishExit();
    void FinishExitOnceEntriesAreWritten();
    // A second termination signal while ending: the recording's file is closed so it plays,
    // and the process ends without waiting for anything else.
    [[noreturn]] void EndAtOnce(int signal);
    void TellHistoryLeftUnsaved();

    // Recording.
    void StartCallSources();
    void StopCallSources();
    // The sources of calls, the one whose calls take precedence first.
    std::vector<ICallSource*> CallSources() const;
    ICallSource* PickCallToRecord(QString& id, QString& name, int& type) const;
    void OnCallStatus(ICallSource& source, const QString& callId, int status);
    // A call of the source entered conversation while a call of a source it takes precedence
    // over is recorded: that recording is stopped, and true tells the caller to come back
    // once it has finished.
    bool StopRecordingOutrankedBy(const ICallSource& source);
    bool IsOutranked(const ICallSource& source) const;
    // A call that waited while a call it gives precedence to went on is taken up as though it
    // had just entered conversation; false when no call waits.
    void OfferWaitingCall();
    bool IsRecordingInProgress() const;
    // The file of the recording in progress, or of one stopped whose entry is not written yet.
    QStringList UnfinishedRecordingFiles() const;
    // The would-be history entry of the recording in progress, kept in the journal.
    void JournalActiveRecording();
    void NameAfterRecordedCalls(RecordInfo& entry) const;
    void EnterFinishedRecording(const RecordInfo& info);
    void OnStoreEvent(CRecordStore::Event event);
    void StartRecording();
    void StopRecording();
    bool IsRecordedCall(const QString& callId) const;
    void BringToFront();
    // A meter shows sound only while that side is being recorded and not paused; it goes dark
    // once its side falls silent, so nothing stays lit after the sound stopped.
    bool IsSideShown(int meterId) const;
    void ClearMeters();
    void ShowSearchingForSkype();
    void ShowStatus(int index);
    void ShowStartLook();
    void ShowStopLook();
    void ShowPauseLook();
    void ShowResumeLook();
    void SetLook(CMyButtonST* button, int hover, int normal, int pressed, const QString& tip);

    // Window.
    void CreateControls();
    void SetUpKeyboardAndReaders();
    void CreateFolders();
    void SetTrayIcon();
    // Hide is offered only where a tray icon or a taskbar can bring the window back.
    void OfferHideWhereTheWindowCanComeBack();
    void RemoveTrayIcon();
    void ShowTrayMenu();
    void RestoreWindowPosition();
    void SaveWindowPosition();
    // Opens the record store and fills the history window, once: after the first paint, or
    // earlier when the history is needed first.
    void FillHistory();
    void DockHistoryWindow(const QRect& mainWindow);
    void OnWindowPosChanging();
    void OnMoving(const QRect& proposed);
    void KeepSkinSize();
    void LayoutControls();
    void RunAboutBox();

    QIcon m_hIcon;
    QPixmap m_bmpBackground;
    CAutoUpdater m_updater;
    QSystemTrayIcon* m_tray = nullptr;
    bool m_bDestroyed = false;
    bool m_bQuitRequested = false;
    bool m_bHistoryPending = false;
    // Ending: done() was called; the run ends once the finished recording has its entry.
    bool m_bExiting = false;
    int m_nExitResult = QDialog::Rejected;
    std::optional<CRecordingJournal> m_journal;
    // The name last journalled for the recording in progress.
    QString m_strJournalledName;
    QEventLoop m_runLoop;
    int m_nPosChanges = 0;

    std::map<int, QWidget*> m_controls;
    CMyButtonST* m_btnHide;
    CMyButtonST* m_btnRecord;
    CMyButtonST* m_btnPause;
    CMyButtonST* m_picMic;
    CMyButtonST* m_picRemote;
    CKCBusyProgressCtrl* m_levelMine;
    CKCBusyProgressCtrl* m_levelRemote;
    CLabelEx* m_lblUser;
    CLabelEx* m_lblStatus;
    CMyButtonST* m_btnUnused;
    CMyButtonST* m_btnHistory;
    CMyButtonST* m_btnOptions;
    CMyButtonST* m_btnHelp;

    QTimer m_mineSilence;
    QTimer m_remoteSilence;

    CAudioServer* m_pAudio = nullptr;
    // Entries of stopped recordings whose files the writer is still finishing, oldest first.
    std::deque<RecordInfo> m_finishingEntries;
    CSkypeClient* m_pSkype = nullptr;
    CCallTable* m_pCalls = nullptr;
    CActiveRecording* m_pActive = nullptr;
    CRecordStore* m_pStore = nullptr;
    CGeneralProfile* m_pSettings = nullptr;
    CCallPartnerMap* m_pPartners = nullptr;
    CDlgRecHistory* m_pHistory = nullptr;
    CSoundServerClient* m_pSoundServer = nullptr;
    CSkypeCallSource* m_pSkypeCalls = nullptr;
    CDesktopCallSource* m_pDesktopCalls = nullptr;
    // The source of the recording in progress or of the last one.
    ICallSource* m_pRecordingSource = nullptr;
};

} // namespace ovento
