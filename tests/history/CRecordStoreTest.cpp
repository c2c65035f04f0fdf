/*
 * Checks a store that keeps call records in an XML file under a temporary home. Each test opens a
 * CRecordStore on record.xml with a clock that returns m_now, so the element names a save writes
 * can be predicted. Tests read back through GetCount and ReadRecord, or parse the file with
 * pugixml to check its exact shape. They cover the duplicate rule, line breaks in notes, repairs
 * of missing children, failed and pending saves after ReleaseDocument, files damaged or replaced
 * on disk, the events sent to a listener, and the process-wide instance.
 */
#include "history/CRecordStore.h"

#include "tests/history/FileSizeLimit.h"
#include "tests/history/XmlFiles.h"
#include "tests/support/DebugLines.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <pugixml.hpp>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utility>

using namespace ovento;
using namespace ovento::test;

namespace {

// 2009-11-12 09:30:15 UTC
constexpr std::int64_t kAddedAt = 1258018215;

// The file MakeRecord gives a record of that name (in any case).
QString FileOf(const QString& name)
{
    // The name is lowercased, so FileOf("B") and FileOf("b") give the same path; tests use this to
    // find a record by a name written in another case.
    return "/home/u/Documents/Ovento/" + name.toLower() + "_2009-11-12_10-30-15.mp3";
}

RecordInfo MakeRecord(const QString& name, const QString& time)
{
    // Every made record has type 2, is new and lasts 75; only its name and time vary, and its file
    // follows from the name.
    RecordInfo info;
    info.nType = 2;
    info.bNew = true;
    info.nDuration = 75;
    info.strName = name;
    info.strTime = time;
    info.strFile = FileOf(name);
    return info;
}

class RecordStoreTest : public ::testing::Test
{
protected:
    QString Path() const { return m_home.dataHome() + "/Ovento/record.xml"; }

    // The data folder must exist before any save; the tests that rename it away rely on it being
    // there first.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(m_home.dataHome() + "/Ovento")); }

    // A store on record.xml whose clock stands still unless the test moves it.
    std::unique_ptr<CRecordStore> OpenStore()
    {
        // The lambda reads m_now on every call, so moving m_now moves the store's clock; the store
        // must not outlive the fixture.
        auto store = std::make_unique<CRecordStore>([this] { return m_now; });
        store->Open(Path());
        return store;
    }

    std::vector<RecordInfo> ReadAll(CRecordStore& store)
    {
        std::vector<RecordInfo> records;
        const int count = store.GetCount();
        for (int i = 0; i < count; ++i) {
            RecordInfo info;
            // A failed read is reported with its index, but the default-filled info is still
            // pushed, so the sizes stay comparable.
            EXPECT_TRUE(store.ReadRecord(i, info)) << i;
            records.push_back(info);
        }
        return records;
    }

    void WriteRecordFile(const QByteArray& records)
    {
        // Wraps hand-written record elements in the same declaration, root and list the store
        // writes, for files the store never saved itself.
        WriteFileBytes(Path(), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
                               "<tabra><list>" +
                                   records + "</list></tabra>\n");
    }

