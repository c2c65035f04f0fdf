#pragma once

#include <QString>

namespace ovento {

// The desktop's trash (freedesktop.org), through GIO: a file on the home file system goes to
// the home trash, one on another volume to that volume's own trash; names that clash are told
// apart and the original path is stored so the file manager can put the file back.
class Trash
{
public:
    enum class Result
    {
        Trashed,
        Gone,   // there was no such file
        Failed, // the file is where it was
    };

    // Moves the file (or folder) to the trash without asking. On failure `reason` gets the
    // system's words for it.
    static Result Move(const QString& path, QString* reason = nullptr);
};

} // namespace ovento
