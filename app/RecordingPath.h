#pragma once

#include "platform/WindowMessages.h"

#include <QString>
#include <QStringList>

namespace ovento {

// A recording's path without its ".mp3": folder, "/", the partner's name, "_", the time stamp.
// The name loses what a file name cannot hold ("/" becomes "_") and what the history record
// drops (control characters, U+FFFE, U+FFFF, lone surrogates), so the record always names the
// file as it is on disk; and it is shortened, whole characters at a time, until the file name
// with its "_", stamp and ".mp3" fits the 255 bytes a file system allows.
QString RecordingPath(const QString& folder, const QString& partner, const QString& stamp);

// The path (without ".mp3") whose file no recording of this run still holds: the path itself,
// else its copy " (2)", " (3)", ... as the writer names a file whose name is taken on disk.
QString UnusedRecordingPath(const QString& path, const QStringList& filesInUse);

// The file the writer made for a recording asked to go to fileName, from its finish message.
QString FinishedRecordingFile(const QString& fileName, LPARAM finished);

} // namespace ovento
