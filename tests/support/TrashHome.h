#pragma once

#include <QString>
#include <gtest/gtest.h>

namespace ovento::test {

// GIO reads HOME and XDG_DATA_HOME once, at its first use, and keeps them for the rest of the
// process, so a test's own temporary home cannot move the trash. A test program that trashes
// files calls this before anything uses GIO (a global test environment does): both point at a
// temporary tree kept for the whole run while GIO reads them. Later calls return the same.
// Returns that tree's home trash folder ($XDG_DATA_HOME/Trash).
QString PinTrashHome();

// Pins the trash home before the first test of the program runs.
class TrashHomeEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { PinTrashHome(); }
};

// While it lives, the home trash cannot be made: a plain file stands where its folder goes, so
// nothing on the home file system can be trashed.
class BlockedTrash
{
public:
    BlockedTrash();
    ~BlockedTrash();
    BlockedTrash(const BlockedTrash&) = delete;
    BlockedTrash& operator=(const BlockedTrash&) = delete;

private:
    QString m_aside;
};

} // namespace ovento::test
