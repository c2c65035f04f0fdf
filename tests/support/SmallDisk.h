#pragma once

#include <QString>
#include <QTemporaryDir>
#include <sys/resource.h>

namespace ovento::test {

// A folder with 64 KiB of room: a small tmpfs where mounting is allowed, otherwise a file size
// limit on this process (with SIGXFSZ ignored, so a write beyond it fails with EFBIG). The
// folder is a temporary one, or the one given (which the tmpfs then covers while it lives).
class SmallDisk
{
public:
    static constexpr rlim_t kRoom = 64 * 1024;

    explicit SmallDisk(const QString& folder = QString());
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Ready() const { return m_mounted || m_limited; }
    bool Mounted() const { return m_mounted; }
    QString Path(const QString& name) const { return m_folder + '/' + name; }
    // Takes the room that is left, in a file named "filler" (a mounted disk only).
    void Fill() const;

private:
    QTemporaryDir m_base;
    QString m_folder;
    bool m_mounted = false;
    bool m_limited = false;
    rlimit m_oldLimit{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace ovento::test
