/*
 * Lists the recordings in a tree and plays the selected one, in a frameless tool window that
 * paints its own header and is dragged by its surface. Playing goes through a small state: any
 * state other than playing or paused starts the current record through an asynchronous open, then
 * a timer moves the position slider until the end. At the end the record is marked heard in the
 * store and the counts are rebuilt. Tree rows post delete, locate and play messages carrying their
 * item data, and each handler looks that data up in the model again. Deletion moves the file to
 * the trash in the background before the record is removed from the store and the tree.
 */
#include "CDlgRecHistory.h"

#include "controls/CMyButtonST.h"
#include "controls/ClickToPositionStyle.h"
#include "controls/TimeSlider.h"
#include "controls/WindowAccessible.h"
#include "history/CHistoryModel.h"
#include "history/CRecordStore.h"
#include "history/CTreeCtrlBT.h"
#include "platform/FileManager.h"
#include "platform/MessageBox.h"
#include "platform/Trash.h"
#include "res/Resources.h"

#include <QApplication>
#include <QDateTime>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QSlider>
#include <QTimer>

namespace ovento {
namespace {

const QString kCaption = QStringLiteral("Ovento Recorder");
constexpr int kHeaderHeight = 22;
constexpr int kBottomStrip = 30;
constexpr int kPlayPicture = 1029;
constexpr int kPausePicture = 1030;
constexpr int kStopPicture = 1031;
constexpr int kSpeakerPicture = 1032;
constexpr int kHeaderPicture = 1056;
// As wide as the main window it docks under; the record columns fit this width.
constexpr QSize kDefaultSize(398, 240);

} // namespace

// Play and Stop start disabled until a record is chosen; the player's 1000 equals the volume
// slider's maximum of 10 times the factor of 100 used wherever the slider sets it.
CDlgRecHistory::CDlgRecHistory(QWidget* parent, std::chrono::milliseconds tick)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint),
      m_pCounts(std::make_unique<RecordCounts>()), m_playTimer(new QTimer(this))
{
    setMinimumSize(398, 162);
    resize(kDefaultSize);
    m_header = Resources::Bitmap(kHeaderPicture);
    m_buttonFace = palette().color(QPalette::Button);
    CreateControls();
    m_btnPlay->setEnabled(false);
    m_btnStop->setEnabled(false);
    m_player.SetVolume(1000);
    m_pStore = CRecordStore::GetInstance();
    InitTree();
    m_playTimer->setInterval(tick);
    connect(m_playTimer, &QTimer::timeout, this, &CDlgRecHistory::OnTimer);
    connect(&m_player, &CEasyPlayer::opened, this, &CDlgRecHistory::OnPlayerOpened);
    LayoutControls();
}

CDlgRecHistory::~CDlgRecHistory()
{
    m_playTimer->stop();
    m_player.Close();
}