    TempHome m_home;
    // Tests increase m_now so that later adds fall in later clock seconds.
    std::int64_t m_now = kAddedAt;
};

TEST_F(RecordStoreTest, FileHasTheDocumentedShapeAndReadsBackIdentically)
{
    RecordInfo first = MakeRecord("alice", "1258018100");
    // The note mixes a CRLF, a lone trailing LF, markup characters and a non-ASCII letter, to test
    // escaping and line-break handling at once.
    first.strNote = QString::fromUtf8("a\r\nb & <c> \"Zoë\"\n");
    RecordInfo second = MakeRecord("bob,carol", "1258018200");
    second.nType = 1;
    second.bNew = false;
    second.nDuration = 0;
    {
        auto store = OpenStore();
        EXPECT_EQ(store->GetCount(), 0);
        ASSERT_TRUE(store->AddRecord(first));
        // One hour later, so the second element name differs from the first by that hour.
        m_now += 3600;
        ASSERT_TRUE(store->AddRecord(second));
    }
    EXPECT_TRUE(XmllintAccepts(Path()));

    pugi::xml_document document;
    // parse_declaration keeps the XML declaration as a node, so its standalone attribute can be
    // checked.
    ASSERT_TRUE(document.load_file(QFile::encodeName(Path()).constData(),
                                   pugi::parse_default | pugi::parse_declaration));
    const pugi::xml_node declaration = document.first_child();
    EXPECT_EQ(declaration.type(), pugi::node_declaration);
    EXPECT_STREQ(declaration.attribute("standalone").value(), "no");
    const pugi::xml_node root = document.document_element();
    EXPECT_STREQ(root.name(), "tabra");
    // The root holds exactly one child, the list.
    EXPECT_EQ(std::distance(root.begin(), root.end()), 1);
    std::vector<std::string> names;
    for (const pugi::xml_node record : root.child("list").children())
        names.push_back(record.name());
    // Element names follow the store's clock at each add, with the hour between them showing, not
    // the records' own time fields.
    EXPECT_EQ(names, (std::vector<std::string>{"rec20091112093015", "rec20091112103015"}));
    std::vector<std::string> children;
    for (const pugi::xml_node child : root.child("list").first_child().children())
        children.push_back(child.name());
    // The children must appear in exactly this order.
    EXPECT_EQ(children, (std::vector<std::string>{"name", "time", "file", "type", "duration", "new",
                                                  "note"}));
    const pugi::xml_node stored = root.child("list").first_child();
    // The CRLF is stored as "alinedd", while the lone LF, the markup and the UTF-8 letter come
    // back as written once pugixml unescapes them.
    EXPECT_STREQ(stored.child_value("note"), "aalineddb & <c> \"Zo\xc3\xab\"\n");
    EXPECT_STREQ(stored.child_value("type"), "2");
    // Booleans are written as true and false.
    EXPECT_STREQ(stored.child_value("new"), "true");
    EXPECT_STREQ(root.child("list").last_child().child_value("new"), "false");

    auto store = OpenStore();
    // Reading the file back gives records equal to the ones added, note included.
    EXPECT_EQ(ReadAll(*store), (std::vector<RecordInfo>{first, second}));
}

TEST_F(RecordStoreTest, AStoreThatAddsNothingLeavesNoFile)
{
    auto store = OpenStore();
    EXPECT_EQ(store->GetCount(), 0);
    RecordInfo info;
    EXPECT_FALSE(store->ReadRecord(0, info));
    // Delete and mark on an empty store both answer false, and neither writes a file.
    EXPECT_FALSE(store->DeleteRecord("a", "1", FileOf("a")));
    EXPECT_FALSE(store->MarkRecordRead("a", "1", FileOf("a")));
    EXPECT_FALSE(QFile::exists(Path()));
}

// A record is its name and time (in any case) and its file: two recordings of one partner that
// start in the same second are two records, while the same recording again is refused.
TEST_F(RecordStoreTest, OnlyTheSameNameTimeAndFileIsADuplicate)
{
    struct Case
    {
        const char* title;
        QString name;
        QString time;
        QString file;
        bool added;
    };
    // First, the same name and time in another case with the same file is refused. Second, the
    // same second with another file is added. Third, another time with the same file is added.
    const Case cases[] = {
        {"SameFileAnyCase", "aLICE", "12AB", FileOf("alice"), false},
        {"SameSecondOtherFile", "Alice", "12ab", FileOf("alice").replace(".mp3", " (2).mp3"), true},
        {"OtherSecondSameFile", "Alice", "13ab", FileOf("alice"), true},
    };
    for (const Case& c : cases) {
        auto store = OpenStore();
        ASSERT_TRUE(store->AddRecord(MakeRecord("Alice", "12ab"))) << c.title;
        // The snapshot lets the test show that a refused add leaves the file byte for byte as it
        // was.
        const QByteArray before = ReadFileBytes(Path());
        RecordInfo again = MakeRecord(c.name, c.time);
        again.strFile = c.file;
        // AddRecord returns a ChangeResult; bool() turns it into success or failure.
        EXPECT_EQ(bool(store->AddRecord(again)), c.added) << c.title;
        EXPECT_EQ(store->GetCount(), c.added ? 2 : 1) << c.title;
        if (!c.added) {
            EXPECT_EQ(ReadFileBytes(Path()), before) << c.title;
        }
        // Each record is changed by its own identity alone.
        EXPECT_TRUE(store->MarkRecordRead(c.name, c.time, c.file)) << c.title;
        EXPECT_TRUE(store->DeleteRecord(c.name, c.time, c.file)) << c.title;
        EXPECT_EQ(store->GetCount(), c.added ? 1 : 0) << c.title;
        // Removing the file gives the next case a fresh history; the old store goes at the end of
        // the iteration.
        ASSERT_TRUE(QFile::remove(Path()));
    }
}

// Holds the note given, the text expected between the note tags in the file, and the note that
// reading returns.
struct NoteCase
{
    const char* note;
    const char* stored;
    const char* readBack;
};

class NoteTest : public RecordStoreTest, public ::testing::WithParamInterface<NoteCase>
{};

TEST_P(NoteTest, LineBreaksTravelAsAlinedd)
{
    const NoteCase& c = GetParam();
    RecordInfo info = MakeRecord("alice", "1");
    info.strNote = QString::fromUtf8(c.note);
    // The temporary store is destroyed at the end of the statement, after its save; the add's
    // result is not checked here.
    OpenStore()->AddRecord(info);
    // An empty note may be written as a self-closing element, so an empty expected text also
    // passes on that form.
    EXPECT_TRUE(ReadFileBytes(Path()).contains(QByteArray("<note>") + c.stored + "</note>") ||
                (*c.stored == 0 && ReadFileBytes(Path()).contains("<note />")))
        << ReadFileBytes(Path()).constData();
    RecordInfo read;
    ASSERT_TRUE(OpenStore()->ReadRecord(0, read));
    EXPECT_EQ(read.strNote, QString::fromUtf8(c.readBack));
}

// "a\r\nb" is stored as aalineddb and reads back as a\r\nb. "say alinedd" is stored unchanged but
// reads back with a CRLF, so that literal text does not survive a round trip. A lone "\n" is kept
// as it is, and empty stays empty.
INSTANTIATE_TEST_SUITE_P(Notes, NoteTest,
                         ::testing::Values(NoteCase{"a\r\nb", "aalineddb", "a\r\nb"},
                                           NoteCase{"say alinedd", "say alinedd", "say \r\n"},
                                           NoteCase{"\r\n\r\n", "alineddalinedd", "\r\n\r\n"},
                                           NoteCase{"one\ntwo", "one\ntwo", "one\ntwo"},
                                           NoteCase{"", "", ""}));

TEST_F(RecordStoreTest, MissingChildrenReadAsDefaultsAndAreRepairedOnTheNextSave)
{
    // The first record lacks duration and note and spells new as TRUE; the second lacks file,
    // type, duration and note and spells new as 1.
    WriteRecordFile("<rec20091112093015><name>alice</name><time>1</time>"
                    "<file>/a.mp3</file><type>1</type><new>TRUE</new></rec20091112093015>"
                    "<rec20091112093016><name>bob</name><time>2</time><new>1</new>"
                    "</rec20091112093016>");
    auto store = OpenStore();
    ASSERT_EQ(store->GetCount(), 2);
    const std::vector<RecordInfo> records = ReadAll(*store);
    EXPECT_EQ(records[0].strNote, "");
    EXPECT_EQ(records[0].nDuration, 0);
    EXPECT_TRUE(records[0].bNew) << "TRUE in any case reads as true";
    EXPECT_FALSE(records[1].bNew) << "1 is not a boolean";
    EXPECT_EQ(records[1].nType, 0);
    EXPECT_EQ(records[1].strFile, "");

    // "ALICE" finds "alice" because names match in any case; the save then rewrites both records
    // with their children filled in.
    ASSERT_TRUE(store->MarkRecordRead("ALICE", "1", "/a.mp3"));
    const QByteArray bytes = ReadFileBytes(Path());
    EXPECT_TRUE(bytes.contains("<duration>0</duration>")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("<note />"));
    // The marked record becomes false, and the second record's unreadable 1 is also written as
    // false.
    EXPECT_TRUE(bytes.contains("<new>false</new>"));
    EXPECT_FALSE(bytes.contains("<new>1</new>"));
    EXPECT_FALSE(bytes.contains("TRUE"));
}

TEST_F(RecordStoreTest, ReadingPastTheEndFailsWithItsDiagnostic)
{
    auto store = OpenStore();
    ASSERT_TRUE(store->AddRecord(MakeRecord("alice", "1")));
    DebugLines lines;
    RecordInfo info;
    // Both the index equal to the count and -1 fail, and each logs one line.
    EXPECT_FALSE(store->ReadRecord(store->GetCount(), info));
    EXPECT_FALSE(store->ReadRecord(-1, info));
    EXPECT_EQ(lines.Lines(),
              (QStringList{"read record xml exception", "read record xml exception"}));
    EXPECT_EQ(info, RecordInfo()) << "nothing was read into it";
}

TEST_F(RecordStoreTest, DeleteAndMarkFindRecordsByNameAndTime)
{
    auto store = OpenStore();
    // All four records share the time "100"; moving the clock gives each add its own second.
    for (const char* name : {"a", "b", "c", "d"}) {
        ASSERT_TRUE(store->AddRecord(MakeRecord(name, "100")));
        ++m_now;
    }
    const QByteArray before = ReadFileBytes(Path());
    // A wrong time or an unknown name is refused, and the file is not rewritten.
    EXPECT_FALSE(store->DeleteRecord("b", "101", FileOf("b")));
    EXPECT_FALSE(store->MarkRecordRead("x", "100", FileOf("x")));
    EXPECT_EQ(ReadFileBytes(Path()), before);

    ASSERT_EQ(ReadAll(*store).size(), 4u);
    // "B" finds "b", and FileOf("B") lowercases to b's file.
    EXPECT_TRUE(store->DeleteRecord("B", "100", FileOf("B")));
    EXPECT_TRUE(store->MarkRecordRead("c", "100", FileOf("c")));
    std::vector<RecordInfo> records = ReadAll(*store);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].strName, "a");
    EXPECT_EQ(records[1].strName, "c");
    // Marking changes only bNew and keeps the record in its place.
    EXPECT_FALSE(records[1].bNew) << "marked as played, in its place";
    EXPECT_EQ(records[2].strName, "d");
    EXPECT_TRUE(records[2].bNew);

    // What the file holds is what the store holds.
    auto reopened = OpenStore();
    EXPECT_EQ(ReadAll(*reopened), records);
}

