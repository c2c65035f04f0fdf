#include "CRecordingController.h"

#include "app/CActiveRecording.h"
#include "app/ICallSource.h"
#include "app/RecordingPath.h"
#include "audio/CAudioServer.h"
#include "audio/COutputFile.h"
#include "audio/CWriterStage.h"
#include "history/CRecordingJournal.h"
#include "settings/CGeneralProfile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <utility>

namespace ovento {
namespace {

int SampleRateOf(int index)
{
    static const int kRates[] = {16000, 32000, 44100, 48000};
    return (index >= 0 && index < 4) ? kRates[index] : 0;
}

int BitRateOf(int index)
{
    static const int kRates[] = {32, 64, 96, 128, 192, 256};
    return (index >= 0 && index < 6) ? kRates[index] : 0;
}

int ChannelModeOf(int index)
{
    return (index == 1 || index == 2) ? index : 0;
}

} // namespace

CRecordingController::CRecordingController(CAudioServer& audio, CActiveRecording& active,
                                           CGeneralProfile& settings, CRecordingJournal& journal,
                                           QObject* parent)
    : QObject(parent), m_audio(audio), m_active(active), m_settings(settings), m_journal(journal)
{}

CRecordingController::~CRecordingController() = default;

void CRecordingController::AddSource(ICallSource& source)
{
    m_sources.push_back(&source);
    source.Subscribe(*this);
}

bool CRecordingController::IsRecordingInProgress() const
{
    const int state = m_audio.m_state;
    return state == REC_STATE_RECORDING || state == REC_STATE_PAUSED || state == REC_STATE_RESUMED;
}

void CRecordingController::OnRecord()
{
    if (IsRecordingInProgress())
        StopRecording();
    else
        StartRecording();
}

void CRecordingController::StopForExit()
{
    m_bExiting = true;
    if (IsRecordingInProgress())
        StopRecording();
}

// The first source, in order of precedence, with a call to record.
ICallSource* CRecordingController::PickCallToRecord(CallIdentity& call, QString& name,
                                                    int& type) const
{
    for (ICallSource* source : m_sources)
        if (source->PickCallToRecord(call, name, type))
            return source;
    return nullptr;
}

bool CRecordingController::HasCallToRecord() const
{
    CallIdentity call;
    QString name;
    int type = 0;
    return !m_bExiting && PickCallToRecord(call, name, type);
}

bool CRecordingController::IsOutranked(const ICallSource& source) const
{
    for (const ICallSource* before : m_sources) {
        if (before == &source)
            return false;
        if (before->IsAnyCallActive())
            return true;
    }
    return false;
}

bool CRecordingController::StopRecordingOutrankedBy(const ICallSource& source)
{
    if (!IsRecordingInProgress() || !m_recorded.source || m_recorded.source == &source ||
        !IsOutranked(*m_recorded.source))
        return false;
    StopRecording();
    return true;
}

void CRecordingController::StartRecording()
{
    // A call that comes in while the program ends is not recorded: nothing would finish it.
    if (m_bExiting)
        return;
    CallIdentity call;
    QString name;
    int type = 0;
    ICallSource* source = PickCallToRecord(call, name, type);
    if (!source)
        return;

    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    const QString path = UnusedRecordingPath(
        RecordingPath(m_settings.RecordingSFolder(), name, stamp), UnfinishedRecordingFiles());
    m_recorded = {source, call, name, name, stamp};

    emit RecordLookChanged(true);
    emit PauseLookChanged(false);
    m_active.AddCallId(call.id);
    m_active.Begin(name, type, path);
    m_audio.StartRecording(path, SampleRateOf(m_settings.RecordingASample()),
                           BitRateOf(m_settings.RecordingABitrate()),
                           ChannelModeOf(m_settings.RecordingAMode()));
    m_audio.ChangeState(REC_STATE_RECORDING);
    m_strJournalledName.clear();
    JournalActiveRecording();
    source->StartStreams(call, m_settings.RecordingRecSide());
    ShowWhatCanBeDone();
}

QStringList CRecordingController::UnfinishedRecordingFiles() const
{
    QStringList files;
    if (IsRecordingInProgress())
        files.append(m_active.Entry().strFile);
    for (const FinishingEntry& finishing : m_finishing)
        files.append(finishing.info.strFile);
    return files;
}

void CRecordingController::JournalActiveRecording()
{
    RecordInfo entry = m_active.Entry();
    NameAfterRecordedCalls(entry);
    // A call back from hold, or one redirected twice, changes nothing worth a write.
    if (entry.strName == m_strJournalledName && entry.nType == m_nJournalledType)
        return;
    m_strJournalledName = entry.strName;
    m_nJournalledType = entry.nType;
    m_journal.Put(entry);
}

// An entry is named after every call the recording took in, as their source names them.
void CRecordingController::NameAfterRecordedCalls(RecordInfo& entry) const
{
    const QString callIds = m_active.GetCallIds();
    if (!callIds.isEmpty() && m_recorded.source)
        entry.strName = m_recorded.source->NameOfCalls(callIds);
}

// The entry is made now, from the call as it was; it is written when the audio server reports
// the file complete (OnRecordFinished), so the window never waits for the disk.
void CRecordingController::StopRecording()
{
    RecordInfo info;
    m_active.Finish(info);
    NameAfterRecordedCalls(info);
    m_active.ClearCalls();
    m_finishing.push_back({info, NamedFile(info)});
    ICallSource* source = std::exchange(m_recorded, {}).source;
    if (source)
        source->StopStreams();
    m_audio.StopRecording();
    emit RecordLookChanged(false);
    emit PauseLookChanged(false);
    emit MetersCleared();
    ShowWhatCanBeDone();
}

QString CRecordingController::NamedFile(const RecordInfo& entry) const
{
    if (m_recorded.name == m_recorded.fileName)
        return entry.strFile;
    return RecordingPath(QFileInfo(entry.strFile).path(), m_recorded.name, m_recorded.stamp) +
           QStringLiteral(".mp3");
}

void CRecordingController::OnPause()
{
    switch (m_audio.m_state) {
    case REC_STATE_RECORDING:
    case REC_STATE_RESUMED:
        m_audio.ChangeState(REC_STATE_PAUSED);
        m_active.Pause();
        emit MetersCleared();
        emit PauseLookChanged(true);
        break;
    case REC_STATE_PAUSED:
        m_audio.ChangeState(REC_STATE_RESUMED);
        m_active.Resume();
        emit PauseLookChanged(false);
        break;
    default:
        return;
    }
    ShowWhatCanBeDone();
}

LRESULT CRecordingController::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_AUDIO_LEVEL_MINE:
    case WM_AUDIO_LEVEL_REMOTE: {
        const bool mySide = message == WM_AUDIO_LEVEL_MINE;
        emit LevelChanged(mySide, IsSideShown(mySide) ? int(wParam) : 0);
        break;
    }
    case WM_RECORD_FINISHED:
        OnRecordFinished(wParam, lParam);
        return 1;
    case WM_RECORD_WRITE_FAILED:
        emit RecordingWriteFailed(qulonglong(wParam));
        break;
    default:
        break;
    }
    return 0;
}

