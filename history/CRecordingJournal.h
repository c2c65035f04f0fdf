#pragma once

#include "history/RecordInfo.h"
#include "platform/CBackgroundFileWriter.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <vector>

namespace ovento {

class CRecordStore;

// The history entries of recordings that are not yet in the history: the one in progress, and
// any whose entry could not be written yet. They are kept in a small file beside record.xml,
// replaced in one step at each change, so a recorder that is killed, crashes or loses power
// mid-call still enters its recording at the next start (EnterInto). Entries are known by
// their recorded file. The file is read once, when the journal is made; each change is written
// on a thread of its own, so the caller never waits for the disk.
class CRecordingJournal
{
public:
    explicit CRecordingJournal(QString strPath);

    // Adds the entry, or replaces the one of the same file; the file follows.
    void Put(const RecordInfo& info);
    // Drops the entry of that file; the file goes once the journal is empty.
    void Remove(const QString& strFile);
    // The entries the journal holds.
    const std::vector<RecordInfo>& Read() const { return m_entries; }
    // Waits until the file holds every change made so far, or limit passes.
    bool WaitUntilWritten(std::chrono::milliseconds limit);

    // Enters every entry whose file exists, holds sound and is not in the history yet, with
    // the duration the file holds, then forgets every entry the history now has, or never
    // will (its file is gone or holds no sound; an empty file is removed). Entries whose entry
    // is still pending in the store stay for another try.
    void EnterInto(CRecordStore& store, const QStringList& unfinishedFiles = {});

    // Milliseconds of sound the MP3 file holds; 0 when it holds none.
    static std::int64_t SoundMsOf(const QString& strFile);

private:
    static std::vector<RecordInfo> ReadFile(const QString& strPath);
    void Write();

    std::vector<RecordInfo> m_entries;
    CBackgroundFileWriter m_file;
};

} // namespace ovento
