/*
 * Declares the dialog that lists finished recordings in a tree backed by a `CHistoryModel`, with a
 * `CEasyPlayer` and buttons and sliders to play, stop and seek the selected one. The dialog holds
 * the player by value and polls its progress on a `QTimer` every `tick` (500 ms by default),
 * keeping its own play state in `m_nPlayState`. Record totals live in a `RecordCounts` that the
 * dialog owns, and `Counts`, `GetTotalCount` and `GetNewCount` read them. Deleting a row first
 * asks (`AskDelete`), then sends its file to the trash, and `OnMovedToTrash` later reports the
 * outcome with a `Trash::Result` and a reason.
 */
#pragma once

#include "history/CEasyPlayer.h"
#include "history/HistoryRecord.h"
#include "history/RecordCounts.h"
#include "history/RecordInfo.h"
#include "history/TreeItemData.h"
#include "platform/Trash.h"
#include "platform/Window.h"

#include <QDialog>
#include <QPixmap>
#include <QPoint>
#include <QSet>
#include <chrono>
#include <memory>

class QSlider;
class QTimer;

namespace ovento {

class CHistoryModel;
class CMyButtonST;
class CRecordStore;
class TimeSlider;
class CTreeCtrlBT;

// The history window docked below the main window: every finished recording grouped by day,
// with a player, delete (to the trash) and "show in folder". It sends nothing to the main
// window.
class CDlgRecHistory : public QDialog, public Window
{
    Q_OBJECT
public:
    // Numeric ids of the child controls, in the form `GetDlgItem` takes.
    enum ControlId
    {
        IDC_TREE = 1015,
        IDC_CLOSE = 1000,
        IDC_PLAY = 1023,
        IDC_STOP = 1024,
        IDC_POSITION = 1025,
        IDC_VOLUME = 1026,
        IDC_SPEAKER = 1027,
    };
    // Values kept in `m_nPlayState`; `kNothingLoaded` (-1) is its starting value, before any
    // record has been loaded.
    enum PlayState
    {
        kNothingLoaded = -1,
        kPlaying = 0,
        kPaused = 1,
        kStopped = 2
    };
    // Default polling period for the player's position, used when the constructor is given no
    // `tick`.
    static constexpr std::chrono::milliseconds kPlayTick{500};

    // The player's progress is polled every `tick`; tests pass a shorter one.
    explicit CDlgRecHistory(QWidget* parent, std::chrono::milliseconds tick = kPlayTick);
    ~CDlgRecHistory() override;

    void AddRecordToTree(const RecordInfo& record);
    void UpdateCounts();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    QWidget* GetDlgItem(int id) const;
    CTreeCtrlBT* Tree() const { return m_tree; }
    CHistoryModel* Model() const { return m_model; }
    CEasyPlayer& Player() { return m_player; }
    int GetPlayState() const { return m_nPlayState; }
    const RecordCounts& Counts() const { return *m_pCounts; }
    int GetTotalCount() const { return m_pCounts->nTotal; }
    int GetNewCount() const { return m_pCounts->nNew; }

    void OnPlay();
    void OnStop();
    void OnSeek();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void CreateControls();
    void SetUpKeyboardAndReaders();
    void InitTree();
    void LayoutControls();
    void ShowPlayPicture(int bitmapId);
    void StartSelectedRecord();
    void OnPlayerOpened(bool playable);
    void OnTimer();
    void OnPlaybackEnded();
    void OnSelChanged(const QModelIndex& selected);
    bool IsRecordSelected() const;
    void OnHistoryDelete(const TreeItemData* data);
    void OnHistoryLocate(const TreeItemData* data);
    void OnHistoryPlay(const TreeItemData* data);
    bool AskDelete();
    // Gets the row, its file and the trash outcome, so one callback can settle whichever row in
    // `m_trashing` the answer belongs to.
    void OnMovedToTrash(const TreeItemData* data, const QString& file, Trash::Result result,
                        const QString& reason);
    bool IsStored(const HistoryRecord& record);
    bool RemoveFromStore(const HistoryRecord& record);

    // Owned by the dialog; the count accessors dereference it without a null check, so it must be
    // set before any of them runs.
    std::unique_ptr<RecordCounts> m_pCounts;
    CHistoryModel* m_model = nullptr;
    CTreeCtrlBT* m_tree = nullptr;
    CMyButtonST* m_btnClose = nullptr;
    CMyButtonST* m_btnPlay = nullptr;
    CMyButtonST* m_btnStop = nullptr;
    CMyButtonST* m_btnSpeaker = nullptr;
    TimeSlider* m_sliderPosition = nullptr;
    QSlider* m_sliderVolume = nullptr;
    QTimer* m_playTimer = nullptr;
    // Held by value, so the player is destroyed together with the dialog.
    CEasyPlayer m_player;
    int m_nPlayState = kNothingLoaded;
    TreeItemData* m_pCurItem = nullptr;
    // Rows whose file is on its way to the trash.
    QSet<const TreeItemData*> m_trashing;
    CRecordStore* m_pStore = nullptr;
    QPixmap m_header;
    QColor m_buttonFace;
    QPoint m_dragOffset;
    bool m_bAsking = false;
};

} // namespace ovento
