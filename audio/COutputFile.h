#pragma once

#include <QString>
#include <cstdint>
#include <cstdio>

namespace ovento {

// A recording's file on disk, written unbuffered: every Append reaches the system before it
// returns, so a process that dies leaves a file that plays up to its last Append. A write the
// disk takes only in part (a full disk) is cut back off the file, which so ends where a whole
// Append ended.
class COutputFile
{
public:
    COutputFile() = default;
    ~COutputFile();
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    // Creates or truncates the file; a failure is shown to the user in a message box.
    bool Create(const QString& fileName);
    bool Append(const std::uint8_t* bytes, std::uint32_t count);
    void Close();
    bool IsOpen() const { return m_pFile != nullptr; }
    // The system's error of the last failed Append (ENOSPC for a full disk).
    int Error() const { return m_nError; }

private:
    std::FILE* m_pFile = nullptr;
    long m_nWholeBytes = 0;
    int m_nError = 0;
};

} // namespace ovento