TEST_F(RecordStoreTest, RecordsAddedInOneSecondGetTheirOwnElements)
{
    auto store = OpenStore();
    // All three are added in one clock second, and "a" appears twice with different times.
    const std::vector<RecordInfo> added = {MakeRecord("a", "1"), MakeRecord("b", "1"),
                                           MakeRecord("a", "2")};
    for (const RecordInfo& info : added)
        ASSERT_TRUE(store->AddRecord(info));
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(QFile::encodeName(Path()).constData()));
    std::vector<std::string> names;
    for (const pugi::xml_node record : document.document_element().child("list").children())
        names.push_back(record.name());
    // The second and third adds in one second get _1 and _2 added to the base name.
    EXPECT_EQ(names, (std::vector<std::string>{"rec20091112093015", "rec20091112093015_1",
                                               "rec20091112093015_2"}));

    auto reopened = OpenStore();
    EXPECT_EQ(ReadAll(*reopened), added);
    CXmlNode node;
    // SearchNode fills node with the matching record's element.
    EXPECT_TRUE(reopened->SearchNode("b", "1", node));
    EXPECT_EQ(node.GetChild("time").GetText(), "1");
    EXPECT_TRUE(reopened->DeleteRecord("a", "2", FileOf("a")));
    EXPECT_TRUE(reopened->DeleteRecord("a", "1", FileOf("a")));
    // After the base and _2 elements are deleted, a new add must not clash with the remaining _1;
    // the test checks only that both records are found and the count is 2.
    ASSERT_TRUE(reopened->AddRecord(MakeRecord("c", "3")));
    EXPECT_TRUE(reopened->SearchNode("b", "1", node));
    EXPECT_TRUE(reopened->SearchNode("c", "3", node));
    EXPECT_EQ(reopened->GetCount(), 2);
}