void CDlgRecHistory::CreateControls()
{
    m_btnClose = new CMyButtonST(IDC_CLOSE, this);
    m_btnClose->resize(20, 20);
    m_btnClose->SetStateImages(Resources::IDB_HIDE_HOVER, Resources::IDB_HIDE_NORMAL,
                               Resources::IDB_HIDE_PRESSED, Qt::black);
    m_btnClose->SetTooltip(QStringLiteral("Close"));
    connect(m_btnClose, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

    m_btnPlay = new CMyButtonST(IDC_PLAY, this);
    m_btnStop = new CMyButtonST(IDC_STOP, this);
    m_btnSpeaker = new CMyButtonST(IDC_SPEAKER, this);
    for (CMyButtonST* button : {m_btnPlay, m_btnStop, m_btnSpeaker})
        button->resize(24, 24);
    ShowPlayPicture(kPlayPicture);
    m_btnStop->SetStateImages(kStopPicture, 0, 0, Qt::white);
    m_btnStop->SetTooltip(QStringLiteral("Stop"));
    m_btnSpeaker->SetStateImages(kSpeakerPicture, 0, 0, Qt::white);
    m_btnSpeaker->SetTooltip(QStringLiteral("Volume"));
    connect(m_btnPlay, &QPushButton::clicked, this, &CDlgRecHistory::OnPlay);
    connect(m_btnStop, &QPushButton::clicked, this, &CDlgRecHistory::OnStop);

    m_sliderPosition = new TimeSlider(this);
    m_sliderPosition->setObjectName(QString::number(IDC_POSITION));
    m_sliderPosition->setAccessibleName(QStringLiteral("Position"));
    m_sliderPosition->setTickPosition(QSlider::NoTicks);
    connect(m_sliderPosition, &QSlider::sliderReleased, this, &CDlgRecHistory::OnSeek);
    connect(m_sliderPosition, &TimeSlider::positionChosen, this, &CDlgRecHistory::OnSeek);

    m_sliderVolume = new QSlider(Qt::Horizontal, this);
    m_sliderVolume->setObjectName(QString::number(IDC_VOLUME));
    m_sliderVolume->setAccessibleName(QStringLiteral("Volume"));
    m_sliderVolume->setRange(0, 10);
    m_sliderVolume->setValue(10);
    m_sliderVolume->setFixedHeight(22);
    auto* clickToPosition = new ClickToPositionStyle(this);
    // Both sliders share one style object, which is parented to the dialog and so is deleted with
    // it.
    for (QSlider* slider : {static_cast<QSlider*>(m_sliderPosition), m_sliderVolume})
        slider->setStyle(clickToPosition);
    connect(m_sliderVolume, &QSlider::valueChanged, this,
            [this](int value) { m_player.SetVolume(value * 100); });

    m_tree = new CTreeCtrlBT(this);
    m_tree->setObjectName(QString::number(IDC_TREE));
    SetUpKeyboardAndReaders();
}

// The speaker only marks the volume slider. The keyboard goes from the list to the player, left
// to right, and last to the close button.
void CDlgRecHistory::SetUpKeyboardAndReaders()
{
    setWindowTitle(QStringLiteral("History"));
    m_tree->setAccessibleName(QStringLiteral("Recordings"));
    m_btnSpeaker->setFocusPolicy(Qt::NoFocus);
    WindowAccessible::OfferShownControlsOnly(this);
    WindowAccessible::MarkDecorative(m_btnSpeaker);
    QWidget* const order[] = {m_tree,           m_btnPlay,      m_btnStop,
                              m_sliderPosition, m_sliderVolume, m_btnClose};
    // Linking each control to the next makes the six one tab sequence, in the order of the array.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void CDlgRecHistory::InitTree()
{
    // The dialog is the tree's notify target; its WindowProc below handles the history messages.
    m_tree->m_hNotifyWnd = this;
    m_tree->LoadButtonImages();
    m_tree->LoadTypeImages();
    m_tree->LoadActionImages();
    m_tree->LoadSummaryImage();
    // The model shares the counts object owned here, so writing it in UpdateCounts changes what
    // the summary row shows once repainted.
    m_model = new CHistoryModel(m_pCounts.get(), QDateTime::currentSecsSinceEpoch(), this);
    m_tree->setModel(m_model);
    m_tree->expandRecursively(m_model->SummaryIndex());
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { OnSelChanged(current); });
}

QWidget* CDlgRecHistory::GetDlgItem(int id) const
{
    switch (id) {
    case IDC_TREE:
        return m_tree;
    case IDC_CLOSE:
        return m_btnClose;
    case IDC_PLAY:
        return m_btnPlay;
    case IDC_STOP:
        return m_btnStop;
    case IDC_POSITION:
        return m_sliderPosition;
    case IDC_VOLUME:
        return m_sliderVolume;
    case IDC_SPEAKER:
        return m_btnSpeaker;
    default:
        return nullptr;
    }
}

void CDlgRecHistory::AddRecordToTree(const RecordInfo& record)
{
    const QModelIndex row = m_model->AddRecord(record);
    m_tree->expand(row.parent());
    m_tree->expand(m_model->SummaryIndex());
}

void CDlgRecHistory::UpdateCounts()
{
    RecordCounts counts;
    // Counts are rebuilt from every record rather than adjusted, so they match the model after any
    // mark or removal.
    m_model->ForEachRecord([&counts](const HistoryRecord& record) {
        ++counts.nTotal;
        if (record.IsNew())
            ++counts.nNew;
    });
    *m_pCounts = counts;
    // Only the summary row's rectangle is repainted.
    m_tree->viewport()->update(m_tree->visualRect(m_model->SummaryIndex()));
}

LRESULT CDlgRecHistory::WindowProc(UINT message, WPARAM, LPARAM lParam)
{
    // lParam is read as a row's TreeItemData pointer for every message, but it is used only for
    // the three history messages, whose handlers check it against the model first.
    const auto* data = reinterpret_cast<const TreeItemData*>(lParam);
    switch (message) {
    case WM_HISTORY_DELETE:
        OnHistoryDelete(data);
        return 1;
    case WM_HISTORY_LOCATE:
        OnHistoryLocate(data);
        return 1;
    case WM_HISTORY_PLAY:
        OnHistoryPlay(data);
        return 1;
    default:
        return 0;
    }
}

// With the default 398 by 240: the tree is 188 high from y 22, the controls sit at y 213, Stop at
// x 33, the position slider from x 59 with width 227, the speaker at x 288 and the volume slider
// from x 312 with width 84.
void CDlgRecHistory::LayoutControls()
{
    const int w = width();
    const int h = height();
    m_btnClose->move(w - 1 - m_btnClose->width(), 1);
    m_tree->setGeometry(0, kHeaderHeight, w, h - 52);
    const int top = h - 27;
    m_btnPlay->move(6, top);
    m_btnStop->setGeometry(m_btnPlay->geometry().right() + 1 + 3, top, m_btnPlay->width(),
                           m_btnPlay->height());
    m_btnSpeaker->setGeometry(w - 110, top, m_btnPlay->width(), m_btnPlay->height());
    const int speakerRight = m_btnSpeaker->geometry().right() + 1;
    m_sliderVolume->setGeometry(speakerRight, top, w - 2 - speakerRight, m_sliderVolume->height());
    const int positionLeft = m_btnStop->geometry().right() + 1 + 2;
    m_sliderPosition->setGeometry(positionLeft, top, m_btnSpeaker->x() - 2 - positionLeft,
                                  m_sliderVolume->height());
}

void CDlgRecHistory::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LayoutControls();
    update();
}

