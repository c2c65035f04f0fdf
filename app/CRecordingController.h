#pragma once

#include "app/CallIdentity.h"
#include "app/ICallEvents.h"
#include "history/RecordInfo.h"
#include "platform/Window.h"

#include <QObject>
#include <QStringList>
#include <deque>
#include <vector>

namespace ovento {

class CActiveRecording;
class CAudioServer;
class CGeneralProfile;
class CRecordingJournal;
class ICallSource;

// Decides when a call is recorded: it hears of the calls of its sources, keeps the precedence
// between them, starts, pauses and stops the recording in the audio server and prepares its
// history entry. It is the window the audio server posts to, and tells the main window what
// to show through its signals. Main thread only.
class CRecordingController : public QObject, public Window, private ICallEvents
{
    Q_OBJECT
public:
    // The status line's texts, by the index the window shows them with.
    enum Status
    {
        WaitingForSkype = 0,
        ReadyForRecording = 1,
        RecordingInProgress = 2,
        RecordingPaused = 3,
        ReadyForCallsInOtherPrograms = 4,
    };

    CRecordingController(CAudioServer& audio, CActiveRecording& active, CGeneralProfile& settings,
                         CRecordingJournal& journal, QObject* parent = nullptr);
    ~CRecordingController() override;

    // Sources are added in order of precedence: a call of an earlier source in conversation
    // takes the recording from a call of a later one, and a later one's call waits meanwhile.
    // The first source is Skype, whose presence the status line reports.
    void AddSource(ICallSource& source);

    // Record (Start or Stop) and Pause (Pause or Resume), as their buttons press them.
    void OnRecord();
    void OnPause();
    // The program ends: a recording in progress stops, and no call is recorded any more.
    void StopForExit();

    bool IsRecordingInProgress() const;
    // Recordings stopped whose files the writer is still finishing.
    bool IsFinishingRecordings() const { return !m_finishing.empty(); }
    // The file of the recording in progress, and of those stopped whose entries are not made
    // yet. The journal keeps them until their own entries are written.
    QStringList UnfinishedRecordingFiles() const;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

signals:
    void StatusChanged(int status);
    // The Stop look (with Pause enabled) while recording, the Start look otherwise.
    void RecordLookChanged(bool stop);
    void PauseLookChanged(bool resume);
    // Record is enabled only while pressing it records something, or stops a recording.
    void RecordEnabledChanged(bool enabled);
    // A side's level, 0 while that side is not being recorded.
    void LevelChanged(bool mySide, int level);
    void MetersCleared();
    void BringToFrontRequested();
    void RecordingWriteFailed(qulonglong systemError);
    // A stopped recording's file is complete; fileMade false when it could not be created,
    // which was told already. The entry is to be written now.
    void RecordingFinished(const RecordInfo& entry, bool fileMade);

private:
    // The call being recorded.
    struct RecordedCall
    {
        ICallSource* source = nullptr;
        CallIdentity call;
        QString name;
        // The name the file was made with, and its start as the file name carries it.
        QString fileName;
        QString stamp;
    };
    // A stopped recording, with the file name its call's name calls for.
    struct FinishingEntry
    {
        RecordInfo info;
        QString namedFile;
    };

    void OnCallInConversation(ICallSource& source, const CallIdentity& call) override;
    void OnCallNamed(ICallSource& source, const CallIdentity& call) override;
    void OnCallEnded(ICallSource& source, const CallIdentity& call) override;
    void OnSourceReady(ICallSource& source) override;
    void OnSourceGone(ICallSource& source) override;

    ICallSource* PickCallToRecord(CallIdentity& call, QString& name, int& type) const;
    bool HasCallToRecord() const;
    // A call of a source before this one is active: this source's calls wait.
    bool IsOutranked(const ICallSource& source) const;
    // A call of the source entered conversation while a call it takes precedence over is
    // recorded: that recording is stopped, and true tells the caller to come back once the
    // stop has been handled.
    bool StopRecordingOutrankedBy(const ICallSource& source);
    // A call that waited while a call it gives precedence to went on is taken up as though
    // it had just entered conversation.
    void OfferWaitingCall();
    void StartRecording();
    void StopRecording();
    bool IsRecordedCall(const ICallSource& source, const CallIdentity& call) const;
    void JournalActiveRecording();
    void NameAfterRecordedCalls(RecordInfo& entry) const;
    // The file named after the call as it is known now, where the name changed since the start.
    QString NamedFile(const RecordInfo& entry) const;
    void GiveFileItsName(FinishingEntry& finished);
    void OnRecordFinished(WPARAM heldMilliseconds, LPARAM finishedAs);
    void TakeFinishedFileName(RecordInfo& info, LPARAM finishedAs);
    bool IsSideShown(bool mySide) const;
    Status CurrentStatus() const;
    // The status line and Record as the recording and the sources now allow.
    void ShowWhatCanBeDone();

    CAudioServer& m_audio;
    CActiveRecording& m_active;
    CGeneralProfile& m_settings;
    CRecordingJournal& m_journal;
    std::vector<ICallSource*> m_sources;
    RecordedCall m_recorded;
    std::deque<FinishingEntry> m_finishing;
    bool m_bExiting = false;
    Status m_status = WaitingForSkype;
    // The name and type last journalled for the recording in progress.
    QString m_strJournalledName;
    int m_nJournalledType = 0;
};

} // namespace ovento
