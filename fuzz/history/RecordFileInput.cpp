/*
 * Runs the record store over one fuzzed record file twice, once keeping the loaded document and
 * once releasing it after the first read, and aborts at the first broken expectation. RunStore
 * writes the input into an emptied folder and opens it. It then checks that the file either stayed
 * byte for byte or was moved aside whole. Next it adds, marks, deletes and adds again on a fake
 * clock, and reopens the saved file to compare its readable records with those in memory. Both
 * runs must leave identical bytes behind.
 */
#include "RecordFileInput.h"

#include "history/CRecordStore.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace ovento::fuzz {

namespace {

// There is no recovery: every failed check prints which expectation broke and ends the whole
// process.
void Require(bool condition, const char* broken)
{
    if (!condition) {
        std::fprintf(stderr, "record file input: %s\n", broken);
        std::abort();
    }
}

// A file that cannot be opened reads as an empty array, so it compares equal only to an empty
// input.
QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden and system files go too, so a file kept aside by the previous run cannot make KeptFiles
// see two; subfolders stay.
void EmptyFolder(const QString& folder)
{
    QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        dir.remove(name);
}

QStringList KeptFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("record.xml.unreadable-*")}, QDir::Files);
}

// Records the store fails to read are skipped, so the list can be shorter than GetCount; the
// reopen check compares these lists, not counts.
std::vector<RecordInfo> ReadableRecords(CRecordStore& store)
{
    std::vector<RecordInfo> records;
    const std::int32_t count = store.GetCount();
    for (std::int32_t i = 0; i < count; ++i) {
        RecordInfo info;
        if (store.ReadRecord(i, info))
            records.push_back(info);
    }
    return records;
}

RecordInfo AddedRecord()
{
    RecordInfo info;
    info.nType = 1;
    info.nDuration = 61;
    info.strName = QStringLiteral("fuzz.partner,second");
    info.strTime = QStringLiteral("1258018215");
    info.strFile = QStringLiteral("/calls/fuzz & <partner>.mp3");
    info.strNote = QStringLiteral("one\r\ntwo\rthree\n  ");
    return info;
}

// The program's use of the store on the input: open, read every record (and, as the main
// window does, release the document), add, mark, delete, add, reopen. Returns the file left.
QByteArray RunStore(const QByteArray& input, const QString& folder, bool release)
{
    EmptyFolder(folder);
    const QString path = folder + QStringLiteral("/record.xml");
    {
        QFile file(path);
        Require(file.open(QIODevice::WriteOnly) && file.write(input) == input.size(),
                "cannot write the input");
    }

    // The store reads its time through this lambda; capturing by reference lets the ++clock below
    // move it forward.
    std::int64_t clock = 1258018215;
    CRecordStore store([&clock] { return clock; });
    store.Open(path);
    const QStringList kept = KeptFiles(folder);
    // With nothing kept aside, opening must not have rewritten the file.
    if (kept.isEmpty()) {
        Require(ReadBytes(path) == input, "opening changed the file");
    } else {
        Require(kept.size() == 1, "more than one file kept aside");
        Require(ReadBytes(folder + QLatin1Char('/') + kept[0]) == input,
                "the unreadable file was not kept whole");
        Require(!QFile::exists(path), "the unreadable file is still in place");
    }

    const std::vector<RecordInfo> loaded = ReadableRecords(store);
    if (release)
        store.ReleaseDocument();
    const RecordInfo added = AddedRecord();
    // The input may already hold an equal record, so the first add may fail; the repeated add must
    // fail either way.
    const bool addedNew = bool(store.AddRecord(added));
    Require(!store.AddRecord(added), "a duplicate was added");
    // With a single readable record, the first and the last are the same record, which is marked
    // and then deleted.
    if (!loaded.empty()) {
        Require(bool(store.MarkRecordRead(loaded.front().strName, loaded.front().strTime,
                                          loaded.front().strFile)),
                "a loaded record was not found to mark");
        Require(bool(store.DeleteRecord(loaded.back().strName, loaded.back().strTime,
                                        loaded.back().strFile)),
                "a loaded record was not found to delete");
    }
    ++clock;
    // Only the time string differs, so this is no duplicate of added and must be accepted.
    RecordInfo later = added;
    later.strTime = QStringLiteral("1258018216");
    Require(bool(store.AddRecord(later)), "a new record was refused");

    const std::vector<RecordInfo> inMemory = ReadableRecords(store);
    // Checked only when the first add succeeded; an equal record that came from the input may have
    // been deleted just above.
    if (addedNew)
        Require(std::find(inMemory.begin(), inMemory.end(), added) != inMemory.end(),
                "the added record reads back different");
    // A store on its default clock loads what the first one saved; an unchanged kept-aside list
    // means saving produced no unreadable file.
    CRecordStore reopened;
    reopened.Open(path);
    Require(KeptFiles(folder) == kept, "the saved file does not load again");
    Require(ReadableRecords(reopened) == inMemory, "the saved records differ from memory");
    return ReadBytes(path);
}

} // namespace

void RunRecordFileInput(const std::uint8_t* data, std::size_t size, const QString& folder)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray held = RunStore(input, folder, false);
    Require(RunStore(input, folder, true) == held,
            "changes made after a release saved a different file");
}

} // namespace ovento::fuzz