void CDlgRecHistory::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    if (!m_header.isNull()) {
        // The header is drawn in three parts: its first 22 pixels as the left corner, the next
        // 22-pixel slice stretched over the middle, and its last 22 pixels as the right corner, so
        // any width keeps both ends unscaled.
        painter.drawPixmap(QRect(0, 0, 22, 22), m_header, QRect(0, 0, 22, 22));
        painter.drawPixmap(QRect(22, 0, w - 44, 22), m_header, QRect(22, 0, 22, 22));
        painter.drawPixmap(QRect(w - 22, 0, 22, 22), m_header,
                           QRect(m_header.width() - 22, 0, 22, 22));
    }
    painter.fillRect(QRect(0, h - kBottomStrip, w, kBottomStrip), m_buttonFace);
    // The caption takes the dialog font's pixel size and weight in the resource font family, and
    // stops 60 pixels short of the right edge, clear of the close button.
    QFont caption(Resources::kFontFamily);
    caption.setPixelSize(QFontInfo(font()).pixelSize());
    caption.setWeight(font().weight());
    painter.setFont(caption);
    painter.setPen(QColor(60, 60, 60));
    painter.drawText(QRect(QPoint(3, 3), QPoint(w - 60, 20)),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QStringLiteral("History"));
}

// The window has no title bar: it is dragged by its own surface.
void CDlgRecHistory::mousePressEvent(QMouseEvent* event)
{
    // Keeps the press point's offset from the window corner, so moving keeps that point under the
    // cursor.
    if (event->button() == Qt::LeftButton)
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QDialog::mousePressEvent(event);
}

void CDlgRecHistory::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - m_dragOffset);
    QDialog::mouseMoveEvent(event);
}

void CDlgRecHistory::ShowPlayPicture(int bitmapId)
{
    m_btnPlay->SetStateImages(bitmapId, 0, 0, Qt::white);
    // The pause picture is shown while playing, so the tooltip names what a click will do.
    m_btnPlay->SetTooltip(bitmapId == kPausePicture ? QStringLiteral("Pause")
                                                    : QStringLiteral("Play"));
    m_btnPlay->update();
}

void CDlgRecHistory::OnPlay()
{
    // Playing pauses, paused resumes, and any other state starts the current record from the
    // beginning.
    switch (m_nPlayState) {
    case kPlaying:
        ShowPlayPicture(kPlayPicture);
        m_player.Pause();
        m_nPlayState = kPaused;
        m_playTimer->stop();
        m_btnStop->setEnabled(true);
        break;
    case kPaused:
        ShowPlayPicture(kPausePicture);
        m_player.Play();
        m_nPlayState = kPlaying;
        m_playTimer->start();
        m_btnStop->setEnabled(true);
        break;
    default:
        StartSelectedRecord();
        break;
    }
}