TEST_F(RecordStoreTest, OlderFilesWithRepeatedElementNamesStillWork)
{
    // Two elements share one name, as an older file may have; the store must still read and change
    // each by its name and time.
    WriteRecordFile("<rec20091112093015><name>a</name><time>1</time></rec20091112093015>"
                    "<rec20091112093015><name>b</name><time>2</time></rec20091112093015>");
    auto store = OpenStore();
    ASSERT_EQ(ReadAll(*store).size(), 2u);
    EXPECT_EQ(ReadAll(*store)[1].strName, "b");
    // An empty file argument matches a record that has no file child.
    EXPECT_TRUE(store->MarkRecordRead("b", "2", ""));
    ASSERT_TRUE(store->AddRecord(MakeRecord("c", "3")));
    EXPECT_EQ(ReadAll(*store)[2].strName, "c");
    // Because the base name is already in use, the new record gets the _1 suffix.
    EXPECT_TRUE(ReadFileBytes(Path()).contains("rec20091112093015_1"));
}

TEST_F(RecordStoreTest, StrayTextInTheListIsSkippedBySearch)
{
    // The text "stray" sits between the two record elements.
    WriteRecordFile("<rec0><name>z</name><time>0</time></rec0>stray"
                    "<rec1><name>a</name><time>1</time></rec1>");
    auto store = OpenStore();
    // The text node counts as a child, so index 1 cannot be read as a record while index 2 can.
    EXPECT_EQ(store->GetCount(), 3) << "every child of the list counts";
    RecordInfo info;
    EXPECT_FALSE(store->ReadRecord(1, info));
    EXPECT_TRUE(store->ReadRecord(2, info));
    RecordInfo same = MakeRecord("a", "1");
    same.strFile = "";
    // Duplicate search skips the stray text and still reaches the record after it, so this add is
    // refused and the delete finds it.
    EXPECT_FALSE(store->AddRecord(same));
    EXPECT_TRUE(store->DeleteRecord("a", "1", ""));
}

