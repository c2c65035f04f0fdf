/*
 * Exercises CXml, the element tree kept for one file, and its handles CXmlNode and CXmlNodeList,
 * through their public calls alone. Each test opens a document on a path under a TempHome, reads
 * or changes it through handles got from GetRoot and GetChild, saves, and checks the bytes on
 * disk, often with XmllintAccepts. The fixture's helpers build the usual list/item shape.
 * TypedCase rows drive the parameterised accessor rules, and ModifyingCase rows say which calls
 * count as changes. DebugLines catches the log lines that failures and kept-aside files must
 * leave.
 */
#include "history/CXml.h"

#include "history/CXmlException.h"
#include "tests/history/XmlFiles.h"
#include "tests/support/DebugLines.h"
#include "tests/support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace ovento;
using namespace ovento::test;

namespace {

class XmlTest : public ::testing::Test
{
protected:
    // Every file of a test lives under the fixture's own temporary home, so tests never see each
    // other's files.
    QString PathOf(const QString& name) const { return m_home.root() + "/" + name; }

    // An opened document on a fresh path with one "list" under the root holding "item".
    CXmlNode OpenWithItem(CXml& xml, const QString& text)
    {
        // EXPECT rather than ASSERT, because a helper that returns a value cannot use ASSERT's
        // early return.
        EXPECT_TRUE(xml.Open(PathOf("doc.xml")));
        // GetChild adds an element that is missing, so on a fresh path this one call builds list
        // and item under the root.
        CXmlNode item = xml.GetRoot().GetChild("list").GetChild("item");
        EXPECT_TRUE(item.SetText(text));
        return item;
    }

    // The file as saved after loading the text into it and setting list/entry to the value.
    QByteArray SavedWithEntry(const QString& path, const QByteArray& text, const QString& value)
    {
        // The bytes are written raw, so a test can load any shape of file, even one CXml would not
        // write itself.
        WriteFileBytes(path, text);
        CXml xml;
        EXPECT_TRUE(xml.Open(path));
        // GetChild adds entry when it is absent, so the save always holds a change on top of what
        // was loaded.
        xml.GetRoot().GetChild("list").GetChild("entry").SetText(value);
        EXPECT_TRUE(xml.Save());
        return ReadFileBytes(path);
    }

