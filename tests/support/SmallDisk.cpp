/*
 * Gives a folder little room: a 64 KiB tmpfs mounted over it when the mount succeeds, otherwise a
 * lowered file size limit for this process. The destructor undoes only what the constructor did,
 * detaching the mount or restoring the saved limit and SIGXFSZ handler.
 */
#include "SmallDisk.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <sys/mount.h>

namespace ovento::test {

SmallDisk::SmallDisk(const QString& folder)
    : m_folder(folder.isEmpty() ? m_base.path() + "/small" : folder), m_oldHandler(SIG_DFL)
{
    QDir().mkpath(m_folder);
    m_mounted =
        ::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", 0, "size=64k") == 0;
    if (m_mounted)
        return;
    ::getrlimit(RLIMIT_FSIZE, &m_oldLimit);
    // Set before the limit drops, so an oversized write fails rather than ending the process.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{kRoom, m_oldLimit.rlim_max};
    m_limited = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
}

SmallDisk::~SmallDisk()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    if (m_limited)
        ::setrlimit(RLIMIT_FSIZE, &m_oldLimit);
    if (!m_mounted)
        std::signal(SIGXFSZ, m_oldHandler);
}

void SmallDisk::Fill() const
{
    QFile filler(Path(QStringLiteral("filler")));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return;
    const QByteArray chunk(1024, 'x');
    // A partial write still counts as progress; the loop ends only when nothing more fits.
    while (filler.write(chunk) > 0) {
    }
    // The last kilobyte's worth may still fit in part.
    while (filler.write(chunk.constData(), 1) > 0) {
    }
}

} // namespace ovento::test
