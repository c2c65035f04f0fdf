#include "COutputFile.h"

#include "platform/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ovento {
namespace {

bool IsRegularFile(std::FILE* file)
{
    struct stat status = {};
    return ::fstat(::fileno(file), &status) == 0 && S_ISREG(status.st_mode);
}

// A FIFO or a device holds no content that writing could destroy.
bool HoldsNoContent(const QByteArray& name)
{
    struct stat status = {};
    return ::stat(name.constData(), &status) == 0 &&
           (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode));
}

// Read and write, never truncating: the call fails (EEXIST) when a file has the name.
std::FILE* OpenNewFile(const QString& fileName)
{
    const QByteArray name = QFile::encodeName(fileName);
    std::FILE* file = std::fopen(name.constData(), "w+bxe");
    if (file || errno != EEXIST)
        return file;
    if (!HoldsNoContent(name)) {
        errno = EEXIST;
        return nullptr;
    }
    return std::fopen(name.constData(), "r+be");
}

bool WriteWhole(std::FILE* file, const char* bytes, std::size_t count)
{
    return std::fwrite(bytes, 1, count, file) == count;
}

// Copies the whole of one open file into another; false with errno set when a read or write
// fails.
bool CopyContent(std::FILE* from, std::FILE* to)
{
    std::array<char, 64 * 1024> buffer;
    std::rewind(from);
    for (;;) {
        const std::size_t read = std::fread(buffer.data(), 1, buffer.size(), from);
        if (read > 0 && !WriteWhole(to, buffer.data(), read))
            return false;
        if (read < buffer.size())
            return !std::ferror(from);
    }
}

bool IsRemovedFile(std::FILE* file)
{
    struct stat status = {};
    return ::fstat(::fileno(file), &status) == 0 && status.st_nlink == 0 && S_ISREG(status.st_mode);
}

// Flushes (to the disk, for a regular file) and closes, keeping the first error.
int CloseFile(std::FILE* file)
{
    int error = 0;
    if (std::fflush(file) != 0 || (IsRegularFile(file) && ::fsync(::fileno(file)) != 0))
        error = errno;
    if (std::fclose(file) != 0 && error == 0)
        error = errno;
    return error;
}

} // namespace

COutputFile::~COutputFile()
{
    Close();
}

QString COutputFile::CopyName(const QString& fileName, int copy)
{
    if (copy <= 1)
        return fileName;
    const QFileInfo info(fileName);
    const QString suffix = info.suffix().isEmpty() ? QString() : '.' + info.suffix();
    return fileName.left(fileName.size() - suffix.size()) + QStringLiteral(" (%1)").arg(copy) +
           suffix;
}

bool COutputFile::Create(const QString& fileName)
{
    Close();
    // The folder may have been removed since the last recording.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    m_nCopy = 1;
    m_pFile = OpenNewFile(fileName);
    while (!m_pFile && errno == EEXIST && m_nCopy < kMostCopies)
        m_pFile = OpenNewFile(CopyName(fileName, ++m_nCopy));
    m_strFileName = CopyName(fileName, m_nCopy);
    m_nWholeBytes = 0;
    m_nError = 0;
    if (!m_pFile) {
        ShowFailure(QStringLiteral("could not be made"), errno);
        return false;
    }
    std::setvbuf(m_pFile, nullptr, _IONBF, 0);
    return true;
}

bool COutputFile::Append(const std::uint8_t* bytes, std::uint32_t count)
{
    if (count == 0)
        return true;
    if (!m_pFile)
        return false;
    errno = 0;
    if (std::fwrite(bytes, 1, count, m_pFile) == count) {
        m_nWholeBytes += long(count);
        return true;
    }
    m_nError = errno;
    [[maybe_unused]] const int cut = ::ftruncate(::fileno(m_pFile), m_nWholeBytes);
    std::fseek(m_pFile, m_nWholeBytes, SEEK_SET);
    return false;
}

bool COutputFile::Close()
{
    if (!m_pFile)
        return true;
    const bool kept = KeepIfRemoved();
    const int error = CloseFile(m_pFile);
    m_pFile = nullptr;
    if (kept && error != 0) {
        m_nError = error;
        ShowFailure(QStringLiteral("could not be written to the end"), error);
    }
    return kept && error == 0;
}

void COutputFile::Remove() const
{
    if (!m_pFile)
        QFile::remove(m_strFileName);
}

// A file whose folder was removed while it was written lives on only as long as it is open:
// its content goes to a new file of the same name, in the folder made again.
bool COutputFile::KeepIfRemoved()
{
    if (!IsRemovedFile(m_pFile))
        return true;
    QDir().mkpath(QFileInfo(m_strFileName).absolutePath());
    std::FILE* again = OpenNewFile(m_strFileName);
    int error = again ? 0 : errno;
    if (again) {
        if (CopyContent(m_pFile, again)) {
            error = CloseFile(again);
        } else {
            error = errno;
            std::fclose(again);
        }
        if (error != 0)
            QFile::remove(m_strFileName);
    }
    if (error == 0)
        return true;
    m_nError = error;
    ShowFailure(QStringLiteral("was removed while it was recorded and could not be made again"),
                error);
    return false;
}

// Posted: the box comes up from the event loop, with no lock of the caller's held.
void COutputFile::ShowFailure(const QString& what, int error) const
{
    const QFileInfo info(m_strFileName);
    const QString reason = QString::fromStdString(std::generic_category().message(error));
    PostMessageBox(nullptr,
                   QStringLiteral("The recording \"%1\" %2 in the folder \"%3\": %4.")
                       .arg(info.fileName(), what, info.absolutePath(), reason),
                   QStringLiteral("Ovento Recorder Create Mp3 File Failed!"),
                   MessageBoxIcon::Error);
}

} // namespace ovento
