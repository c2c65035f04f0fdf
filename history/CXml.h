#pragma once

#include "history/CXmlNode.h"
#include "history/CXmlNodeList.h"

#include <QString>

namespace ovento {

// One XML document bound to one file: open-or-create, save, and the root element. Every
// value lives in element text. Engine failures surface as CXmlException.
class CXml
{
public:
    CXml() = default;

    // What Open does with a file that exists but cannot be loaded.
    enum class Unloadable
    {
        // Renamed aside with a ".unreadable-<date>-<time>" suffix; the document starts new.
        SetAside,
        // Left as it is; there is no document (as after Close).
        LeaveAlone
    };

    // Loads the file when it exists, else prepares a new document holding only the
    // declaration (nothing is written until Save). Remembers the path either way. A file that
    // exists but cannot be loaded is never overwritten; the result is false and `unloadable`
    // says what becomes of it. Unloadable are also anything but a regular file (a FIFO, a
    // folder) and documents with elements nested deeper than a record file's four levels.
    bool Open(const QString& strPath, Unloadable unloadable = Unloadable::SetAside);
    // Where the last Open put an unloadable file aside; empty when it did not.
    QString SetAsidePath() const { return m_strSetAsidePath; }
    // Writes the whole document to the path, or to the remembered path when the path is null
    // (true without writing when none is remembered). The file is replaced in one step, so a
    // crash leaves the old or the new document. False on failure, with a diagnostic line.
    bool Save(const QString& strPath = QString());
    // The document element, created as "tabra" when there is none.
    CXmlNode GetRoot();

    // Lets the document go; handles into it keep it alive for themselves. Until the next Open
    // there is no document: GetRoot raises and Save fails.
    void Close();
    bool IsOpen() const { return static_cast<bool>(m_document); }
    // Whether the document holds a change that its file lacks: one made through a handle
    // since the document was loaded or last written.
    bool IsModified() const;
    void SetModified(bool bModified);

private:
    bool Load(const QString& strPath);
    void PrepareNew();
    void KeepUnreadableFile();
    void WriteFile(const QString& strPath);

    XmlDocumentRef m_document;
    QString m_strPath;
    // A file that could be neither loaded nor renamed aside; it is never written over.
    QString m_strUnreadableFile;
    QString m_strSetAsidePath;
    // Size of the last document written, so the next one is built without regrowing.
    qsizetype m_nSavedSize = 0;
};

} // namespace ovento
