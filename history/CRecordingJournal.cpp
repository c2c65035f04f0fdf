#include "CRecordingJournal.h"

#include "history/AtomicFileWrite.h"
#include "history/CRecordStore.h"
#include "history/Mp3Decoder.h"
#include "platform/DebugOutput.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstring>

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
    info.nType = object.value(kType).toInt(3);
    info.strNote = object.value(kNote).toString();
    return info;
}

} // namespace

CRecordingJournal::CRecordingJournal(QString strPath) : m_strPath(std::move(strPath)) {}

std::vector<RecordInfo> CRecordingJournal::Read() const
{
    std::vector<RecordInfo> entries;
    QFile file(m_strPath);
    if (!QFileInfo(m_strPath).isFile() || !file.open(QIODevice::ReadOnly))
        return entries;
    const QJsonArray recordings =
        QJsonDocument::fromJson(file.readAll()).object().value(kRecordings).toArray();
    for (const QJsonValue& recording : recordings) {
        RecordInfo info = FromJson(recording.toObject());
        if (!info.strFile.isEmpty())
            entries.push_back(std::move(info));
    }
    return entries;
}

bool CRecordingJournal::Write(const std::vector<RecordInfo>& entries) const
{
    if (entries.empty())
        return QFile::remove(m_strPath) || !QFileInfo::exists(m_strPath);
    QJsonArray recordings;
    for (const RecordInfo& info : entries)
        recordings.append(ToJson(info));
    const QByteArray bytes = QJsonDocument(QJsonObject{{kRecordings, recordings}}).toJson();
    if (const int error = WriteFileAtomically(m_strPath, bytes)) {
        OutputDebugString(QStringLiteral("recording journal %1 not written: %2\n")
                              .arg(m_strPath, QString::fromLocal8Bit(std::strerror(error))));
        return false;
    }
    return true;
}

bool CRecordingJournal::Put(const RecordInfo& info)
{
    std::vector<RecordInfo> entries = Read();
    const auto same = std::find_if(entries.begin(), entries.end(), [&](const RecordInfo& entry) {
        return entry.strFile == info.strFile;
    });
    if (same != entries.end())
        *same = info;
    else
        entries.push_back(info);
    return Write(entries);
}

bool CRecordingJournal::Remove(const QString& strFile)
{
    std::vector<RecordInfo> entries = Read();
    const auto removed =
        std::remove_if(entries.begin(), entries.end(),
                       [&](const RecordInfo& entry) { return entry.strFile == strFile; });
    if (removed == entries.end())
        return true;
    entries.erase(removed, entries.end());
    return Write(entries);
}

std::int32_t CRecordingJournal::DurationOf(const QString& strFile)
{
    // The decoder opens only a regular file.
    Mp3Decoder decoder;
    if (!decoder.Open(strFile))
        return 0;
    return static_cast<std::int32_t>((decoder.LengthMs() + 500) / 1000);
}

void CRecordingJournal::EnterInto(CRecordStore& store, const QStringList& unfinishedFiles)
{
    std::vector<RecordInfo> kept;
    for (RecordInfo info : Read()) {
        if (unfinishedFiles.contains(info.strFile)) {
            kept.push_back(info);
            continue;
        }
        // A FIFO or a device in a recording's place is no recording.
        if (!QFileInfo(info.strFile).isFile() || store.HasRecordOfFile(info.strFile))
            continue;
        info.bNew = true;
        info.nDuration = DurationOf(info.strFile);
        if (store.AddRecord(info).Get() == CRecordStore::ChangeResult::Pending)
            kept.push_back(info);
    }
    Write(kept);
}

} // namespace ovento
