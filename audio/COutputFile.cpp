#include "COutputFile.h"

#include "platform/MessageBox.h"

#include <QFile>
#include <cerrno>
#include <system_error>
#include <unistd.h>

namespace ovento {
namespace {

// Posted: the box comes up from the event loop, with no lock of the caller's held.
void ShowCreateFailure(int error)
{
    const QString text = QString::fromStdString(std::generic_category().message(error));
    if (!text.isEmpty())
        PostMessageBox(nullptr, text, QStringLiteral("Ovento Recorder Create Mp3 File Failed!"),
                       MessageBoxIcon::Error);
}

} // namespace

COutputFile::~COutputFile()
{
    Close();
}

bool COutputFile::Create(const QString& fileName)
{
    Close();
    m_pFile = std::fopen(QFile::encodeName(fileName).constData(), "w+be");
    if (!m_pFile) {
        ShowCreateFailure(errno);
        return false;
    }
    std::setvbuf(m_pFile, nullptr, _IONBF, 0);
    m_nWholeBytes = 0;
    m_nError = 0;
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

void COutputFile::Close()
{
    if (!m_pFile)
        return;
    std::fclose(m_pFile);
    m_pFile = nullptr;
}

} // namespace ovento