TEST_F(RecordStoreTest, UnreadableFileIsKeptAndTheStoreStartsEmpty)
{
    // The list and record elements are never closed, so the file cannot be parsed.
    const QByteArray broken = "<tabra><list><rec1><name>a</name>";
    WriteFileBytes(Path(), broken);
    DebugLines lines;
    auto store = OpenStore();
    // At Open the broken file is renamed to record.xml.unreadable- plus a suffix, in the same
    // folder.
    const QStringList kept =
        QFileInfo(Path()).dir().entryList({"record.xml.unreadable-*"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    const QString keptPath = QFileInfo(Path()).dir().filePath(kept[0]);
    // Two debug lines come in order: one naming where the file was kept, then the open failure.
    ASSERT_EQ(lines.Lines().size(), 2) << lines.Lines().join("|").toStdString();
    EXPECT_TRUE(lines.Lines()[0].contains(keptPath));
    EXPECT_EQ(lines.Lines()[1], "rec xml file open failed");
    EXPECT_EQ(store->GetCount(), 0);

    ASSERT_TRUE(store->AddRecord(MakeRecord("b", "2")));
    // The next save writes a new record.xml and leaves the kept file untouched.
    EXPECT_EQ(ReadFileBytes(keptPath), broken);
    EXPECT_TRUE(XmllintAccepts(Path()));
    auto reopened = OpenStore();
    EXPECT_EQ(ReadAll(*reopened), std::vector<RecordInfo>{MakeRecord("b", "2")});
}

struct FailedSaveCase
{
    const char* name;
    std::function<CRecordStore::ChangeResult(CRecordStore&)> change;
    std::vector<RecordInfo> afterNextSave; // what the file holds once a later save succeeds
};

std::vector<FailedSaveCase> FailedSaveCases()
{
    RecordInfo readA = MakeRecord("a", "1");
    readA.bNew = false;
    // Each expected list ends with z, whose later add is the save that must also carry the failed
    // change.
    return {
        {"add",
         [](CRecordStore& s) { return s.AddRecord(MakeRecord("b", "2")); },
         {MakeRecord("a", "1"), MakeRecord("b", "2"), MakeRecord("z", "9")}},
        {"delete",
         [](CRecordStore& s) { return s.DeleteRecord("a", "1", FileOf("a")); },
         {MakeRecord("z", "9")}},
        {"mark",
         [](CRecordStore& s) { return s.MarkRecordRead("a", "1", FileOf("a")); },
         {readA, MakeRecord("z", "9")}},
    };
}

// The data folder vanishes under the store (as good as read-only or full, even for root): the
// change is reported as failed, stays in memory, and reaches the file with the next save.
TEST_F(RecordStoreTest, AFailedSaveIsReportedAndTheChangeWrittenByTheNextSave)
{
    const QString folder = m_home.dataHome() + "/Ovento";
    for (const FailedSaveCase& c : FailedSaveCases()) {
        QFile::remove(Path());
        auto store = OpenStore();
        ASSERT_TRUE(store->AddRecord(MakeRecord("a", "1"))) << c.name;
        // With the folder renamed away, the save has nowhere to write.
        ASSERT_TRUE(QDir().rename(folder, folder + ".away")) << c.name;
        DebugLines lines;
        ++m_now;
        EXPECT_FALSE(c.change(*store)) << c.name;
        // Exactly one line is logged, from the failed save, and it names the file.
        ASSERT_EQ(lines.Lines().size(), 1) << c.name;
        EXPECT_TRUE(lines.Lines()[0].startsWith("CXml::Save( " + Path() + " ) failed:")) << c.name;

        ASSERT_TRUE(QDir().rename(folder + ".away", folder)) << c.name;
        ++m_now;
        EXPECT_TRUE(store->AddRecord(MakeRecord("z", "9"))) << c.name;
        // After the folder returns, adding z writes the earlier change as well, and a fresh store
        // sees both.
        EXPECT_EQ(ReadAll(*OpenStore()), c.afterNextSave) << c.name;
    }
}

// The save fails while the file stays readable, so a reload would find the change missing:
// the store must keep the document that holds it.
TEST_F(RecordStoreTest, AFailedSaveAfterAReleaseIsKeptForTheNextSave)
{
    for (const FailedSaveCase& c : FailedSaveCases()) {
        QFile::remove(Path());
        ASSERT_TRUE(OpenStore()->AddRecord(MakeRecord("a", "1"))) << c.name;
        const QByteArray before = ReadFileBytes(Path());
        auto store = OpenStore();
        // ReadAll loads the document, and ReleaseDocument drops it, so the next change must load
        // the file again.
        ReadAll(*store);
        store->ReleaseDocument();
        DebugLines lines;
        ++m_now;
        {
            // While limit is in scope, the change's save fails, yet the file on disk still holds
            // its old content.
            const FileSizeLimit limit(16);
            EXPECT_FALSE(c.change(*store)) << c.name;
        }
        ASSERT_EQ(lines.Lines().size(), 1) << c.name;
        EXPECT_TRUE(lines.Lines()[0].startsWith("CXml::Save( " + Path() + " ) failed:")) << c.name;
        // The failed save left the file exactly as it was.
        EXPECT_EQ(ReadFileBytes(Path()), before) << c.name;

        ++m_now;
        EXPECT_TRUE(store->AddRecord(MakeRecord("z", "9"))) << c.name;
        EXPECT_EQ(ReadAll(*OpenStore()), c.afterNextSave) << c.name;
    }
}

// The folder is gone at the reload: the change cannot be written and stays pending. Once the
// folder is back, it is applied to the history the file holds, never written over it.
TEST_F(RecordStoreTest, AChangeMadeWhileTheFolderWasGoneIsAppliedToTheHistoryWhenItIsBack)
{
    ASSERT_TRUE(OpenStore()->AddRecord(MakeRecord("a", "1")));
    auto store = OpenStore();
    ReadAll(*store);
    store->ReleaseDocument();
    const QString folder = m_home.dataHome() + "/Ovento";
    ASSERT_TRUE(QDir().rename(folder, folder + ".away"));
    ++m_now;
    // With the document released and the folder gone, the file cannot be loaded, so the change is
    // Pending rather than applied; Get() yields the enum value.
    EXPECT_EQ(store->AddRecord(MakeRecord("b", "2")).Get(), CRecordStore::ChangeResult::Pending);
    EXPECT_TRUE(store->HasPendingChanges());
    ASSERT_TRUE(QDir().rename(folder + ".away", folder));
    ++m_now;
    // This save loads the file again, applies the pending b and then z, so the history reads a, b,
    // z rather than b and z alone.
    EXPECT_TRUE(store->AddRecord(MakeRecord("z", "9")));
    EXPECT_FALSE(store->HasPendingChanges());
    EXPECT_EQ(ReadAll(*OpenStore()),
              (std::vector<RecordInfo>{MakeRecord("a", "1"), MakeRecord("b", "2"),
                                       MakeRecord("z", "9")}));
}

// One store holds its document throughout, the other lets it go after reading, as the main
// window does, and so loads the file for every change. Their files must stay byte for byte
// the same: the repairs made while reading, the element names of records added within one
// second, and every spelling of a note.
TEST_F(RecordStoreTest, ChangesAfterAReleaseWriteWhatAHeldDocumentWrites)
{
    // Record a has new spelled TRUE and lacks several children; b has a note of two spaces.
    WriteRecordFile("<rec20091112093015><name>a</name><time>1</time><new>TRUE</new>"
                    "</rec20091112093015>"
                    "<rec20091112093016><name>b</name><time>2</time><file>/b.mp3</file>"
                    "<type>1</type><duration>5</duration><new>true</new><note>  </note>"
                    "</rec20091112093016>");
    const QString heldPath = m_home.dataHome() + "/Ovento/held.xml";
    // The copy gives both stores identical bytes to start from.
    ASSERT_TRUE(QFile::copy(Path(), heldPath));
    CRecordStore held([this] { return m_now; });
    held.Open(heldPath);
    CRecordStore released([this] { return m_now; });
    released.Open(Path());
    // Both stores load their documents here, but only released lets go of its document afterwards.
    EXPECT_EQ(ReadAll(held), ReadAll(released));
    released.ReleaseDocument();

    RecordInfo blankNote = MakeRecord("c", "3");
    blankNote.strNote = " \t ";
    RecordInfo markedUpNote = MakeRecord("d", "4");
    markedUpNote.strNote = QString::fromUtf8("x\ry & <z>\r\n\xc3\xab");
    const RecordInfo emptyNote = MakeRecord("e", "5");
    // m_now never moves here, so every add falls in the clock second of the file's first element
    // name.
    const std::vector<
        std::pair<const char*, std::function<CRecordStore::ChangeResult(CRecordStore&)>>>
        steps = {
            {"add a blank note",
             [&](CRecordStore& s) {
                 return s.AddRecord(blankNote);
             }},
            {"add in the same second",
             [&](CRecordStore& s) {
                 return s.AddRecord(markedUpNote);
             }},
            {"add a third in it",
             [&](CRecordStore& s) {
                 return s.AddRecord(emptyNote);
             }},
            {"mark the repaired record",
             [](CRecordStore& s) {
                 return s.MarkRecordRead("A", "1", "");
             }},
            {"delete",
             [](CRecordStore& s) {
                 return s.DeleteRecord("b", "2", "/b.mp3");
             }},
            {"add after a delete",
             [](CRecordStore& s) {
                 return s.AddRecord(MakeRecord("f", "6"));
             }},
        };
    for (const auto& [name, change] : steps) {
        EXPECT_TRUE(change(held)) << name;
        EXPECT_TRUE(change(released)) << name;
        // After every step, both files must match byte for byte.
        EXPECT_EQ(ReadFileBytes(Path()), ReadFileBytes(heldPath)) << name;
    }
    // The four adds, including the one after the delete, take the suffixes _1 to _4 in turn.
    EXPECT_TRUE(ReadFileBytes(Path()).contains("<rec20091112093015_4>"));
    // Record a had no duration in the hand-written file; the first save wrote one.
    EXPECT_TRUE(ReadFileBytes(Path()).contains("<duration>0</duration>")) << "a was repaired";

    CXmlNode node;
    ASSERT_TRUE(released.SearchNode("D", "4", node));
    // Only the CRLF became alinedd; the lone CR, the markup and the UTF-8 letter stay as given.
    EXPECT_EQ(node.GetChild("note").GetText(), QString::fromUtf8("x\ry & <z>alinedd\xc3\xab"));
    EXPECT_EQ(ReadAll(released), ReadAll(held));
}

struct DiskChangeCase
{
    const char* name;
    std::function<void(const QString& path)> change;
    std::vector<RecordInfo> after; // what the file holds once "b" was added
};

// Between the release and the next change the file is changed by someone else: the change
// works on what the file holds now.
TEST_F(RecordStoreTest, AFileChangedOnDiskAfterAReleaseIsWhatTheNextChangeWorksOn)
{
    // If the file is removed, only b remains; if it is replaced, its one record x reads with
    // default fields and b follows it.
    const std::vector<DiskChangeCase> cases = {
        {"removed", [](const QString& path) { QFile::remove(path); }, {MakeRecord("b", "2")}},
        {"replaced by another history",
         [&](const QString&) { WriteRecordFile("<r><name>x</name><time>7</time></r>"); },
         {RecordInfo{0, false, 0, "x", "7", "", ""}, MakeRecord("b", "2")}},
    };
    for (const DiskChangeCase& c : cases) {
        QFile::remove(Path());
        ASSERT_TRUE(OpenStore()->AddRecord(MakeRecord("a", "1"))) << c.name;
        auto store = OpenStore();
        ASSERT_EQ(ReadAll(*store).size(), 1u) << c.name;
        store->ReleaseDocument();
        c.change(Path());
        const QByteArray onDisk = QFile::exists(Path()) ? ReadFileBytes(Path()) : QByteArray();

        // Record a is not in what the file holds now, so the delete is Refused and nothing is
        // written.
        EXPECT_EQ(store->DeleteRecord("a", "1", FileOf("a")).Get(),
                  CRecordStore::ChangeResult::Refused)
            << c.name;
        // The file is compared as it stood after the outside change, or as still absent.
        EXPECT_EQ(QFile::exists(Path()) ? ReadFileBytes(Path()) : QByteArray(), onDisk) << c.name;
        EXPECT_TRUE(store->AddRecord(MakeRecord("b", "2"))) << c.name;
        EXPECT_EQ(ReadAll(*OpenStore()), c.after) << c.name;
    }
}

// Undoes a spoiling of record.xml when it goes. Not a shared_ptr with a deleter: while no
// descriptor is free, a sanitizer cannot check the virtual call a shared_ptr's release makes.
class Spoiled
{
public:
    // Holds one undo action, which runs when the object is destroyed.
    explicit Spoiled(std::function<void()> undo) : m_undo(std::move(undo)) {}
    ~Spoiled()
    {
        if (m_undo)
            m_undo();
    }
    // The exchange empties the moved-from object, so the undo runs only once, from the new owner.
    Spoiled(Spoiled&& other) noexcept : m_undo(std::exchange(other.m_undo, nullptr)) {}
    Spoiled(const Spoiled&) = delete;
    Spoiled& operator=(const Spoiled&) = delete;
    Spoiled& operator=(Spoiled&&) = delete;

private:
    std::function<void()> m_undo;
};

// Until the result goes, no file can be opened: the process has no free descriptor.
Spoiled NoFreeDescriptors()
{
    // The old limits are kept so the undo can restore them.
    rlimit previous{};
    ::getrlimit(RLIMIT_NOFILE, &previous);
    // The soft limit drops to 0 while the hard limit stays, so the soft limit can be raised back
    // again.
    const rlimit none{0, previous.rlim_max};
    ::setrlimit(RLIMIT_NOFILE, &none);
    return Spoiled([previous] { ::setrlimit(RLIMIT_NOFILE, &previous); });
}

// Names how the pending changes get written in each case once the file can be read again.
enum class WrittenBy
{
    NextChange,
    RetryTimer,
    WritePendingChanges
};

struct UnreadableCase
{
    const char* name;
    // Makes record.xml unreadable while the returned object lives; the file comes back as it
    // was afterwards.
    std::function<Spoiled(const QString& path)> spoil;
    WrittenBy writtenBy;
};

// Moves the file aside, lets replace put something else at its path, and returns a guard that
// clears whatever is there and moves the original back.
Spoiled ReplaceFor(const QString& path, const std::function<void()>& replace)
{
    const QString away = path + ".away";
    QFile::rename(path, away);
    replace();
    return Spoiled([path, away] {
        // removeRecursively handles the folder case, and QFile::remove handles a file or a pipe.
        QDir(path).removeRecursively();
        QFile::remove(path);
        QFile::rename(away, path);
    });
}

// After start-up the window shows the history, so a file that cannot be read for a while (a
// writer half-way through, a folder or pipe in its place, no descriptors) must never be set
// aside for an empty history: each change fails and waits, and all of them are written, in
// their order, once the file reads again.
TEST_F(RecordStoreTest, AFileUnreadableAfterTheReleaseIsLeftAloneAndTheChangesWaitForIt)
{
    const std::vector<UnreadableCase> cases = {
        {"half-written in place",
         [](const QString& path) {
             return ReplaceFor(path, [&] { WriteFileBytes(path, "<tabra><list><rec1><name>a"); });
         },
         WrittenBy::NextChange},
        {"a folder in its place",
         [](const QString& path) { return ReplaceFor(path, [&] { QDir().mkpath(path); }); },
         WrittenBy::RetryTimer},
        {"a pipe in its place",
         [](const QString& path) {
             return ReplaceFor(path, [&] { ::mkfifo(QFile::encodeName(path).constData(), 0600); });
         },
         WrittenBy::WritePendingChanges},
        {"no free descriptors", [](const QString&) { return NoFreeDescriptors(); },
         WrittenBy::RetryTimer},
    };
    QDir folder(QFileInfo(Path()).dir());
    for (const UnreadableCase& c : cases) {
        QFile::remove(Path());
        {
            // This store writes a and b and is destroyed when the block ends.
            auto seed = OpenStore();
            ASSERT_TRUE(seed->AddRecord(MakeRecord("a", "1"))) << c.name;
            ++m_now;
            ASSERT_TRUE(seed->AddRecord(MakeRecord("b", "2"))) << c.name;
        }
        // The second argument sets a short interval, so the RetryTimer cases can finish within
        // WaitUntil.
        CRecordStore store([this] { return m_now; }, std::chrono::milliseconds(50));
        std::vector<CRecordStore::Event> events;
        // Events are recorded in the order they arrive.
        store.SetListener([&](CRecordStore::Event event) { events.push_back(event); });
        store.Open(Path());
        ASSERT_EQ(ReadAll(store).size(), 2u) << c.name;
        store.ReleaseDocument();
        const QByteArray before = ReadFileBytes(Path());

        ++m_now;
        {
            // spoiled lives until the block ends, so all three changes and the explicit write meet
            // the unreadable file.
            const Spoiled spoiled = c.spoil(Path());
            EXPECT_EQ(store.DeleteRecord("a", "1", FileOf("a")).Get(),
                      CRecordStore::ChangeResult::Pending)
                << c.name;
            EXPECT_EQ(store.AddRecord(MakeRecord("c", "3")).Get(),
                      CRecordStore::ChangeResult::Pending)
                << c.name;
            EXPECT_EQ(store.MarkRecordRead("b", "2", FileOf("b")).Get(),
                      CRecordStore::ChangeResult::Pending)
                << c.name;
            // An explicit write also fails while the file cannot be read.
            EXPECT_FALSE(store.WritePendingChanges()) << c.name;
        }
        // QDir::System lists pipes too, so a leftover pipe or anything set aside would show here.
        EXPECT_EQ(folder.entryList({"record.xml.*"}, QDir::AllEntries | QDir::System),
                  QStringList())
            << c.name << ": nothing set aside";
        EXPECT_EQ(ReadFileBytes(Path()), before) << c.name;
        // Three pending changes raise only one ChangeNotSaved event.
        EXPECT_EQ(events, std::vector{CRecordStore::Event::ChangeNotSaved}) << c.name;

        ++m_now;
        switch (c.writtenBy) {
        case WrittenBy::NextChange:
            EXPECT_TRUE(store.AddRecord(MakeRecord("d", "4"))) << c.name;
            break;
        case WrittenBy::RetryTimer:
            EXPECT_TRUE(WaitUntil([&] { return !store.HasPendingChanges(); })) << c.name;
            break;
        case WrittenBy::WritePendingChanges:
            EXPECT_TRUE(store.WritePendingChanges()) << c.name;
            break;
        }
        RecordInfo readB = MakeRecord("b", "2");
        readB.bNew = false;
        // Record a is deleted, b is marked read and c is added, all applied in their order.
        std::vector<RecordInfo> expected{readB, MakeRecord("c", "3")};
        if (c.writtenBy == WrittenBy::NextChange)
            expected.push_back(MakeRecord("d", "4"));
        EXPECT_EQ(ReadAll(*OpenStore()), expected) << c.name;
        // Once the changes are written, a single PendingChangesSaved event follows.
        EXPECT_EQ(events, (std::vector{CRecordStore::Event::ChangeNotSaved,
                                       CRecordStore::Event::PendingChangesSaved}))
            << c.name;
    }
}

// Only start-up sets a damaged file aside; the store says so once.
TEST_F(RecordStoreTest, OpenTellsOfAFileItSetAside)
{
    WriteFileBytes(Path(), "<tabra><list><rec1><name>a</name>");
    CRecordStore store;
    std::vector<CRecordStore::Event> events;
    store.SetListener([&](CRecordStore::Event event) { events.push_back(event); });
    store.Open(Path());
    // Open raises SetAside once for the damaged file.
    EXPECT_EQ(events, std::vector{CRecordStore::Event::SetAside});
    EXPECT_TRUE(store.SetAsidePath().startsWith(Path() + ".unreadable-"));
    EXPECT_TRUE(QFile::exists(store.SetAsidePath()));
}

TEST_F(RecordStoreTest, StoreWithoutAPathFailsEveryOperationQuietly)
{
    CRecordStore store;
    store.Open(QString());
    DebugLines lines;
    // With no document, GetCount returns -1, unlike the 0 of an empty one.
    EXPECT_EQ(store.GetCount(), -1);
    EXPECT_FALSE(store.AddRecord(MakeRecord("a", "1")));
    EXPECT_FALSE(store.MarkRecordRead("a", "1", FileOf("a")));
    // MarkRecordRead logs only its search line, while AddRecord logs both the search line and the
    // add line.
    EXPECT_EQ(lines.Lines(), (QStringList{"SearchNode REC Exception", "add record exception",
                                          "SearchNode REC Exception"}));
    // Nothing was written in the home's root.
    EXPECT_EQ(QDir(m_home.root()).entryList(QDir::Files), QStringList());
}

TEST_F(RecordStoreTest, OneProcessWideInstanceUntilDestroyed)
{
    CRecordStore* store = CRecordStore::GetInstance();
    EXPECT_EQ(CRecordStore::GetInstance(), store);
    store->Open(Path());
    ASSERT_TRUE(store->AddRecord(MakeRecord("a", "1")));
    CRecordStore::DestroyInstance();
    // A second DestroyInstance in a row must do no harm.
    CRecordStore::DestroyInstance();
    CRecordStore* fresh = CRecordStore::GetInstance();
    EXPECT_EQ(fresh->GetCount(), -1) << "a new instance has no document until Open";
    fresh->Open(Path());
    EXPECT_EQ(fresh->GetCount(), 1);
    CRecordStore::DestroyInstance();
}

} // namespace