// The writer finishes the files in the order the recordings stopped.
void CRecordingController::OnRecordFinished(WPARAM heldMilliseconds, LPARAM finishedAs)
{
    if (m_finishing.empty())
        return;
    FinishingEntry finished = m_finishing.front();
    m_finishing.pop_front();
    const LPARAM outcome = CWriterStage::OutcomeOf(finishedAs);
    // A file that could not be created has already been reported, and one without sound is
    // gone; an entry for either would only point at nothing.
    if (outcome == CWriterStage::kFileNotMade || outcome == CWriterStage::kFileEmpty) {
        m_journal.Remove(finished.info.strFile);
        emit RecordingFinished(finished.info, false);
        return;
    }
    // A file cut short by a failed write holds less than the call lasted.
    if (outcome == CWriterStage::kFileCutShort)
        finished.info.nDuration =
            std::min(finished.info.nDuration, std::int32_t(heldMilliseconds / 1000));
    TakeFinishedFileName(finished.info, finishedAs);
    GiveFileItsName(finished);
    emit RecordingFinished(finished.info, true);
}

// The writer gave the file a copy's name when the asked-for one was taken on disk.
void CRecordingController::TakeFinishedFileName(RecordInfo& info, LPARAM finishedAs)
{
    const QString made = FinishedRecordingFile(info.strFile, finishedAs);
    if (made == info.strFile)
        return;
    m_journal.Remove(info.strFile);
    info.strFile = made;
    m_journal.Put(info);
}

// A call that went into conversation before its partner was known started a file named after
// the call; it takes the partner's name now, before its entry is written, or that name's first
// free copy (" (2)", ...) when another recording holds it. The journal names the new file before
// the rename, so a kill in between loses neither; the rename never replaces a file.
void CRecordingController::GiveFileItsName(FinishingEntry& finished)
{
    RecordInfo& info = finished.info;
    if (finished.namedFile == info.strFile || !QFileInfo(info.strFile).isFile())
        return;
    RecordInfo renamed = info;
    for (int copy = 1; copy <= COutputFile::kMostCopies; ++copy) {
        renamed.strFile = COutputFile::CopyName(finished.namedFile, copy);
        if (QFileInfo::exists(renamed.strFile))
            continue;
        m_journal.Put(renamed);
        if (QFile::rename(info.strFile, renamed.strFile)) {
            m_journal.Remove(info.strFile);
            info = renamed;
            return;
        }
        m_journal.Remove(renamed.strFile);
        // Only a name taken in the meantime is worth another try.
        if (!QFileInfo::exists(renamed.strFile))
            return;
    }
}

