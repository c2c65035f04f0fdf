/*
 * Keeps a list of recordings in progress, one entry per file path, mirrored to a JSON file under a
 * "recordings" array. Put and Remove update the list in memory and then rewrite the whole file
 * through m_file, which removes the file once the list is empty. EnterInto moves finished
 * recordings into a CRecordStore. It keeps only the entries still being recorded or whose add is
 * pending.
 */
#include "CRecordingJournal.h"

#include "history/CRecordStore.h"
#include "history/Mp3Decoder.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace ovento {
namespace {

const QString kRecordings = QStringLiteral("recordings");
const QString kName = QStringLiteral("name");
const QString kTime = QStringLiteral("time");
const QString kFile = QStringLiteral("file");
const QString kType = QStringLiteral("type");
const QString kNote = QStringLiteral("note");

QJsonObject ToJson(const RecordInfo& info)
{
    return {{kName, info.strName},
            {kTime, info.strTime},
            {kFile, info.strFile},
            {kType, info.nType},
            {kNote, info.strNote}};
}

RecordInfo FromJson(const QJsonObject& object)
{
    RecordInfo info;
    info.strName = object.value(kName).toString();
    info.strTime = object.value(kTime).toString();
    info.strFile = object.value(kFile).toString();
    // A missing or non-numeric type reads as 3.
    info.nType = object.value(kType).toInt(3);
    info.strNote = object.value(kNote).toString();
    return info;
}

} // namespace

CRecordingJournal::CRecordingJournal(QString strPath)
    : m_entries(ReadFile(strPath)), m_file(std::move(strPath))
{}

std::vector<RecordInfo> CRecordingJournal::ReadFile(const QString& strPath)
{
    std::vector<RecordInfo> entries;
    QFile file(strPath);
    // A missing path, a folder or an unreadable file gives an empty journal.
    if (!QFileInfo(strPath).isFile() || !file.open(QIODevice::ReadOnly))
        return entries;
    // Malformed JSON yields an empty object, and so no entries.
    const QJsonArray recordings =
        QJsonDocument::fromJson(file.readAll()).object().value(kRecordings).toArray();
    for (const QJsonValue& recording : recordings) {
        RecordInfo info = FromJson(recording.toObject());
        // Entries without a file are skipped.
        if (!info.strFile.isEmpty())
            entries.push_back(std::move(info));
    }
    return entries;
}

void CRecordingJournal::Write()
{
    if (m_entries.empty()) {
        m_file.Remove();
        return;
    }
    QJsonArray recordings;
    for (const RecordInfo& info : m_entries)
        recordings.append(ToJson(info));
    m_file.Replace(QJsonDocument(QJsonObject{{kRecordings, recordings}}).toJson());
}

bool CRecordingJournal::WaitUntilWritten(std::chrono::milliseconds limit)
{
    return m_file.WaitUntilWritten(limit);
}

void CRecordingJournal::Put(const RecordInfo& info)
{
    // Entries are keyed by file: a second Put for the same file replaces the first instead of
    // adding another.
    const auto same =
        std::find_if(m_entries.begin(), m_entries.end(),
                     [&](const RecordInfo& entry) { return entry.strFile == info.strFile; });
    if (same != m_entries.end())
        *same = info;
    else
        m_entries.push_back(info);
    Write();
}

void CRecordingJournal::Remove(const QString& strFile)
{
    const auto removed =
        std::remove_if(m_entries.begin(), m_entries.end(),
                       [&](const RecordInfo& entry) { return entry.strFile == strFile; });
    // When nothing matched, the file is not rewritten.
    if (removed == m_entries.end())
        return;
    m_entries.erase(removed, m_entries.end());
    Write();
}

std::int64_t CRecordingJournal::SoundMsOf(const QString& strFile)
{
    // The decoder opens only a regular file.
    Mp3Decoder decoder;
    return decoder.Open(strFile) ? decoder.LengthMs() : 0;
}

void CRecordingJournal::EnterInto(CRecordStore& store, const QStringList& unfinishedFiles)
{
    std::vector<RecordInfo> kept;
    // Taken by value, so setting bNew and the duration below leaves m_entries as it was for the
    // comparison at the end.
    for (RecordInfo info : m_entries) {
        // Still recording: the entry is kept as it is and not entered.
        if (unfinishedFiles.contains(info.strFile)) {
            kept.push_back(info);
            continue;
        }
        // A FIFO or a device in a recording's place is no recording.
        if (!QFileInfo(info.strFile).isFile() || store.HasRecordOfFile(info.strFile))
            continue;
        // A recorder killed before any sound reached the file leaves it empty: no recording.
        const std::int64_t soundMs = SoundMsOf(info.strFile);
        if (soundMs <= 0) {
            // Only a zero-byte file is deleted; a non-empty file that does not decode stays on
            // disk and just leaves the journal.
            if (QFileInfo(info.strFile).size() == 0)
                QFile::remove(info.strFile);
            continue;
        }
        info.bNew = true;
        // Rounded to the nearest second: 1499 ms gives 1, and 1500 ms gives 2.
        info.nDuration = static_cast<std::int32_t>((soundMs + 500) / 1000);
        // A refused add (the record already exists) or a saved one drops the entry; a pending one
        // is kept to be tried again.
        if (store.AddRecord(info).Get() == CRecordStore::ChangeResult::Pending)
            kept.push_back(info);
    }
    // Unchanged entries mean the journal file is not rewritten.
    if (kept == m_entries)
        return;
    m_entries = std::move(kept);
    Write();
}

} // namespace ovento