void CDlgRecHistory::StartSelectedRecord()
{
    QString path;
    // m_pCurItem changes only when a record row is current; otherwise the path stays empty and the
    // message shows an empty name.
    TreeItemData* selected = CHistoryModel::DataOf(m_tree->currentIndex());
    if (selected && selected->nKind == TreeItemData::kRecord) {
        path = static_cast<const HistoryRecord*>(selected->pData)->File();
        m_pCurItem = selected;
    }
    if (path.isEmpty()) {
        MessageBox(this, QStringLiteral("'%1' File not found!").arg(path), kCaption);
        return;
    }
    // The previous file is stopped and closed before the new one is set; OnPlayerOpened starts
    // play once the open is reported.
    m_player.Stop();
    m_player.Close();
    m_player.SetFile(path);
    m_player.Open();
}

// Playing starts once the file has been opened off this thread; until then the window stays
// as it was, and a newer start replaces this one.
void CDlgRecHistory::OnPlayerOpened(bool playable)
{
    // Nothing in the play state has changed yet, so an unplayable file leaves the controls as they
    // were.
    if (!playable) {
        MessageBox(this, QStringLiteral("'%1' File not found!").arg(m_player.File()), kCaption);
        return;
    }
    ShowPlayPicture(kPausePicture);
    m_player.SetVolume(m_sliderVolume->value() * 100);
    m_player.Seek(0);
    // The slider runs in the player's own length units, the same ones the timer reads with
    // GetPosition.
    m_sliderPosition->setRange(0, static_cast<int>(m_player.GetLength()));
    m_sliderPosition->setValue(0);
    m_playTimer->start();
    m_nPlayState = kPlaying;
    m_player.Play();
    m_btnStop->setEnabled(true);
}

void CDlgRecHistory::OnStop()
{
    // In other states the player is left alone, but the controls are reset anyway, and Play is
    // enabled only while a record row is current.
    if (m_nPlayState == kPlaying || m_nPlayState == kPaused) {
        m_playTimer->stop();
        m_nPlayState = kStopped;
        m_player.Stop();
        m_player.Seek(0);
    }
    m_sliderPosition->setValue(0);
    m_btnStop->setEnabled(false);
    ShowPlayPicture(kPlayPicture);
    m_btnPlay->setEnabled(IsRecordSelected());
}

void CDlgRecHistory::OnSeek()
{
    m_player.Seek(m_sliderPosition->sliderPosition()); // a playing player plays on from there
}

void CDlgRecHistory::OnTimer()
{
    const std::int64_t position = m_player.GetPosition();
    // While the handle is held, the timer does not move it, so a drag is not pulled back.
    if (!m_sliderPosition->isSliderDown())
        m_sliderPosition->setValue(static_cast<int>(position));
    // The end is taken to be the moment the position equals the length exactly.
    if (position == m_player.GetLength())
        OnPlaybackEnded();
}

void CDlgRecHistory::OnPlaybackEnded()
{
    // The stopped state and the rewind come first, so the record is marked heard only after its
    // whole file has played.
    m_nPlayState = kStopped;
    m_player.Seek(0);
    m_sliderPosition->setValue(0);
    ShowPlayPicture(kPlayPicture);
    m_btnStop->setEnabled(false);
    m_playTimer->stop();
    // m_pCurItem is null after a deletion, and then nothing is marked, but the counts are still
    // rebuilt.
    if (m_pCurItem) {
        auto* record = static_cast<HistoryRecord*>(m_pCurItem->pData);
        m_pStore->MarkRecordRead(record->Name(), record->Time(), record->File());
        record->MarkHeard();
        // Its "new" dot goes with the badge's count, not at the next paint of the row; the
        // whole line, as the picture stands left of the item's own rectangle.
        const QRect item = m_tree->visualRect(m_model->FindRecord(m_pCurItem));
        m_tree->viewport()->update(
            QRect(0, item.top(), m_tree->viewport()->width(), item.height()));
    }
    UpdateCounts();
}

bool CDlgRecHistory::IsRecordSelected() const
{
    const TreeItemData* selected = CHistoryModel::DataOf(m_tree->currentIndex());
    return selected && selected->nKind == TreeItemData::kRecord;
}

void CDlgRecHistory::OnSelChanged(const QModelIndex& selected)
{
    const TreeItemData* data = CHistoryModel::DataOf(selected);
    if (!data)
        return;
    // While playing or paused, the play button keeps its state, being the pause and resume control
    // then; summary and group rows disable it, and other kinds leave it as it is.
    if (data->nKind == TreeItemData::kRecord) {
        if (m_nPlayState != kPlaying && m_nPlayState != kPaused)
            m_btnPlay->setEnabled(true);
    } else if (data->nKind == TreeItemData::kSummary || data->nKind == TreeItemData::kGroup) {
        m_btnPlay->setEnabled(false);
    }
}

