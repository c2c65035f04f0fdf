#pragma once

#include <QString>
#include <functional>

class QObject;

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

    using Done = std::function<void(Result result, const QString& reason)>;
    // Moves it as Move does, on a thread of its own, so the caller never waits for the disk;
    // done then runs on context's thread, unless context is gone by then.
    static void MoveInTheBackground(const QString& path, QObject* context, Done done);
};

} // namespace ovento
