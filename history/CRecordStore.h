#pragma once

#include "history/CXml.h"
#include "history/RecordInfo.h"

#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace ovento {

// The list of finished recordings in record.xml, and the only code that reads or writes it.
// Records are identified by (name, time, file): name and time compared without regard to case,
// the file exactly, so two recordings of one partner that start in the same second are two
// records. Every change
// rewrites the whole file from the in-memory document, in one atomic step.
//
// The file is the truth; the parsed document is only held while it is needed, since a long
// history costs several times its file in memory. Open and the reads hold it for their caller
// until ReleaseDocument. Without that hold, every other operation loads the file when no
// document is held and lets the document go when it is done.
//
// Only Open sets a damaged file aside (record.xml.unreadable-*) and starts an empty history:
// at start-up nothing has been shown from it yet. Later, a file that exists but cannot be
// loaded (a writer half-way through, a moment without permission or file descriptors, a
// folder in its place) is left alone: the change fails and stays pending, as does one whose
// write fails. Pending changes are applied, in their order, to whatever the file holds as soon
// as it can be loaded and written again: with the next change, on a retry timer, or through
// WritePendingChanges (at exit).
//
// File shape: declaration, root "tabra", one "list", one element per record (oldest first)
// named "rec" + the UTC time it was added as yyyyMMddHHmmss; a second record added within the
// same second gets "_1", a third "_2", and so on. Each record holds "name", "time", "file",
// "type", "duration", "new" ("true"/"false") and "note" (CR LF stored as "alinedd").
class CRecordStore
{
public:
    // What became of a change. True only when it is in the file.
    class ChangeResult
    {
    public:
        enum Outcome
        {
            Saved,   // in the file
            Pending, // kept, and written as soon as the file can be read and written again
            Refused  // nothing to do: no such record, or a duplicate of one
        };

        ChangeResult(Outcome outcome) : m_outcome(outcome) {}
        explicit operator bool() const { return m_outcome == Saved; }
        Outcome Get() const { return m_outcome; }

    private:
        Outcome m_outcome;
    };

    // Seconds since 1970-01-01 UTC; the element names of new records come from it.
    using Clock = std::function<std::int64_t()>;

    // What the store has to tell the user, said once for each time it happens.
    enum class Event
    {
        // Open found the file damaged and kept it aside (SetAsidePath) for a new history.
        SetAside,
        // A change could not be written; it stays pending. Said when the first change of a
        // run of failures goes pending, not at every retry.
        ChangeNotSaved,
        // Every pending change is now in the file.
        PendingChangesSaved
    };
    // Called on the thread that made the change (or ran the timer), with no lock held.
    using Listener = std::function<void(Event)>;

    static constexpr std::chrono::milliseconds kRetryInterval{3000};

    explicit CRecordStore(Clock clock = CurrentUtcSeconds,
                          std::chrono::milliseconds retryInterval = kRetryInterval);
    ~CRecordStore();
    CRecordStore(const CRecordStore&) = delete;
    CRecordStore& operator=(const CRecordStore&) = delete;

    // The process-wide store, created on first use.
    static CRecordStore* GetInstance();
    // Deletes the process-wide store (at shutdown); a later GetInstance makes a new one.
    static void DestroyInstance();

    // Binds the store to its file and loads it, held until ReleaseDocument. With an empty path
    // no document is made, and every other operation fails.
    void Open(const QString& strPath);
    // Ends the hold of Open and the reads, once the caller has taken the records it needs.
    void ReleaseDocument();
    // Number of entries in the list; -1 when the document cannot be read.
    std::int32_t GetCount();
    // Fills info from the record at that index; false (fields read so far kept) on failure.
    bool ReadRecord(std::int32_t nIndex, RecordInfo& info);
    // The first record with that name and time (of any file), in file order. Once the document
    // is released the node may belong to one the store no longer holds: read it, change
    // nothing through it.
    bool SearchNode(const QString& strName, const QString& strTime, CXmlNode& node);
    // Appends the record and saves; refused when a record with its name, time and file exists.
    ChangeResult AddRecord(const RecordInfo& info);
    // Removes the record and saves; refused when there is none (the file is not touched).
    ChangeResult DeleteRecord(const QString& strName, const QString& strTime,
                              const QString& strFile);
    // Marks the record as played ("new" = false) and saves; refused when there is none.
    ChangeResult MarkRecordRead(const QString& strName, const QString& strTime,
                                const QString& strFile);

    // Writes the pending changes now; true when none is left.
    bool WritePendingChanges();
    bool HasPendingChanges() const;
    // Whether a pending change adds a record for that file.
    bool IsAddPending(const QString& strFile) const;
    // False only when the history is known to lack that record: true while the file cannot be
    // read, since a change made meanwhile is kept and applied once it reads again.
    bool MightHoldRecord(const QString& strName, const QString& strTime, const QString& strFile);
    // Whether the file holds a record of that recorded file. False when it cannot be read.
    bool HasRecordOfFile(const QString& strFile);
    void SetListener(Listener listener);
    QString GetPath() const;
    QString SetAsidePath() const;

    static std::int64_t CurrentUtcSeconds();

private:
    struct Change
    {
        enum Kind
        {
            Add,
            Delete,
            Mark
        } kind;
        RecordInfo info; // Delete and Mark use its name, time and file only
    };

    ChangeResult MakeChange(const Change& change);
    // Each runs under the lock.
    // Whether a document is there to work on; pending changes are applied to one loaded.
    bool LoadDocumentIfReleased();
    void ApplyPendingChanges();
    bool Apply(const Change& change);
    void ReleaseDocumentIfUnneeded(bool loadedHere);
    template <typename Work> bool WithDocument(Work work);
    CXmlNode GetList();
    // Without strFile a record of any file matches.
    bool FindRecord(const QString& strName, const QString& strTime, const QString* strFile,
                    CXmlNode& node);
    bool AppendRecord(const RecordInfo& info);
    bool RecordMarkedRead(CXmlNode& record);
    // Saves the document when it holds anything its file lacks; true when nothing is left
    // unwritten.
    bool SaveIfModified();
    void Tell(Event event);
    void OnRetryTimer();
    QString NewRecordElementName(const CXmlNode& list) const;
    static void WriteRecord(CXmlNode& record, const RecordInfo& info);

    mutable std::mutex m_lock;
    CXml m_xml;
    QString m_strPath;
    Clock m_clock;
    // The "list" element once found; it stays for the life of the document.
    CXmlNode m_list;
    // Set by Open and the reads, cleared by ReleaseDocument.
    bool m_bHeldForReading = false;
    // Changes not yet in the file, oldest first; the first m_nApplied of them are in the
    // document held now.
    std::vector<Change> m_pending;
    std::size_t m_nApplied = 0;
    // Where Open kept a damaged file.
    QString m_strSetAsidePath;
    Listener m_listener;
    QTimer m_retryTimer;

    static CRecordStore* s_pInstance;
};

} // namespace ovento