bool CDlgRecHistory::AskDelete()
{
    // A double click on the icon posts two deletes; the second arrives while the first asks.
    if (m_bAsking)
        return false;
    // The flag resets on every return from this function.
    const QScopedValueRollback asking(m_bAsking, true);
    QMessageBox question(QMessageBox::Question, kCaption,
                         QStringLiteral("Are you sure you want to delete the selected item?"),
                         QMessageBox::Yes | QMessageBox::No, this);
    return ExecGivingFocusBack(question) == QMessageBox::Yes;
}

void CDlgRecHistory::OnHistoryDelete(const TreeItemData* data)
{
    // A click posts the row's data; the row may be gone by the time the message arrives, or
    // while the question is open (its event loop keeps handling messages), or on its way to
    // the trash already.
    if (!data || !m_model->FindRecord(data).isValid() || m_trashing.contains(data))
        return;
    // Checked again after the question, since its event loop may have handled another delete for
    // this row meanwhile.
    if (!AskDelete() || !m_model->FindRecord(data).isValid() || m_trashing.contains(data))
        return;
    const auto* record = static_cast<const HistoryRecord*>(data->pData);
    // A record the store does not hold is left completely alone: file, row and record.
    if (!IsStored(*record))
        return;
    // The file goes first: a record whose file could not go would point at nothing.
    const QString file = record->File();
    // The mark drops repeated deletes for this row until OnMovedToTrash clears it.
    m_trashing.insert(data);
    // The callback holds the data pointer only as a key, and looks it up in the model again before
    // using it.
    Trash::MoveInTheBackground(file, this,
                               [this, data, file](Trash::Result result, const QString& reason) {
                                   OnMovedToTrash(data, file, result, reason);
                               });
}

// A file already gone counts as moved. One that stays keeps its row and record.
void CDlgRecHistory::OnMovedToTrash(const TreeItemData* data, const QString& file,
                                    Trash::Result result, const QString& reason)
{
    m_trashing.remove(data);
    // On failure only the mark is cleared, so the user can ask again.
    if (result == Trash::Result::Failed) {
        MessageBox(this,
                   QStringLiteral("'%1' could not be moved to the trash: %2\nThe recording is "
                                  "kept.")
                       .arg(file, reason),
                   kCaption, MessageBoxIcon::Error);
        return;
    }
    // The row may have gone while the file was moved.
    if (!m_model->FindRecord(data).isValid() ||
        !RemoveFromStore(*static_cast<const HistoryRecord*>(data->pData)))
        return;
    m_model->RemoveRecord(data);
    // Cleared whichever record was deleted, so a playback end after this marks nothing.
    m_pCurItem = nullptr;
    UpdateCounts();
}

bool CDlgRecHistory::IsStored(const HistoryRecord& record)
{
    // Asks by name, time and file, the same key that marking and deleting use.
    return m_pStore->MightHoldRecord(record.Name(), record.Time(), record.File());
}

// A record that is not in the store is left alone. One whose removal could not be written yet
// is gone for the user: the store keeps the removal and writes it as soon as it can.
bool CDlgRecHistory::RemoveFromStore(const HistoryRecord& record)
{
    // Any result other than Refused counts as removed, including a removal the store keeps to
    // write later.
    return m_pStore->DeleteRecord(record.Name(), record.Time(), record.File()).Get() !=
           CRecordStore::ChangeResult::Refused;
}

// The record becomes the selected one and goes through the play button's path; the record
// already loaded pauses or resumes, any other one replaces it.
void CDlgRecHistory::OnHistoryPlay(const TreeItemData* data)
{
    const QModelIndex row = data ? m_model->FindRecord(data) : QModelIndex();
    if (!row.isValid())
        return;
    m_tree->setCurrentIndex(row);
    // A different record while one is loaded is stopped first, so that OnPlay takes its start
    // path; the same record falls through to pause or resume.
    if ((m_nPlayState == kPlaying || m_nPlayState == kPaused) && m_pCurItem != data)
        OnStop();
    OnPlay();
}

void CDlgRecHistory::OnHistoryLocate(const TreeItemData* data)
{
    // The data is checked against the model, since the row may be gone when the message arrives.
    if (!data || !m_model->FindRecord(data).isValid())
        return;
    ShowInFileManager(static_cast<const HistoryRecord*>(data->pData)->File(), this);
}

} // namespace ovento
