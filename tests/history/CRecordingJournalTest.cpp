#include "history/CRecordingJournal.h"

#include "history/CRecordStore.h"
#include "tests/history/Mp3Maker.h"
#include "tests/history/RecordFileMaker.h"
#include "tests/support/TempHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace ovento;
using namespace ovento::test;

namespace {

class RecordingJournalTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(Folder())); }

    QString Folder() const { return m_home.dataHome() + "/Ovento"; }
    QString HistoryPath() const { return Folder() + "/record.xml"; }
    QString JournalPath() const { return Folder() + "/recording.journal"; }

    RecordInfo Entry(const QString& name, const QString& time) const
    {
        RecordInfo info;
        info.nType = 1;
        info.strName = name;
        info.strTime = time;
        info.strFile = m_home.root() + "/" + name + ".mp3";
        return info;
    }

    std::vector<RecordInfo> History() const { return ReadRecordFile(HistoryPath()); }

    TempHome m_home;
};

// What the next start finds: a recording cut short (its file plays), one whose file is gone,
// one already entered before the journal could be cleared, a FIFO in a recording's place, one
// killed before any sound reached its file, and the recording in progress. Only the first is
// entered, with the length its file holds; the empty file goes.
TEST_F(RecordingJournalTest, EntersEachJournalledRecordingWhoseFileExistsOnce)
{
    const RecordInfo cut = Entry("cut", "100");
    const RecordInfo gone = Entry("gone", "200");
    const RecordInfo entered = Entry("entered", "300");
    const RecordInfo fifo = Entry("fifo", "400");
    const RecordInfo running = Entry("running", "500");
    const RecordInfo empty = Entry("empty", "600");
    QFile emptyFile(empty.strFile);
    ASSERT_TRUE(emptyFile.open(QIODevice::WriteOnly));
    emptyFile.close();
    ASSERT_TRUE(MakeMp3(cut.strFile, 3200));
    ASSERT_TRUE(MakeMp3(entered.strFile, 1000));
    ASSERT_TRUE(MakeMp3(running.strFile, 1000));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo.strFile).constData(), 0600), 0);
    RecordInfo enteredBefore = entered;
    enteredBefore.strName = "entered,other"; // the entry as finished, its name grown since
    enteredBefore.nDuration = 1;
    {
        CRecordStore store;
        store.Open(HistoryPath());
        ASSERT_TRUE(store.AddRecord(enteredBefore));
    }
    CRecordingJournal journal(JournalPath());
    for (const RecordInfo& info : {cut, gone, entered, fifo, running, empty})
        journal.Put(info);
    RecordInfo renamed = cut;
    renamed.strName = "cut,joined";
    journal.Put(renamed); // replaces the entry of its file
    ASSERT_TRUE(journal.WaitUntilWritten(std::chrono::seconds(20)));
    EXPECT_EQ(CRecordingJournal(JournalPath()).Read(), journal.Read()) << "the file follows";
    EXPECT_EQ(journal.Read().size(), 6u);

    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        CRecordStore store;
        store.Open(HistoryPath());
        journal.EnterInto(store, {running.strFile});
        store.ReleaseDocument();
        RecordInfo expected = renamed;
        expected.nDuration = 3;
        EXPECT_EQ(History(), (std::vector<RecordInfo>{enteredBefore, expected}));
        const std::vector<RecordInfo> left = journal.Read();
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].strFile, running.strFile) << "the recording in progress stays";
        EXPECT_FALSE(QFile::exists(empty.strFile));
    }
    journal.Remove(running.strFile);
    ASSERT_TRUE(journal.WaitUntilWritten(std::chrono::seconds(20)));
    EXPECT_FALSE(QFile::exists(JournalPath())) << "an empty journal leaves no file";
}

// The history cannot be written at the start: the entry waits in the store, and stays in the
// journal until it is written, so even a failed exit does not lose it.
TEST_F(RecordingJournalTest, AnEntryTheHistoryCannotTakeYetStaysJournalled)
{
    const RecordInfo cut = Entry("cut", "100");
    ASSERT_TRUE(MakeMp3(cut.strFile, 1000));
    CRecordingJournal journal(JournalPath());
    journal.Put(cut);
    CRecordStore store;
    store.Open(HistoryPath());
    store.ReleaseDocument();
    ASSERT_TRUE(QDir().mkpath(HistoryPath())); // a folder where the file would go

    journal.EnterInto(store);
    EXPECT_TRUE(store.IsAddPending(cut.strFile));
    ASSERT_EQ(journal.Read().size(), 1u);

    ASSERT_TRUE(QDir().rmdir(HistoryPath()));
    EXPECT_TRUE(store.WritePendingChanges());
    journal.EnterInto(store);
    EXPECT_EQ(History().size(), 1u);
    EXPECT_TRUE(journal.Read().empty());
}

} // namespace
