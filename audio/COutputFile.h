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
    // The most copies of one name Create tries before it gives up.
    static constexpr int kMostCopies = 999;

    COutputFile() = default;
    ~COutputFile();
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    // Makes a new file, and its folder when that is gone; an existing file is never touched.
    // When the name is taken, the copy " (2)", " (3)", ... is made instead (Copy tells which).
    // A failure is shown to the user in a message box that names the file and its folder.
    bool Create(const QString& fileName);
    bool Append(const std::uint8_t* bytes, std::uint32_t count);
    // Closes the file; false when what was written did not all reach the disk, or the file
    // was removed meanwhile and could not be made again. Either is shown to the user.
    bool Close();
    // Deletes the file last made, once it is closed.
    void Remove() const;
    bool IsOpen() const { return m_pFile != nullptr; }
    // The system's error of the last failed Append or Close (ENOSPC for a full disk).
    int Error() const { return m_nError; }
    // Which copy of the asked-for name the file is: 1 for the name itself.
    int Copy() const { return m_nCopy; }

    // The name of that copy: " (copy)" goes before the extension; copy 1 is the name itself.
    static QString CopyName(const QString& fileName, int copy);

private:
    bool KeepIfRemoved();
    void ShowFailure(const QString& what, int error) const;

    std::FILE* m_pFile = nullptr;
    QString m_strFileName;
    long m_nWholeBytes = 0;
    int m_nError = 0;
    int m_nCopy = 1;
};

} // namespace ovento
