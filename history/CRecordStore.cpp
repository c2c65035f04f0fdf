/*
 * Keeps record.xml and an in-memory CXml document of it in step, under one mutex. Reads load the
 * document on demand and hold it until ReleaseDocument. Other operations load it only for their
 * own duration, through LoadDocumentIfReleased and ReleaseDocumentIfUnneeded. Each Add, Delete or
 * Mark goes through MakeChange, which applies the change and saves; when it cannot save, it queues
 * the change in m_pending for the retry timer or a later load. Pending changes are replayed in
 * order onto every freshly loaded document, and m_nApplied marks how many of them the current
 * document already has. Listener events are raised only after the lock is dropped.
 */
#include "CRecordStore.h"

#include "history/CXmlException.h"
#include "platform/DebugOutput.h"

#include <QDateTime>
#include <algorithm>
#include <array>

namespace ovento {

namespace {

constexpr char kList[] = "list";
constexpr char kName[] = "name";
constexpr char kTime[] = "time";
constexpr char kFile[] = "file";
constexpr char kType[] = "type";
constexpr char kDuration[] = "duration";
constexpr char kNew[] = "new";
constexpr char kNote[] = "note";
// Stands for a CR LF pair inside a stored note.
const QString kLineBreak = QStringLiteral("\r\n");
const QString kLineBreakWord = QStringLiteral("alinedd");

// Guards s_pInstance only; the state of each store is under its own m_lock.
std::mutex s_instanceLock;

// What Delete and Mark need of a record: its identity.
RecordInfo KeyOf(const QString& strName, const QString& strTime, const QString& strFile)
{
    RecordInfo key;
    key.strName = strName;
    key.strTime = strTime;
    key.strFile = strFile;
    return key;
}

} // namespace

CRecordStore* CRecordStore::s_pInstance = nullptr;

CRecordStore::CRecordStore(Clock clock, std::chrono::milliseconds retryInterval)
    : m_clock(std::move(clock))
{
    // The timer runs only while changes are pending, since MakeChange starts and stops it, and
    // each timeout retries the write. The timer is also the connection's context, so the
    // connection ends with it.
    m_retryTimer.setInterval(retryInterval);
    QObject::connect(&m_retryTimer, &QTimer::timeout, &m_retryTimer, [this] { OnRetryTimer(); });
}

CRecordStore::~CRecordStore()
{
    // Only the process-wide store clears the pointer; a store made directly leaves it alone.
    const std::lock_guard guard(s_instanceLock);
    if (s_pInstance == this)
        s_pInstance = nullptr;
}

CRecordStore* CRecordStore::GetInstance()
{
    const std::lock_guard guard(s_instanceLock);
    if (!s_pInstance)
        s_pInstance = new CRecordStore();
    return s_pInstance;
}

void CRecordStore::DestroyInstance()
{
    CRecordStore* instance = nullptr;
    {
        const std::lock_guard guard(s_instanceLock);
        instance = s_pInstance;
    }
    // The pointer is read under the lock but deleted after it, because the destructor takes the
    // same non-recursive mutex.
    delete instance;
}

std::int64_t CRecordStore::CurrentUtcSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

void CRecordStore::Open(const QString& strPath)
{
    bool setAside = false;
    {
        const std::lock_guard guard(m_lock);
        m_strPath = strPath;
        // Open holds the document for the caller's reads until ReleaseDocument.
        m_bHeldForReading = true;
        // The list node and the applied count belong to the document being closed, so both start
        // over. Pending changes are kept and replayed onto the newly opened file.
        m_list = CXmlNode();
        m_xml.Close();
        m_nApplied = 0;
        if (!m_strPath.isEmpty()) {
            // Nothing was shown from this file yet: a damaged one is kept aside for a new start.
            if (!m_xml.Open(m_strPath, CXml::Unloadable::SetAside))
                OutputDebugString(QStringLiteral("rec xml file open failed\n"));
            m_strSetAsidePath = m_xml.SetAsidePath();
            setAside = !m_strSetAsidePath.isEmpty();
            ApplyPendingChanges();
        }
    }
    // Told after the lock is released, since Tell locks m_lock itself and the listener may call
    // back into the store.
    if (setAside)
        Tell(Event::SetAside);
}

void CRecordStore::ReleaseDocument()
{
    const std::lock_guard guard(m_lock);
    m_bHeldForReading = false;
    ReleaseDocumentIfUnneeded(false);
}

bool CRecordStore::LoadDocumentIfReleased()
{
    // An open document already carries the pending changes, so nothing is reloaded.
    if (m_xml.IsOpen())
        return true;
    if (m_strPath.isEmpty())
        return false;
    // A fresh document holds none of the pending changes and has its own list node, so both are
    // reset before loading; ApplyPendingChanges then replays all of the pending changes.
    m_list = CXmlNode();
    m_nApplied = 0;
    // The window shows this history: a file that cannot be read now is left as it is, since
    // it may read again in a moment.
    if (!m_xml.Open(m_strPath, CXml::Unloadable::LeaveAlone)) {
        OutputDebugString(QStringLiteral("rec xml file open failed\n"));
        return false;
    }
    ApplyPendingChanges();
    return true;
}

void CRecordStore::ApplyPendingChanges()
{
    // Starting at m_nApplied keeps a change already in the document from being applied twice. A
    // refused change still counts, so it is tried once per load.
    for (; m_nApplied < m_pending.size(); ++m_nApplied)
        Apply(m_pending[m_nApplied]);
}

// A document that was there before the operation keeps what its file lacks (changes not yet
// written, records repaired while they were read) until it is written. One loaded for the
// operation is let go either way: the pending changes are applied again to the next load.
void CRecordStore::ReleaseDocumentIfUnneeded(bool loadedHere)
{
    if (m_bHeldForReading || (!loadedHere && m_xml.IsModified()))
        return;
    m_list = CXmlNode();
    m_xml.Close();
    m_nApplied = 0;
}

// One reading operation on the document, loaded for it when released and let go after it.
template <typename Work> bool CRecordStore::WithDocument(Work work)
{
    const std::lock_guard guard(m_lock);
    // Taken before loading: only a document this call loaded may be let go despite unsaved
    // changes.
    const bool loadedHere = !m_xml.IsOpen();
    // Without a document the work fails through its own error path.
    LoadDocumentIfReleased();
    const bool result = work();
    ReleaseDocumentIfUnneeded(loadedHere);
    return result;
}

CXmlNode CRecordStore::GetList()
{
    // Nothing removes the root or its list, so the element found once stays the one to use.
    if (m_list.IsNull()) {
        // Every load of a file without them makes them again, so making them is no change
        // the document must be kept for.
        const bool modified = m_xml.IsModified();
        m_list = m_xml.GetRoot().GetChild(kList);
        m_xml.SetModified(modified);
    }
    return m_list;
}

std::int32_t CRecordStore::GetCount()
{
    const std::lock_guard guard(m_lock);
    // Reads take the hold, so the document stays loaded across GetCount and the ReadRecord calls
    // after it until ReleaseDocument.
    m_bHeldForReading = true;
    LoadDocumentIfReleased();
    try {
        // Counts every child node, stray text included, so the count matches the indexes
        // ReadRecord takes.
        return GetList().GetChildNodes().GetLength();
    } catch (const CXmlException&) {
        return -1;
    }
}

bool CRecordStore::ReadRecord(std::int32_t nIndex, RecordInfo& info)
{
    const std::lock_guard guard(m_lock);
    m_bHeldForReading = true;
    LoadDocumentIfReleased();
    try {
        const CXmlNode record = GetList().GetChildNodes().GetItem(nIndex);
        // The indexes below follow this order: name 0, time 1, file 2, type 3, new 4, duration 5,
        // note 6. Reordering one list without the other mixes the fields up.
        static constexpr const char* kFields[] = {kName, kTime,     kFile, kType,
                                                  kNew,  kDuration, kNote};
        std::array<CXmlNode, std::size(kFields)> fields;
        record.GetChildren(kFields, fields);
        info.strName = fields[0].GetText();
        info.strTime = fields[1].GetText();
        info.strFile = fields[2].GetText();
        info.nType = fields[3].GetLong(0);
        info.bNew = fields[4].GetBool(false);
        info.nDuration = fields[5].GetLong(0);
        info.strNote = fields[6].GetText();
        // Turns the stored marker back into CR LF, undoing WriteRecord.
        info.strNote.replace(kLineBreakWord, kLineBreak);
        return true;
    } catch (const CXmlException&) {
        OutputDebugString(QStringLiteral("read record xml exception\n"));
        return false;
    }
}

bool CRecordStore::SearchNode(const QString& strName, const QString& strTime, CXmlNode& node)
{
    // Passing no file makes a record of any file match, so the first record of that name and time
    // wins.
    return WithDocument([&] { return FindRecord(strName, strTime, nullptr, node); });
}

bool CRecordStore::FindRecord(const QString& strName, const QString& strTime,
                              const QString* strFile, CXmlNode& node)
{
    try {
        const CXmlNodeList records = GetList().GetChildNodes();
        const std::int32_t count = records.GetLength();
        // A linear scan in file order; the first match is returned.
        for (std::int32_t i = 0; i < count; ++i) {
            CXmlNode record = records.GetItem(i);
            // Stray text between records is no record; its place still counts.
            if (!record.IsElement())
                continue;
            const bool nameMatches =
                record.GetChild(kName).TextEquals(strName, Qt::CaseInsensitive);
            const bool timeMatches =
                record.GetChild(kTime).TextEquals(strTime, Qt::CaseInsensitive);
            if (nameMatches && timeMatches &&
                (!strFile || record.GetChild(kFile).TextEquals(*strFile, Qt::CaseSensitive))) {
                node = record;
                return true;
            }
        }
        return false;
    } catch (const CXmlException&) {
        OutputDebugString(QStringLiteral("SearchNode REC Exception\n"));
        return false;
    }
}

// "rec" + the UTC time; when that name is taken, the stem + "_" + one more than the highest
// number already used with it, found in one pass over the list.
QString CRecordStore::NewRecordElementName(const CXmlNode& list) const
{
    const QString stem = QStringLiteral("rec") + QDateTime::fromSecsSinceEpoch(m_clock(), Qt::UTC)
                                                     .toString(QStringLiteral("yyyyMMddHHmmss"));
    const QString numbered = stem + QLatin1Char('_');
    bool stemTaken = false;
    int highest = 0;
    const CXmlNodeList records = list.GetChildNodes();
    const std::int32_t count = records.GetLength();
    for (std::int32_t i = 0; i < count; ++i) {
        const QString name = records.GetItem(i).GetName();
        // Example: with stem, stem_1 and stem_3 present, stemTaken is set and highest becomes 3,
        // so the name is stem_4. A suffix that is not a number reads as 0 and changes nothing.
        // When the stem itself is absent, it is used as it is, even if numbered names exist.
        if (name == stem)
            stemTaken = true;
        else if (name.startsWith(numbered))
            highest = std::max(highest, QStringView(name).mid(numbered.size()).toInt());
    }
    return stemTaken ? numbered + QString::number(highest + 1) : stem;
}

void CRecordStore::WriteRecord(CXmlNode& record, const RecordInfo& info)
{
    QString note = info.strNote;
    // Stored notes carry the marker word instead of CR LF; ReadRecord reverses it.
    note.replace(kLineBreak, kLineBreakWord);
    record.GetChild(kName).SetText(info.strName);
    record.GetChild(kTime).SetText(info.strTime);
    record.GetChild(kFile).SetText(info.strFile);
    record.GetChild(kType).SetLong(info.nType);
    record.GetChild(kDuration).SetLong(info.nDuration);
    record.GetChild(kNew).SetBool(info.bNew);
    record.GetChild(kNote).SetText(note);
}

CRecordStore::ChangeResult CRecordStore::AddRecord(const RecordInfo& info)
{
    return MakeChange({Change::Add, info});
}

CRecordStore::ChangeResult
CRecordStore::DeleteRecord(const QString& strName, const QString& strTime, const QString& strFile)
{
    return MakeChange({Change::Delete, KeyOf(strName, strTime, strFile)});
}

CRecordStore::ChangeResult
CRecordStore::MarkRecordRead(const QString& strName, const QString& strTime, const QString& strFile)
{
    return MakeChange({Change::Mark, KeyOf(strName, strTime, strFile)});
}

CRecordStore::ChangeResult CRecordStore::MakeChange(const Change& change)
{
    ChangeResult result = ChangeResult::Refused;
    bool firstFailure = false;
    bool allWritten = false;
    {
        const std::lock_guard guard(m_lock);
        // Both values are taken before anything changes: hadPending decides which event is told,
        // and loadedHere decides whether the document may be dropped with unsaved edits.
        const bool hadPending = !m_pending.empty();
        const bool loadedHere = !m_xml.IsOpen();
        if (!LoadDocumentIfReleased() && !m_strPath.isEmpty()) {
            // Whether it applies is known only once the file reads again.
            m_pending.push_back(change);
            // m_nApplied is not raised here, so the next successful load applies this change after
            // the earlier ones.
            result = ChangeResult::Pending;
        } else if (Apply(change)) {
            // The change is pushed and counted together. This keeps the rule that the first
            // m_nApplied pending changes are in the held document, and a successful save then
            // clears the whole list.
            m_pending.push_back(change);
            ++m_nApplied;
            result = SaveIfModified() ? ChangeResult::Saved : ChangeResult::Pending;
        } else if (hadPending) {
            // A refused change writes nothing itself, but the document just loaded carries the
            // earlier pending changes, so this is a chance to save them.
            SaveIfModified();
        }
        ReleaseDocumentIfUnneeded(loadedHere);
        // The retry timer runs exactly while something is pending.
        if (m_pending.empty())
            m_retryTimer.stop();
        else if (!m_retryTimer.isActive())
            m_retryTimer.start();
        // Example: nothing is pending, a save fails, and one change is now pending, so
        // ChangeNotSaved is told. Later a change saves and empties the list, so
        // PendingChangesSaved is told. A failure while other changes already wait tells nothing.
        firstFailure = !hadPending && !m_pending.empty();
        allWritten = hadPending && m_pending.empty();
    }
    // Events are raised outside the lock, because Tell takes m_lock itself.
    if (firstFailure)
        Tell(Event::ChangeNotSaved);
    if (allWritten)
        Tell(Event::PendingChangesSaved);
    return result;
}

bool CRecordStore::Apply(const Change& change)
{
    CXmlNode record;
    // Every kind first looks up the exact (name, time, file) key: Add is refused on a match, and
    // Delete and Mark are refused when there is none.
    const bool found =
        FindRecord(change.info.strName, change.info.strTime, &change.info.strFile, record);
    switch (change.kind) {
    case Change::Add:
        return !found && AppendRecord(change.info);
    case Change::Delete:
        if (found)
            record.Remove();
        return found;
    case Change::Mark:
        return found && RecordMarkedRead(record);
    }
    return false;
}

bool CRecordStore::SaveIfModified()
{
    // An unmodified document means the pending changes add nothing to the file, so the list is
    // dropped without writing.
    if (m_xml.IsModified() && !m_xml.Save())
        return false;
    m_pending.clear();
    m_nApplied = 0;
    return true;
}

bool CRecordStore::AppendRecord(const RecordInfo& info)
{
    CXmlNode record;
    try {
        CXmlNode list = GetList();
        // GetChild with a name no record has yet creates the new record element under the list.
        record = list.GetChild(NewRecordElementName(list));
        WriteRecord(record, info);
        return true;
    } catch (const CXmlException&) {
        // A half-written record would be saved by the next change; drop it.
        if (!record.IsNull())
            record.Remove();
        OutputDebugString(QStringLiteral("add record exception\n"));
        return false;
    }
}

bool CRecordStore::RecordMarkedRead(CXmlNode& record)
{
    try {
        record.GetChild(kNew).SetBool(false);
        return true;
    } catch (const CXmlException&) {
        OutputDebugString(QStringLiteral("mark record exception\n"));
        return false;
    }
}

bool CRecordStore::WritePendingChanges()
{
    bool written = false;
    {
        const std::lock_guard guard(m_lock);
        // With nothing pending there is nothing to write, and the file is not touched.
        if (m_pending.empty())
            return true;
        const bool loadedHere = !m_xml.IsOpen();
        // Loading replays the pending changes, so the save writes all of them, or none when the
        // load fails.
        written = LoadDocumentIfReleased() && SaveIfModified();
        ReleaseDocumentIfUnneeded(loadedHere);
        if (written)
            m_retryTimer.stop();
    }
    // Told outside the lock, like the events of MakeChange.
    if (written)
        Tell(Event::PendingChangesSaved);
    return written;
}

void CRecordStore::OnRetryTimer()
{
    WritePendingChanges();
}

bool CRecordStore::HasPendingChanges() const
{
    const std::lock_guard guard(m_lock);
    return !m_pending.empty();
}

bool CRecordStore::IsAddPending(const QString& strFile) const
{
    const std::lock_guard guard(m_lock);
    return std::any_of(m_pending.begin(), m_pending.end(), [&](const Change& change) {
        return change.kind == Change::Add && change.info.strFile == strFile;
    });
}

bool CRecordStore::MightHoldRecord(const QString& strName, const QString& strTime,
                                   const QString& strFile)
{
    const std::lock_guard guard(m_lock);
    const bool loadedHere = !m_xml.IsOpen();
    // When the file cannot be loaded, a non-empty path answers true because a queued change may
    // still add the record; an empty path answers false.
    if (!LoadDocumentIfReleased())
        return !m_strPath.isEmpty();
    CXmlNode record;
    const bool found = FindRecord(strName, strTime, &strFile, record);
    ReleaseDocumentIfUnneeded(loadedHere);
    return found;
}

bool CRecordStore::HasRecordOfFile(const QString& strFile)
{
    return WithDocument([&] {
        // Any exception ends the scan with false, as does a file that cannot be read.
        try {
            const CXmlNodeList records = GetList().GetChildNodes();
            const std::int32_t count = records.GetLength();
            for (std::int32_t i = 0; i < count; ++i) {
                const CXmlNode record = records.GetItem(i);
                if (record.IsElement() &&
                    record.GetChild(kFile).TextEquals(strFile, Qt::CaseSensitive))
                    return true;
            }
        } catch (const CXmlException&) {
        }
        return false;
    });
}

void CRecordStore::SetListener(Listener listener)
{
    const std::lock_guard guard(m_lock);
    m_listener = std::move(listener);
}

void CRecordStore::Tell(Event event)
{
    // The listener is copied under the lock and called without it, so it may call back into the
    // store and SetListener may replace it in the meantime.
    Listener listener;
    {
        const std::lock_guard guard(m_lock);
        listener = m_listener;
    }
    if (listener)
        listener(event);
}

QString CRecordStore::GetPath() const
{
    const std::lock_guard guard(m_lock);
    return m_strPath;
}

QString CRecordStore::SetAsidePath() const
{
    const std::lock_guard guard(m_lock);
    return m_strSetAsidePath;
}

} // namespace ovento
