#pragma once

#include "history/CXml.h"
#include "history/RecordInfo.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <mutex>

namespace ovento {

// The list of finished recordings in record.xml, and the only code that reads or writes it.
// Records are identified by (name, time), compared without regard to case. Every change
// rewrites the whole file from the in-memory document, in one atomic step. A change whose
// write fails is reported as failed (with CXml's diagnostic line) but stays in the document,
// so the next write that succeeds carries it to the file.
//
// The file is the truth; the parsed document is only held while it is needed, since a long
// history costs several times its file in memory. Open and the reads hold it for their caller
// until ReleaseDocument. Without that hold, every other operation loads the file when no
// document is held (a file that cannot be loaded is handled as at Open: kept aside, the
// history starts empty) and lets the document go when it is done. A document holding a change
// its file lacks (a failed save, a record repaired while it was read) stays until a save
// succeeds, unless it began empty because the file was gone or unreadable at that load.
//
// File shape: declaration, root "tabra", one "list", one element per record (oldest first)
// named "rec" + the UTC time it was added as yyyyMMddHHmmss; a second record added within the
// same second gets "_1", a third "_2", and so on. Each record holds "name", "time", "file",
// "type", "duration", "new" ("true"/"false") and "note" (CR LF stored as "alinedd").
class CRecordStore
{
public:
    // Seconds since 1970-01-01 UTC; the element names of new records come from it.
    using Clock = std::function<std::int64_t()>;

    explicit CRecordStore(Clock clock = CurrentUtcSeconds);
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
    // The first record with that name and time, in file order. Once the document is released
    // the node may belong to one the store no longer holds: read it, change nothing through it.
    bool SearchNode(const QString& strName, const QString& strTime, CXmlNode& node);
    // Appends the record and saves; false when a record with its name and time exists, or
    // when the file could not be written.
    bool AddRecord(const RecordInfo& info);
    // Removes the record and saves; false when there is none (the file is not touched) or
    // the file could not be written.
    bool DeleteRecord(const QString& strName, const QString& strTime);
    // Marks the record as played ("new" = false) and saves; false when there is none or the
    // file could not be written.
    bool MarkRecordRead(const QString& strName, const QString& strTime);

    static std::int64_t CurrentUtcSeconds();

private:
    // Each runs under the lock.
    // Whether the file's history was loaded (false when it was missing or unreadable).
    bool LoadDocument();
    void LoadDocumentIfReleased();
    void ReleaseDocumentIfUnneeded();
    template <typename Work> bool WithDocument(Work work);
    CXmlNode GetList();
    bool FindRecord(const QString& strName, const QString& strTime, CXmlNode& node);
    bool AppendRecord(const RecordInfo& info);
    QString NewRecordElementName(const CXmlNode& list) const;
    static void WriteRecord(CXmlNode& record, const RecordInfo& info);

    std::mutex m_lock;
    CXml m_xml;
    QString m_strPath;
    Clock m_clock;
    // The "list" element once found; it stays for the life of the document.
    CXmlNode m_list;
    // Set by Open and the reads, cleared by ReleaseDocument.
    bool m_bHeldForReading = false;
    // The document was loaded after a release and began empty: the file was gone or could
    // not be read.
    bool m_bEmptyAtReload = false;

    static CRecordStore* s_pInstance;
};

} // namespace ovento