bool CRecordingController::IsRecordedCall(const ICallSource& source, const CallIdentity& call) const
{
    return IsRecordingInProgress() && m_recorded.source == &source &&
           m_active.GetCallIds().split(QLatin1Char(',')).contains(call.id, Qt::CaseInsensitive);
}

void CRecordingController::OnCallInConversation(ICallSource& source, const CallIdentity& call)
{
    // A recording of a call that this source takes precedence over finishes first.
    if (StopRecordingOutrankedBy(source)) {
        QMetaObject::invokeMethod(
            this, [this, &source, call] { OnCallInConversation(source, call); },
            Qt::QueuedConnection);
        return;
    }
    if (source.IsAnyCallActive() && !IsOutranked(source)) {
        if (!IsRecordingInProgress()) {
            if (m_settings.m_bNotifyCov)
                emit BringToFrontRequested();
            if (m_settings.m_bRecType)
                StartRecording();
        }
        if (IsRecordingInProgress() && m_recorded.source == &source && !call.id.isEmpty()) {
            source.StartStreams(call, m_settings.RecordingRecSide());
            m_active.AddCallId(call.id);
            JournalActiveRecording();
        }
    }
    ShowWhatCanBeDone();
}

void CRecordingController::OnCallNamed(ICallSource& source, const CallIdentity& call)
{
    if (!IsRecordingInProgress() || m_recorded.source != &source || !(m_recorded.call == call))
        return;
    QString name;
    int type = 0;
    if (!source.DescribeCall(call, name, type))
        return;
    m_recorded.name = name;
    m_active.Describe(name, type);
    JournalActiveRecording();
}

// A recording ends only with the end of a call it recorded, once its source has no call left.
void CRecordingController::OnCallEnded(ICallSource& source, const CallIdentity& call)
{
    if (IsRecordedCall(source, call) && !source.IsAnyCallActive()) {
        // The recording ends where the call did, not where that was told.
        const auto late = std::chrono::round<std::chrono::seconds>(source.LastEndToldLateBy());
        m_active.EndedEarlier(std::int32_t(late.count()));
        if (m_settings.m_bNotifyFinish)
            emit BringToFrontRequested();
        StopRecording();
    }
    if (!source.IsAnyCallActive()) {
        source.Forget();
        // Once this end has been handled: a call another source holds may be recorded now.
        if (!IsRecordingInProgress())
            QMetaObject::invokeMethod(this, &CRecordingController::OfferWaitingCall,
                                      Qt::QueuedConnection);
    }
    ShowWhatCanBeDone();
}

void CRecordingController::OfferWaitingCall()
{
    if (IsRecordingInProgress())
        return;
    CallIdentity call;
    QString name;
    int type = 0;
    if (ICallSource* source = PickCallToRecord(call, name, type))
        OnCallInConversation(*source, call);
}

void CRecordingController::OnSourceReady(ICallSource&)
{
    ShowWhatCanBeDone();
}

// A recording in progress stays until the user stops it.
void CRecordingController::OnSourceGone(ICallSource&)
{
    if (!IsRecordingInProgress())
        emit MetersCleared();
    ShowWhatCanBeDone();
}

// A meter shows sound only while that side is being recorded and not paused.
bool CRecordingController::IsSideShown(bool mySide) const
{
    const int state = m_audio.m_state;
    if (state != REC_STATE_RECORDING && state != REC_STATE_RESUMED)
        return false;
    switch (m_settings.RecordingRecSide()) {
    case 0:
        return true;
    case 1:
        return mySide;
    default:
        return !mySide;
    }
}

CRecordingController::Status CRecordingController::CurrentStatus() const
{
    switch (m_audio.m_state) {
    case REC_STATE_RECORDING:
    case REC_STATE_RESUMED:
        return RecordingInProgress;
    case REC_STATE_PAUSED:
        return RecordingPaused;
    default:
        break;
    }
    if (!m_sources.empty() && m_sources.front()->IsAvailable())
        return ReadyForRecording;
    const bool otherAvailable = std::any_of(m_sources.begin(), m_sources.end(),
                                            [](const ICallSource* s) { return s->IsAvailable(); });
    return otherAvailable ? ReadyForCallsInOtherPrograms : WaitingForSkype;
}

void CRecordingController::ShowWhatCanBeDone()
{
    const Status status = CurrentStatus();
    // Unchanged, the line keeps what the window may have put there meanwhile (a failed write).
    if (status != m_status) {
        m_status = status;
        emit StatusChanged(status);
    }
    emit RecordEnabledChanged(IsRecordingInProgress() || HasCallToRecord());
}

} // namespace ovento
