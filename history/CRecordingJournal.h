#pragma once

#include "history/RecordInfo.h"

#include <QString>
#include <vector>

namespace ovento {

class CRecordStore;

// The history entries of recordings that are not yet in the history: the one in progress, and
// any whose entry could not be written yet. They are kept in a small file beside record.xml,
// replaced in one step at each change, so a recorder that is killed, crashes or loses power
// mid-call still enters its recording at the next start (EnterInto). Entries are known by
// their recorded file.
class CRecordingJournal
{
public:
    explicit CRecordingJournal(QString strPath);

    // Adds the entry, or replaces the one of the same file, and writes the journal.
    bool Put(const RecordInfo& info);
    // Drops the entry of that file, and the journal file once it is empty.
    bool Remove(const QString& strFile);
    // The entries the file holds; none when it is missing or cannot be read.
    std::vector<RecordInfo> Read() const;

    // Enters every entry whose file exists and is not in the history yet, with the duration
    // the file holds, then forgets every entry the history now has, or never will (its file
    // is gone). Entries whose entry is still pending in the store stay for another try.
    void EnterInto(CRecordStore& store, const QString& strInProgress = QString());

    // Seconds of sound the MP3 file holds; 0 when it holds none.
    static std::int32_t DurationOf(const QString& strFile);

private:
    bool Write(const std::vector<RecordInfo>& entries) const;

    QString m_strPath;
};

} // namespace ovento