    TempHome m_home;
};

TEST_F(XmlTest, NewDocumentSavesDeclarationAndEmptyRoot)
{
    CXml xml;
    const QString path = PathOf("new.xml");
    ASSERT_TRUE(xml.Open(path));
    // GetRoot alone creates the root element, and that root is all the saved file then holds.
    xml.GetRoot();
    ASSERT_TRUE(xml.Save());
    const QByteArray bytes = ReadFileBytes(path);
    EXPECT_TRUE(bytes.startsWith(R"(<?xml version="1.0" encoding="UTF-8" standalone="no"?>)"))
        << bytes.constData();
    EXPECT_TRUE(bytes.contains("<tabra />")) << bytes.constData();
    EXPECT_TRUE(XmllintAccepts(path));
}

TEST_F(XmlTest, OpeningAMissingFileWritesNothing)
{
    CXml xml;
    // Open of a missing file still returns true and elements can be added in memory; nothing
    // reaches the disk until Save, so the folder stays empty.
    ASSERT_TRUE(xml.Open(PathOf("missing.xml")));
    xml.GetRoot().GetChild("list");
    EXPECT_FALSE(QFile::exists(PathOf("missing.xml")));
    EXPECT_EQ(QDir(m_home.root()).entryList(QDir::Files), QStringList());
}

TEST_F(XmlTest, SaveWithoutPathOnUnopenedDocumentDoesNothing)
{
    CXml xml;
    // With no path and nothing opened, Save has nothing to write and reports success, while
    // GetRoot throws because no document exists.
    EXPECT_TRUE(xml.Save());
    EXPECT_THROW(xml.GetRoot(), CXmlException);
}

TEST_F(XmlTest, SaveToAPathRemembersIt)
{
    CXml xml;
    // An empty path gives an open document without a file; Save with a path writes there and keeps
    // that path, so the later Save overwrites first.xml with "two".
    ASSERT_TRUE(xml.Open(QString()));
    xml.GetRoot().GetChild("list").SetText("one");
    ASSERT_TRUE(xml.Save(PathOf("first.xml")));
    xml.GetRoot().GetChild("list").SetText("two");
    ASSERT_TRUE(xml.Save());
    EXPECT_TRUE(ReadFileBytes(PathOf("first.xml")).contains("<list>two</list>"));
}

TEST_F(XmlTest, GetChildFindsTheSameElementTwice)
{
    CXml xml;
    ASSERT_TRUE(xml.Open(PathOf("doc.xml")));
    CXmlNode root = xml.GetRoot();
    // GetChild returns the existing element of that name instead of adding a second one, so the
    // root still has a single child.
    root.GetChild("list").SetText("x");
    EXPECT_EQ(root.GetChild("list").GetText(), "x");
    EXPECT_EQ(root.GetChildNodes().GetLength(), 1);
}

TEST_F(XmlTest, ItemPastTheEndIsNullAndRaisesEPointer)
{
    CXml xml;
    ASSERT_TRUE(xml.Open(PathOf("doc.xml")));
    CXmlNode list = xml.GetRoot().GetChild("list");
    list.GetChild("a");
    list.GetChild("b");
    const CXmlNodeList items = list.GetChildNodes();
    ASSERT_EQ(items.GetLength(), 2);
    EXPECT_FALSE(items.GetItem(1).IsNull());
    // GetItem with an index equal to the length, or a negative one, yields a null node instead of
    // throwing; using that node, as GetChild does here, throws CXmlException with E_POINTER.
    const CXmlNode past = items.GetItem(items.GetLength());
    EXPECT_TRUE(past.IsNull());
    EXPECT_TRUE(items.GetItem(-1).IsNull());
    try {
        past.GetChild("x");
        FAIL() << "no exception";
    } catch (const CXmlException& error) {
        EXPECT_EQ(error.Code(), E_POINTER);
    }
    // A default-built node is null as well: reading its text gives an empty string and SetText
    // reports false, while the calls that need an element throw.
    CXmlNode null;
    EXPECT_EQ(null.GetText(), QString());
    EXPECT_FALSE(null.SetText("x"));
    EXPECT_THROW(null.GetChildNodes(), CXmlException);
    EXPECT_THROW(null.Remove(), CXmlException);
    EXPECT_THROW(null.GetLong(0), CXmlException);
}

TEST_F(XmlTest, ItemsReadInAnyOrderAfterChanges)
{
    CXml xml;
    ASSERT_TRUE(xml.Open(PathOf("doc.xml")));
    CXmlNode list = xml.GetRoot().GetChild("list");
    for (int i = 0; i < 6; ++i)
        list.GetChild(QString("n%1").arg(i)).SetLong(i);
    // The list follows its parent's children: items read right in any order, and after a Remove or
    // a new GetChild its length and indices match the children as they now stand.
    const CXmlNodeList items = list.GetChildNodes();
    for (const int i : {0, 1, 2, 5, 3, 0, 4})
        EXPECT_EQ(items.GetItem(i).GetLong(-1), i);
    CXmlNode third = items.GetItem(2);
    // Remove detaches the element and makes this handle null; the later items move up one, so
    // index 2 now holds n3.
    third.Remove();
    EXPECT_TRUE(third.IsNull());
    EXPECT_EQ(items.GetLength(), 5);
    EXPECT_EQ(items.GetItem(2).GetLong(-1), 3);
    list.GetChild("n6").SetLong(6);
    EXPECT_EQ(items.GetLength(), 6);
    EXPECT_EQ(items.GetItem(5).GetLong(-1), 6);
}

// One row of the accessor rules: the stored text, which call reads it with which fallback, what
// the call returns and the text left in the element, so each row shows both the reading and any
// repair.
struct TypedCase
{
    const char* stored;
    const char* call; // "bool" or "long" or "text"
    const char* fallback;
    const char* value; // what the call returns, as text
    const char* after; // the element's text afterwards
};

class TypedAccessor : public XmlTest, public ::testing::WithParamInterface<TypedCase>
{};

TEST_P(TypedAccessor, ReadsAndRepairsAsTheTextRulesSay)
{
    const TypedCase& c = GetParam();
    CXml xml;
    // OpenWithItem stores the row's text in list/item of a fresh document before the call under
    // test reads it.
    CXmlNode item = OpenWithItem(xml, QString::fromUtf8(c.stored));
    const QString call = QString::fromLatin1(c.call);
    QString value;
    // The row's fallback is text: for bool it counts as true only when it equals "true", for long
    // it is parsed with toInt.
    if (call == "bool")
        value = item.GetBool(QByteArray(c.fallback) == "true") ? "true" : "false";
    else if (call == "long")
        value = QString::number(item.GetLong(QByteArray(c.fallback).toInt()));
    else
        value = item.GetText(QString::fromUtf8(c.fallback));
    EXPECT_EQ(value, QString::fromUtf8(c.value));
    EXPECT_EQ(item.GetText(), QString::fromUtf8(c.after));
}

// A bool reads TRUE or False whatever the case and leaves such text alone, but other text such as
// "yes" or "1" is rewritten as the returned value. An empty element returns the fallback and gets
// it written. A long takes a leading number past blanks and a plus sign and keeps the text,
// saturates at the int range, and reads "abc" as 0, not the fallback.
INSTANTIATE_TEST_SUITE_P(
    Rules, TypedAccessor,
    ::testing::Values(
        TypedCase{"TRUE", "bool", "false", "true", "TRUE"},
        TypedCase{"False", "bool", "true", "false", "False"},
        TypedCase{"yes", "bool", "false", "false", "false"},
        TypedCase{"1", "bool", "true", "true", "true"},
        TypedCase{"", "bool", "true", "true", "true"}, TypedCase{"", "long", "0", "0", "0"},
        TypedCase{"", "long", "-12", "-12", "-12"}, TypedCase{"42abc", "long", "0", "42", "42abc"},
        TypedCase{"  -7", "long", "5", "-7", "  -7"}, TypedCase{"+8", "long", "5", "8", "+8"},
        TypedCase{"abc", "long", "5", "0", "abc"},
        TypedCase{"99999999999", "long", "0", "2147483647", "99999999999"},
        TypedCase{"-99999999999", "long", "0", "-2147483648", "-99999999999"},
        TypedCase{"", "text", "dflt", "dflt", "dflt"},
        TypedCase{"kept", "text", "dflt", "kept", "kept"}, TypedCase{"", "text", "", "", ""}));

TEST_F(XmlTest, TextRoundTripsThroughTheFile)
{
    // Markup characters, quotes, tab, newline, a letter outside ASCII, a character outside the
    // BMP, one more character given by code and a trailing blank must all come back exactly after
    // save and reload.
    const QString awkward = QString::fromUtf8("a&b <c> \"d\" 'e' \t\nÄ😀 ") + QChar(0x4E2D);
    const QString blanks = "   ";
    {
        CXml xml;
        ASSERT_TRUE(xml.Open(PathOf("doc.xml")));
        CXmlNode list = xml.GetRoot().GetChild("list");
        ASSERT_TRUE(list.GetChild("awkward").SetText(awkward));
        ASSERT_TRUE(list.GetChild("blanks").SetText(blanks));
        // U+0001, U+FFFF and a lone high surrogate cannot stand in an XML 1.0 file; they are
        // dropped before they reach it, so the file stays well-formed and reads back as "ab".
        ASSERT_TRUE(list.GetChild("controls")
                        .SetText(QString("a") + QChar(1) + QChar(0xFFFF) + QChar(0xD800) + "b"));
        // The lowest int, written as -2147483647 - 1 because 2147483648 alone does not fit an int
        // literal.
        ASSERT_TRUE(list.GetChild("number").SetLong(-2147483647 - 1));
        ASSERT_TRUE(xml.Save());
    }
    EXPECT_TRUE(XmllintAccepts(PathOf("doc.xml")));
    CXml xml;
    ASSERT_TRUE(xml.Open(PathOf("doc.xml")));
    CXmlNode list = xml.GetRoot().GetChild("list");
    EXPECT_EQ(list.GetChild("awkward").GetText(), awkward);
    EXPECT_EQ(list.GetChild("blanks").GetText(), blanks);
    EXPECT_EQ(list.GetChild("controls").GetText(), "ab");
    EXPECT_EQ(list.GetChild("number").GetLong(0), -2147483647 - 1);
    // The indentation written between elements must not come back as text nodes, so the list holds
    // exactly its four elements.
    EXPECT_EQ(list.GetChildNodes().GetLength(), 4) << "indentation is not read as text";
}

TEST_F(XmlTest, SetTextReplacesMixedContent)
{
    CXml xml;
    CXmlNode item = OpenWithItem(xml, "x");
    // item now holds the text "x" and an element inner holding "y"; GetText joins the text of the
    // whole subtree, giving "xy".
    item.GetChild("inner").SetText("y");
    EXPECT_EQ(item.GetText(), "xy");
    // SetText drops every child, elements included, and leaves a single text node; an empty string
    // leaves no child at all.
    ASSERT_TRUE(item.SetText("z"));
    EXPECT_EQ(item.GetText(), "z");
    EXPECT_EQ(item.GetChildNodes().GetLength(), 1);
    ASSERT_TRUE(item.SetText(QString()));
    EXPECT_EQ(item.GetChildNodes().GetLength(), 0);
}

TEST_F(XmlTest, NamesThatXmlCannotHoldAreRefused)
{
    CXml xml;
    ASSERT_TRUE(xml.Open(PathOf("doc.xml")));
    CXmlNode root = xml.GetRoot();
    // An empty name, one starting with a digit, one with a blank and ones with < or & cannot name
    // an element; each throws E_INVALIDARG instead of adding a broken element.
    for (const char* name : {"", "1abc", "a b", "a<b", "a&b"}) {
        try {
            root.GetChild(name);
            ADD_FAILURE() << name;
        } catch (const CXmlException& error) {
            EXPECT_EQ(error.Code(), E_INVALIDARG) << name;
        }
    }
}

TEST_F(XmlTest, AnotherRootNameIsKept)
{
    // The loaded root is named history; editing and saving must keep that name and not put the
    // default root name in its place.
    const QByteArray bytes = SavedWithEntry(
        PathOf("other.xml"), "<?xml version=\"1.0\"?>\n<history><list/></history>\n", "v");
    EXPECT_TRUE(bytes.contains("<history>")) << bytes.constData();
    EXPECT_FALSE(bytes.contains("tabra"));
    EXPECT_TRUE(bytes.contains("<entry>v</entry>"));
}

TEST_F(XmlTest, LoadedDeclarationIsWrittenAsUtf8)
{
    const QString path = PathOf("latin.xml");
    // The loaded declaration names ISO-8859-1 and has no standalone part; the save writes UTF-8
    // bytes and rewrites the declaration's encoding to match, so xmllint still reads the é.
    WriteFileBytes(path, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><tabra/>");
    CXml xml;
    ASSERT_TRUE(xml.Open(path));
    xml.GetRoot().GetChild("list").SetText(QString::fromUtf8("é"));
    ASSERT_TRUE(xml.Save());
    EXPECT_TRUE(ReadFileBytes(path).startsWith(R"(<?xml version="1.0" encoding="UTF-8"?>)"));
    EXPECT_TRUE(XmllintAccepts(path));
}

TEST_F(XmlTest, UnreadableFilesAreKeptAsideNeverOverwritten)
{
    // Each of these fails to load: empty, not XML, unclosed or mismatched tags, two roots, text
    // before the root, invalid UTF-8, an encoded surrogate, UTF-16 bytes, nesting past four levels
    // and 20000 nested elements.
    const QList<QByteArray> unreadable = {
        "",
        "not xml at all",
        "<tabra><list>",
        "<tabra></list></tabra>",
        "<tabra/><tabra/>",
        "text<tabra/>",
        "<tabra>\xff\xfe</tabra>",
        "<tabra>\xed\xa0\x80</tabra>",
        QByteArray("\xff\xfe<\0t\0/\0>\0", 10),
        // Deeper than root, list, record and field.
        "<tabra><list><rec><name><deeper/></name></rec></list></tabra>",
        QByteArray("<a>").repeated(20000) + QByteArray("</a>").repeated(20000),
    };
    for (const QByteArray& content : unreadable) {
        // A home of its own for each content, so exactly one kept-aside file is found in each
        // round.
        TempHome home;
        const QString path = home.root() + "/record.xml";
        WriteFileBytes(path, content);
        DebugLines lines;
        CXml xml;
        // A failed Open renames the file aside instead of reading it again or overwriting it,
        // keeps its bytes intact, logs one line naming the new path, and leaves an empty document
        // open.
        EXPECT_FALSE(xml.Open(path)) << content.toHex().constData();
        const QStringList kept = QDir(home.root()).entryList({"record.xml.unreadable-*"});
        ASSERT_EQ(kept.size(), 1) << content.toHex().constData();
        // The suffix is a dash, the date as eight digits, a dash and the time as six digits.
        EXPECT_TRUE(QRegularExpression(R"(^record\.xml\.unreadable-\d{8}-\d{6}$)")
                        .match(kept[0])
                        .hasMatch())
            << kept[0].toStdString();
        EXPECT_EQ(ReadFileBytes(home.root() + "/" + kept[0]), content);
        ASSERT_EQ(lines.Lines().size(), 1);
        EXPECT_TRUE(lines.Lines()[0].contains(home.root() + "/" + kept[0]));

        // The document is usable right after the failed open, and saving writes a fresh, valid
        // file at the original path.
        xml.GetRoot().GetChild("list").SetText("after");
        ASSERT_TRUE(xml.Save());
        EXPECT_TRUE(ReadFileBytes(path).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\""));
        EXPECT_TRUE(XmllintAccepts(path));
    }
}

TEST_F(XmlTest, FourLevelsOfElementsAreReadWithTextAndBlanksBetween)
{
    const QString path = PathOf("record.xml");
    // Root, list, record and field, the deepest shape allowed, loads even with indentation text
    // between the levels.
    WriteFileBytes(path, "<tabra>\n <list>\n  <rec1>\n   <name>a</name>\n  </rec1>\n </list>\n"
                         "</tabra>\n");
    CXml xml;
    ASSERT_TRUE(xml.Open(path));
    EXPECT_EQ(xml.GetRoot().GetChild("list").GetChild("rec1").GetChild("name").GetText(), "a");
}

// Anything but a regular file is refused at once, never waited on, and kept as it is.
TEST_F(XmlTest, OnlyARegularFileIsRead)
{
    const QString path = PathOf("record.xml");
    const QByteArray encoded = QFile::encodeName(path);
    // Each maker puts something other than a regular file at the path; opening a FIFO for reading
    // would wait for a writer, and a folder has no content to read.
    const std::pair<const char*, std::function<bool()>> makers[] = {
        {"FIFO",
         [&] {
             return ::mkfifo(encoded.constData(), 0600) == 0;
         }},
        {"folder",
         [&] {
             return QDir().mkdir(path);
         }},
    };
    for (const auto& [kind, make] : makers) {
        ASSERT_TRUE(make()) << kind;
        DebugLines lines;
        CXml xml;
        EXPECT_FALSE(xml.Open(path)) << kind;
        // System is needed for entryList to list a FIFO, and AllEntries covers the renamed folder.
        const QStringList kept =
            QDir(m_home.root())
                .entryList({"record.xml.unreadable-*"},
                           QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        ASSERT_EQ(kept.size(), 1) << kind;
        const QFileInfo keptInfo(m_home.root() + "/" + kept[0]);
        EXPECT_FALSE(keptInfo.isFile()) << kind;
        EXPECT_EQ(lines.Lines().size(), 1) << kind;

        xml.GetRoot().GetChild("list");
        ASSERT_TRUE(xml.Save()) << kind;
        EXPECT_TRUE(QFileInfo(path).isFile()) << kind;
        // The kept entry and the newly saved file are removed, so the next maker finds the path
        // free.
        ASSERT_TRUE(keptInfo.isDir() ? QDir(keptInfo.filePath()).removeRecursively()
                                     : QFile::remove(keptInfo.filePath()))
            << kind;
        ASSERT_TRUE(QFile::remove(path)) << kind;
    }
}

TEST_F(XmlTest, SecondUnreadableFileInTheSameSecondGetsItsOwnName)
{
    const QString path = PathOf("record.xml");
    for (int i = 0; i < 2; ++i) {
        WriteFileBytes(path, QByteArray("broken ") + QByteArray::number(i));
        CXml xml;
        // Each failing Open renames the file at path aside, so the next round writes record.xml
        // afresh.
        EXPECT_FALSE(xml.Open(path));
    }
    // Both are kept even when the two opens fall in the same second.
    EXPECT_EQ(QDir(m_home.root()).entryList({"record.xml.unreadable-*"}).size(), 2);
}

TEST_F(XmlTest, FailedSaveReportsThePathAndTheReason)
{
    CXml xml;
    // Open succeeds because no file needs to exist yet; only Save finds the folders missing.
    const QString path = PathOf("no/such/folder/doc.xml");
    ASSERT_TRUE(xml.Open(path));
    xml.GetRoot();
    DebugLines lines;
    EXPECT_FALSE(xml.Save());
    // The log holds exactly one line, carrying the path and the reason text.
    EXPECT_EQ(lines.Lines(),
              QStringList{QString("CXml::Save( %1 ) failed:The path does not exist").arg(path)});
}

// One use of a freshly loaded document and whether it must leave IsModified true.
struct ModifyingCase
{
    const char* name;
    std::function<void(CXml&)> use;
    bool modifies;
};

// Whether a document holds something its file lacks decides whether it may be let go.
TEST_F(XmlTest, ModifiedFromAnyChangeUntilWritten)
{
    const auto item = [](CXml& xml) {
        return xml.GetRoot().GetChild("list").GetChild("item");
    };
    // Reads of existing text leave the document unmarked, but reads that add or repair mark it:
    // GetChild adds the missing n, whose empty text GetLong then fills with its fallback, and
    // GetBool rewrites "x", which is no bool.
    const std::vector<ModifyingCase> cases = {
        {"reading texts", [&](CXml& xml) { item(xml).GetText(); }, false},
        {"reading a number", [&](CXml& xml) { item(xml).GetLong(0); }, false},
        {"a missing child read", [&](CXml& xml) { item(xml).GetChild("n").GetLong(0); }, true},
        {"a bool repaired", [&](CXml& xml) { item(xml).GetBool(false); }, true},
        {"a new element", [](CXml& xml) { xml.GetRoot().GetChild("more"); }, true},
        {"a text set", [&](CXml& xml) { item(xml).SetText("x"); }, true},
        {"an element removed", [&](CXml& xml) { item(xml).Remove(); }, true},
    };
    const QString path = PathOf("doc.xml");
    for (const ModifyingCase& c : cases) {
        WriteFileBytes(path, "<tabra><list><item>x</item></list></tabra>");
        CXml xml;
        ASSERT_TRUE(xml.Open(path)) << c.name;
        EXPECT_FALSE(xml.IsModified()) << c.name;
        c.use(xml);
        EXPECT_EQ(xml.IsModified(), c.modifies) << c.name;
        // A successful Save clears the mark in every case.
        ASSERT_TRUE(xml.Save()) << c.name;
        EXPECT_FALSE(xml.IsModified()) << c.name;
    }
}

TEST_F(XmlTest, AFailedSaveLeavesTheDocumentModifiedAndACloseLeavesNone)
{
    CXml xml;
    const CXmlNode item = OpenWithItem(xml, "kept");
    EXPECT_TRUE(xml.IsModified());
    DebugLines quiet;
    // The failed Save keeps the mark, since the file still lacks the change.
    EXPECT_FALSE(xml.Save(PathOf("no/such/folder/doc.xml")));
    EXPECT_TRUE(xml.IsModified());

    // Close drops the document: nothing is open or modified, Save reports failure and GetRoot
    // throws, yet a handle made earlier still reads its element.
    xml.Close();
    EXPECT_FALSE(xml.IsOpen());
    EXPECT_FALSE(xml.IsModified());
    EXPECT_FALSE(xml.Save());
    EXPECT_THROW(xml.GetRoot(), CXmlException);
    EXPECT_EQ(CXmlNode(item).GetText(), "kept") << "a handle keeps its document";
}

// Blanks that were an element's whole content are layout once it holds an element; written
// with them, the first child would be indented wrongly and a reload would write otherwise.
TEST_F(XmlTest, ABlankElementGivenAChildSavesAsItsReloadWould)
{
    const QString path = PathOf("doc.xml");
    // The list held only a newline and a tab; once entry is added those blanks are dropped, and
    // the save indents entry one tab deeper than list.
    const QByteArray saved = SavedWithEntry(path, "<tabra>\n\t<list>\n\t</list>\n</tabra>\n", "a");
    EXPECT_TRUE(saved.contains("\t<list>\n\t\t<entry>a</entry>\n\t</list>")) << saved.constData();
    CXml reloaded;
    ASSERT_TRUE(reloaded.Open(path));
    // Loading and saving once more must give the same bytes, so a second round never changes the
    // layout.
    ASSERT_TRUE(reloaded.Save());
    EXPECT_EQ(ReadFileBytes(path), saved);
}

TEST(XmlErrorText, FollowsTheCodeRanges)
{
    // Codes from 0x80040201 to 0x8004FFFF read as "IDispatch error #" followed by the code minus
    // 0x80040200, so 0x80041234 gives 0x1034, that is 4148; 0x80040200 itself and codes without a
    // text read as "Unknown error" and the code in hexadecimal.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0x80004003u, "Invalid pointer"},
        {0x8007000Eu, "Not enough memory to complete this operation"},
        {0x80040201u, "IDispatch error #1"},
        {0x80041234u, "IDispatch error #4148"},
        {0x8004FFFFu, "IDispatch error #65023"},
        {0x80040200u, "Unknown error 0x80040200"},
        {0x80001234u, "Unknown error 0x80001234"},
        {0xABCu, "Unknown error 0xABC"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(CXmlException::ErrorText(static_cast<HRESULT>(code)), QString(text)) << code;
}

} // namespace
