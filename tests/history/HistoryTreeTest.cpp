/*
 * Tests CHistoryModel, which sorts records under a summary row into groups by day, and
 * CTreeCtrlBT, the view that draws those rows, takes mouse and keys, and posts WM_HISTORY_
 * messages to its notify target. Model tests add records built by Record at times counted from
 * kToday and read the groups back through index, DataOf and each group's reference time. The
 * static text and layout helpers of CTreeCtrlBT are checked on their own. The mouse, keyboard and
 * accessibility fixtures show a real tree holding two recent records and watch what
 * MessageRecorder receives, waiting with WaitUntil because messages arrive only through the event
 * loop.
 */
#include "controls/FocusRing.h"
#include "history/CHistoryModel.h"
#include "history/CTreeCtrlBT.h"
#include "skype/CContactList.h"
#include "tests/support/EventLoop.h"
#include "tests/support/MessageRecorder.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace ovento {
namespace {

// Seconds in a day; both group membership and the Today and Yesterday labels are measured in it.
constexpr std::int64_t kDay = 86400;
// A fixed "now" in epoch seconds, so the model's grouping does not depend on the clock.
constexpr std::int64_t kToday = 1700000000;

// Each record's file path comes from its start time, so records started at different times stay
// distinct; name and time are text, as RecordInfo holds them.
RecordInfo Record(std::int64_t start, const QString& name = QStringLiteral("alice"))
{
    RecordInfo record;
    record.strName = name;
    record.strTime = QString::number(start);
    record.strFile = QStringLiteral("/tmp/%1.mp3").arg(start);
    return record;
}

// DataOf gives the TreeItemData behind an index; for a record row its pData points at the
// HistoryRecord.
const HistoryRecord& InfoAt(const QModelIndex& index)
{
    return *static_cast<const HistoryRecord*>(CHistoryModel::DataOf(index)->pData);
}

QStringList TimesIn(const CHistoryModel& model, int group)
{
    const QModelIndex parent = model.index(group, 0, model.SummaryIndex());
    QStringList times;
    for (int row = 0; row < model.rowCount(parent); ++row)
        times << InfoAt(model.index(row, 0, parent)).Time();
    return times;
}

// For a group row pData points at a QString, the group's reference time in epoch seconds.
QString GroupReference(const CHistoryModel& model, int group)
{
    const QModelIndex index = model.index(group, 0, model.SummaryIndex());
    return *static_cast<const QString*>(CHistoryModel::DataOf(index)->pData);
}

class HistoryModelTest : public ::testing::Test
{
protected:
    RecordCounts counts;
    // The model starts with today's group at kToday, and its summary row points at counts.
    CHistoryModel model{&counts, kToday};
};

TEST_F(HistoryModelTest, StartsWithTheSummaryRowAndAnEmptyTodayGroup)
{
    EXPECT_EQ(model.rowCount(), 1);
    // The summary row is the only top-level row, and its data carries the counts object itself.
    EXPECT_EQ(CHistoryModel::DataOf(model.SummaryIndex())->nKind, TreeItemData::kSummary);
    EXPECT_EQ(CHistoryModel::DataOf(model.SummaryIndex())->pData, &counts);
    ASSERT_EQ(model.GroupCount(), 1);
    // Even with no record, one group exists, referenced at the model's today.
    EXPECT_EQ(GroupReference(model, 0), QString::number(kToday));
    EXPECT_EQ(TimesIn(model, 0), QStringList());
}

TEST_F(HistoryModelTest, ARecordTwentyHoursAfterAGroupJoinsItAcrossMidnight)
{
    const std::int64_t evening = kToday - 10 * kDay; // far from "today"
    // A record joins a group when it lies less than a day from the group's reference, whatever the
    // calendar date: 20 hours after evening joins evening's group, and the newer record is listed
    // first.
    model.AddRecord(Record(evening));
    model.AddRecord(Record(evening + 20 * 3600));
    ASSERT_EQ(model.GroupCount(), 2);
    EXPECT_EQ(TimesIn(model, 1),
              QStringList({QString::number(evening + 20 * 3600), QString::number(evening)}));
}

TEST_F(HistoryModelTest, ARecordADayFromEveryGroupStartsANewGroupAtTheEnd)
{
    const std::int64_t old = kToday - 10 * kDay;
    model.AddRecord(Record(old));
    model.AddRecord(Record(old - 5 * kDay));
    // Groups are appended in the order they are made, not sorted by time: old and old - 5 days
    // open groups 1 and 2, and old + kDay, a full day from old, opens group 3.
    model.AddRecord(Record(old + kDay)); // exactly a day from the first: not within it
    ASSERT_EQ(model.GroupCount(), 4);
    EXPECT_EQ(GroupReference(model, 1), QString::number(old));
    EXPECT_EQ(GroupReference(model, 2), QString::number(old - 5 * kDay));
    EXPECT_EQ(GroupReference(model, 3), QString::number(old + kDay));
}

TEST_F(HistoryModelTest, TheFirstGroupMadeWinsWhenTwoAreNearEnough)
{
    const std::int64_t a = kToday - 10 * kDay;
    model.AddRecord(Record(a + kDay)); // group 1
    model.AddRecord(Record(a));        // group 2, exactly a day before group 1
    // a + kDay / 2 lies half a day from both references, within reach of either; it goes to group
    // 1, made first, which then holds two records.
    model.AddRecord(Record(a + kDay / 2));
    EXPECT_EQ(TimesIn(model, 1).size(), 2);
    EXPECT_EQ(TimesIn(model, 2).size(), 1);
}

TEST_F(HistoryModelTest, NewerRecordsStandAboveOlderWhateverTheOrderOfAdding)
{
    // 100 appears twice, so two records of equal time must both be kept; rows come out newest
    // first, with ties side by side.
    const std::vector<std::int64_t> offsets = {300, 100, 500, 200, 400, 100};
    for (std::int64_t offset : offsets)
        model.AddRecord(Record(kToday - offset));
    QStringList expected;
    for (std::int64_t offset : {100, 100, 200, 300, 400, 500})
        expected << QString::number(kToday - offset);
    EXPECT_EQ(TimesIn(model, 0), expected);
}

TEST_F(HistoryModelTest, EveryIndexFindsItsParentAndItsDataBack)
{
    // Even i gives kToday, kToday - 2000 and kToday - 4000 in today's group; odd i gives two
    // records 2000 seconds apart, 20 days back, in one older group.
    for (int i = 0; i < 5; ++i)
        model.AddRecord(Record(kToday - i * 1000 - 20 * kDay * (i % 2)));
    for (int group = 0; group < model.GroupCount(); ++group) {
        const QModelIndex groupIndex = model.index(group, 0, model.SummaryIndex());
        EXPECT_EQ(model.parent(groupIndex), model.SummaryIndex());
        for (int row = 0; row < model.rowCount(groupIndex); ++row) {
            const QModelIndex recordIndex = model.index(row, 0, groupIndex);
            EXPECT_EQ(model.parent(recordIndex), groupIndex);
            // FindRecord maps a row's data pointer back to the very index it came from.
            EXPECT_EQ(model.FindRecord(CHistoryModel::DataOf(recordIndex)), recordIndex);
        }
    }
}

TEST_F(HistoryModelTest, RemovingTheLastRecordOfAGroupLeavesTheGroup)
{
    const QModelIndex row = model.AddRecord(Record(kToday - 30 * kDay));
    TreeItemData* data = CHistoryModel::DataOf(row);
    ASSERT_EQ(model.GroupCount(), 2);
    // Removing a record leaves its group in place, empty; the data is no longer found, and a
    // second remove of the same pointer reports false instead of acting twice.
    EXPECT_TRUE(model.RemoveRecord(data));
    EXPECT_EQ(model.GroupCount(), 2);
    EXPECT_EQ(TimesIn(model, 1), QStringList());
    EXPECT_FALSE(model.FindRecord(data).isValid());
    EXPECT_FALSE(model.RemoveRecord(data));
}

struct LabelCase
{
    std::int64_t age;
    QString label;
};

// The window finds its record in the store by name and time, so both must come back exactly,
// whatever they hold; the fields must not bleed into one another.
TEST(HistoryRecordTest, KeepsEveryTextExactlyAndApart)
{
    // Ordinary texts, all three empty, an empty name beside a time, a name with a comma and a
    // character outside the BMP beside a time with a trailing letter, and lone surrogates in a
    // name and in a file.
    const struct
    {
        QString name, time, file;
    } cases[] = {
        {"alice", "1700000000", "/tmp/alice.mp3"},
        {"", "", ""},
        {"", "1700000000", ""},
        {QString::fromUtf16(u"\u00e9mile,\U0001F600bob"), "1700000000x", "/tmp/\u00e9.mp3"},
        // A lone surrogate cannot pass through UTF-8 unchanged.
        {QString(QChar(0xD800)) + "x", "17", "/tmp/a.mp3"},
        {"bob", "17", QString(QChar(0xDC00))},
    };
    for (const auto& c : cases) {
        RecordInfo info;
        info.strName = c.name;
        info.strTime = c.time;
        info.strFile = c.file;
        info.nType = 2;
        info.nDuration = 61;
        info.bNew = true;
        // HistoryRecord keeps the three texts and the type, duration and new mark of the
        // RecordInfo; MarkHeard clears the new mark.
        HistoryRecord record(info);
        EXPECT_EQ(record.Name(), c.name);
        EXPECT_EQ(record.Time(), c.time);
        EXPECT_EQ(record.File(), c.file);
        EXPECT_EQ(record.Type(), 2);
        EXPECT_EQ(record.Duration(), 61);
        EXPECT_TRUE(record.IsNew());
        record.MarkHeard();
        EXPECT_FALSE(record.IsNew());
    }
}

TEST(GroupLabelTest, ReadsTodayYesterdayOrTheDate)
{
    // Reference at noon; the label depends on how far the second argument lies after the first:
    // under one day, a negative gap included, reads Today, under two days Yesterday, and from two
    // days on the reference's own date.
    const std::int64_t reference = QDateTime(QDate(2024, 3, 5), QTime(12, 0)).toSecsSinceEpoch();
    const std::vector<LabelCase> cases = {
        {-5000, QStringLiteral("Today")}, // a reference in the future
        {0, QStringLiteral("Today")},
        {kDay - 1, QStringLiteral("Today")},
        {kDay, QStringLiteral("Yesterday")},
        {2 * kDay - 1, QStringLiteral("Yesterday")},
        {2 * kDay, QStringLiteral("2024-03-05")},
    };
    for (const LabelCase& c : cases)
        EXPECT_EQ(CTreeCtrlBT::GroupLabel(reference, reference + c.age), c.label) << c.age;
}

TEST(RecordRowTextTest, NamesComeFromTheContactListOrStandAsGiven)
{
    // A contact with a full name, so one account in a list is shown by that name and the others as
    // they stand; the instance is deleted at the end so it does not reach other tests.
    CContactList::GetInstance()->SetFullName(QStringLiteral("carol"), QStringLiteral("Carol C."));
    // A null text shows as "Null"; accounts split at a comma are joined with " | ", while a lone
    // comma stands unchanged.
    const std::vector<std::pair<QString, QString>> cases = {
        {QString(), QStringLiteral("Null")},
        {QStringLiteral("alice,bob"), QStringLiteral("alice | bob")},
        {QStringLiteral("carol,bob"), QStringLiteral("Carol C. | bob")},
        {QStringLiteral(","), QStringLiteral(",")},
    };
    for (const auto& [accounts, shown] : cases)
        EXPECT_EQ(CTreeCtrlBT::DisplayName(accounts), shown) << accounts.toStdString();
    CContactList::DeleteInstance();
}

TEST(RecordRowTextTest, DurationShowsHoursWithinTheDay)
{
    // 25 hours shows as 01:00:00, since hours are taken within the day; every text starts with
    // three blanks.
    EXPECT_EQ(CTreeCtrlBT::DurationText(25 * 3600), QStringLiteral("   01:00:00"));
    EXPECT_EQ(CTreeCtrlBT::DurationText(3 * 3600 + 25 * 60 + 7), QStringLiteral("   03:25:07"));
    EXPECT_EQ(CTreeCtrlBT::DurationText(0), QStringLiteral("   00:00:00"));
}

TEST(RecordRowTextTest, StartTimeIsTwelveHourLocalTime)
{
    // 15:04:09 shows as PM 03:04:09, and one second after midnight as AM 12:00:01: the hour 0
    // reads 12, and AM or PM comes first.
    const QDateTime afternoon(QDate(2024, 3, 5), QTime(15, 4, 9));
    EXPECT_EQ(CTreeCtrlBT::StartTimeText(afternoon.toSecsSinceEpoch()),
              QStringLiteral("PM 03:04:09"));
    const QDateTime midnight(QDate(2024, 3, 5), QTime(0, 0, 1));
    EXPECT_EQ(CTreeCtrlBT::StartTimeText(midnight.toSecsSinceEpoch()),
              QStringLiteral("AM 12:00:01"));
}

TEST(RecordRowTextTest, TypeImageFollowsDirectionAndNewMark)
{
    // Types 1, 2 and 3 each have a heard and a new picture index; any other type, such as 0, has
    // none and gives -1.
    EXPECT_EQ(CTreeCtrlBT::TypeImage(1, true), 3);
    EXPECT_EQ(CTreeCtrlBT::TypeImage(1, false), 1);
    EXPECT_EQ(CTreeCtrlBT::TypeImage(2, true), 2);
    EXPECT_EQ(CTreeCtrlBT::TypeImage(2, false), 0);
    EXPECT_EQ(CTreeCtrlBT::TypeImage(3, true), 5);
    EXPECT_EQ(CTreeCtrlBT::TypeImage(3, false), 4);
    EXPECT_EQ(CTreeCtrlBT::TypeImage(0, false), -1);
}

// Pictures come rendered at the screen's scale: a strip of four 16-pixel pictures at scale 2 is
// 128 pixels wide and still gives four whole pictures, not eight halves.
TEST(ImageListTest, AStripIsCutIntoWholePicturesAtEveryScale)
{
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (const int scale : {1, 2}) {
        // Each of the four pictures fills its own 16 * scale columns with one colour.
        QImage strip(64 * scale, 16 * scale, QImage::Format_RGB32);
        for (int picture = 0; picture < 4; ++picture)
            for (int y = 0; y < strip.height(); ++y)
                for (int x = 0; x < 16 * scale; ++x)
                    strip.setPixelColor(picture * 16 * scale + x, y, colours[picture]);
        QPixmap pixmap = QPixmap::fromImage(strip);
        // The pixmap is marked as drawn at this scale, so its logical width stays 64.
        pixmap.setDevicePixelRatio(scale);

        // CutImageList cuts every 16 logical pixels, which are 16 * scale real ones, and each
        // piece keeps a 16 by 16 logical size.
        const std::vector<QPixmap> images = CTreeCtrlBT::CutImageList(pixmap, 16, Qt::white);
        ASSERT_EQ(images.size(), 4u) << "scale " << scale;
        for (int picture = 0; picture < 4; ++picture) {
            const QImage image = images[std::size_t(picture)].toImage();
            EXPECT_EQ(images[std::size_t(picture)].deviceIndependentSize(), QSizeF(16, 16));
            // Top-left and bottom-right pixels of one colour show that no piece straddles two
            // pictures.
            EXPECT_EQ(image.pixelColor(0, 0), colours[picture]) << "scale " << scale;
            EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1), colours[picture]);
        }
    }
}

TEST(SummaryRowTest, BadgeOnlyWhenSomethingIsNew)
{
    // With nothing new the badge is empty; otherwise it counts the new records alone.
    EXPECT_EQ(CTreeCtrlBT::SummaryText({0, 0}), QStringLiteral("Total 0 records"));
    EXPECT_EQ(CTreeCtrlBT::BadgeText({5, 0}), QString());
    EXPECT_EQ(CTreeCtrlBT::BadgeText({40, 12}), QStringLiteral("12 new"));
}

// The tree on screen with two records in "today", for the mouse.
class TreeMouseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tree posts its messages to this recorder, which keeps them for the tests to read.
        tree.m_hNotifyWnd = &notify;
        tree.setModel(&model);
        tree.resize(398, 200);
        // Records from one and two minutes ago fall in today's group; the newer one, first, stands
        // above second.
        first = model.AddRecord(Record(QDateTime::currentSecsSinceEpoch() - 60));
        second = model.AddRecord(Record(QDateTime::currentSecsSinceEpoch() - 120));
        tree.expandAll();
        tree.show();
        // Mouse positions and visual rectangles mean something only once the tree is on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    }

    QRect Line(const QModelIndex& index) const
    {
        const QRect label = tree.visualRect(index);
        // The full viewport width at the row's height less one, so the rectangle stays inside the
        // row; the icon rectangles are measured from it.
        return QRect(0, label.top(), tree.viewport()->width(), label.height() - 1);
    }

    RecordCounts counts;
    CHistoryModel model{&counts, QDateTime::currentSecsSinceEpoch()};
    CTreeCtrlBT tree{nullptr};
    test::MessageRecorder notify;
    QModelIndex first;
    QModelIndex second;
};

TEST_F(TreeMouseTest, HoveringTheDeleteAreaOfAnotherRowShowsItsImageUntilTheMouseMovesOn)
{
    // Hovering a row's delete area makes that row the icon row and shows the kDeleteOther picture;
    // moving off the area returns to no picture.
    QTest::mouseMove(tree.viewport(), CTreeCtrlBT::DeleteIconRect(Line(second)).center());
    EXPECT_EQ(tree.HoverImage(), CTreeCtrlBT::kDeleteOther);
    EXPECT_EQ(tree.IconRow(), CHistoryModel::DataOf(second));
    QTest::mouseMove(tree.viewport(), Line(first).center());
    EXPECT_EQ(tree.HoverImage(), CTreeCtrlBT::kNoActionImage);
}

TEST_F(TreeMouseTest, ClickOnAnIconOfTheIconRowPostsItsMessage)
{
    for (const auto& [area, message] :
         {std::pair{CTreeCtrlBT::DeleteIconRect(Line(first)).center(), WM_HISTORY_DELETE},
          std::pair{CTreeCtrlBT::FolderIconRect(Line(first)).center(), WM_HISTORY_LOCATE}}) {
        notify.Clear();
        // The move comes first: it makes this row the icon row, and only a click on the icon row's
        // icons posts anything.
        QTest::mouseMove(tree.viewport(), area);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, area);
        // The message is posted, so it arrives only once the event loop runs.
        ASSERT_TRUE(test::WaitUntil([&] { return notify.Count(message) == 1; }));
        const auto posted = notify.Only(message).front();
        // lParam carries the row's TreeItemData pointer.
        EXPECT_EQ(posted.lParam, reinterpret_cast<LPARAM>(CHistoryModel::DataOf(first)));
        EXPECT_EQ(tree.currentIndex(), first); // the click selected the row too
    }
}

// The start time is never cut and keeps a gap from the name, from the main window's width up;
// in a narrower row the name keeps a few letters and the time column gives way.
TEST_F(TreeMouseTest, RecordColumnsKeepTheStartTimeWholeAndApartFromTheName)
{
    // Columns are measured with the font that rows are drawn in.
    const QFontMetrics metrics(tree.RowFont());
    const int timeText = metrics.horizontalAdvance(QStringLiteral("PM 12:59:59"));
    // The row's left, as a record row's picture sits, and its right with and without a
    // vertical scroll bar at the history's width, then wider.
    for (const int right : {382, 397, 520, 900}) {
        // Right edges 382 and 397 differ by a vertical scroll bar's room at the history's width;
        // 520 and 900 are wider rows.
        const CTreeCtrlBT::RecordColumns columns =
            CTreeCtrlBT::ColumnsOf(metrics, 20, right, 0, 18);
        EXPECT_GE(columns.time.width(), timeText) << right;
        // The time text is centred in its column, so its visible left edge must stand at least 4
        // pixels past the name's right.
        EXPECT_GE(
            columns.time.left() + (columns.time.width() - timeText) / 2 - columns.name.right(), 4)
            << right;
        EXPECT_GE(columns.name.width(), metrics.horizontalAdvance(QStringLiteral("Alice L")))
            << right;
        // The duration must end 40 pixels short of the row's right edge, where the icons sit.
        EXPECT_LE(columns.duration.right(), right - 40) << "clear of the icons at " << right;
        EXPECT_GE(columns.duration.width(), metrics.horizontalAdvance(CTreeCtrlBT::DurationText(0)))
            << right;
    }
    // At 230 pixels the name still gets at least 48 pixels, and the time column shrinks below its
    // text.
    const CTreeCtrlBT::RecordColumns narrow = CTreeCtrlBT::ColumnsOf(metrics, 20, 230, 0, 18);
    EXPECT_GE(narrow.name.width(), 48);
    EXPECT_LT(narrow.time.width(), timeText);
}

// The expand button's picture (its frame and cross, darker than the row) sits centred on the
// group's row whatever the screen's scale.
TEST_F(TreeMouseTest, GroupButtonIsCentredOnItsRow)
{
    // The button pictures are loaded before the grab, so the group row is drawn with them.
    tree.LoadButtonImages();
    const QModelIndex group = model.index(0, 0, model.SummaryIndex());
    const QImage shown = tree.viewport()->grab().toImage();
    const qreal scale = shown.devicePixelRatio();
    const QRect row = tree.visualRect(group);
    int top = -1;
    int bottom = -1;
    // Lines of the grab inside the group's row, in device pixels; in each, the first pixel darker
    // than grey 200 within the button's columns marks that line as part of the button.
    for (int y = int(row.top() * scale); y < int((row.bottom() + 1) * scale); ++y) {
        for (int x = int(2 * scale); x < int(18 * scale); ++x) {
            if (qGray(shown.pixel(x, y)) < 200) {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
        }
    }
    ASSERT_GE(top, 0) << "the button is drawn inside its row";
    // The dark band's middle, back in logical pixels, must lie within one pixel of the row's
    // middle; at scale 2, a band from 10 to 21 gives 32 / 2 / 2 = 8.
    EXPECT_NEAR((top + bottom + 1) / 2.0 / scale, row.top() + row.height() / 2.0, 1.0)
        << "scale " << scale;
}

TEST_F(TreeMouseTest, ClickInTheDeleteAreaOfAnotherRowThanTheIconRowPostsNothing)
{
    // This move makes first the icon row.
    QTest::mouseMove(tree.viewport(), CTreeCtrlBT::DeleteIconRect(Line(first)).center());
    const QPoint elsewhere = CTreeCtrlBT::DeleteIconRect(Line(second)).center();
    // The press arrives without a move over the second row's icon first.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, elsewhere);
    // Gives any posted message time to arrive before checking that none came.
    test::SpinFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(notify.All().empty());
}

// The same tree with the keyboard focus and the first record current.
class TreeKeyboardTest : public TreeMouseTest
{
protected:
    void SetUp() override
    {
        TreeMouseTest::SetUp();
        // Keys go to the focused widget of the active window, so the window is activated and
        // waited on before the focus is set.
        tree.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&tree));
        tree.setFocus(Qt::TabFocusReason);
        tree.setCurrentIndex(first);
    }

    // The value the tree is expected to post as lParam for a row.
    static LPARAM Handle(const QModelIndex& index)
    {
        return reinterpret_cast<LPARAM>(CHistoryModel::DataOf(index));
    }

    // Today's group, the first row under the summary.
    QModelIndex Today() const { return model.index(0, 0, model.SummaryIndex()); }
};

TEST_F(TreeKeyboardTest, EnterOrSpaceAsksToPlayTheRecordAndDeleteToDeleteIt)
{
    // Keypad Enter arrives with KeypadModifier, so both Enter keys are tried.
    const std::tuple<Qt::Key, Qt::KeyboardModifiers, UINT> keys[] = {
        {Qt::Key_Return, Qt::NoModifier, WM_HISTORY_PLAY},
        {Qt::Key_Enter, Qt::KeypadModifier, WM_HISTORY_PLAY},
        {Qt::Key_Space, Qt::NoModifier, WM_HISTORY_PLAY},
        {Qt::Key_Delete, Qt::NoModifier, WM_HISTORY_DELETE},
    };
    for (const auto& [key, modifiers, message] : keys) {
        notify.Clear();
        QTest::keyClick(&tree, key, modifiers);
        ASSERT_TRUE(test::WaitUntil([&] { return !notify.All().empty(); })) << key;
        ASSERT_EQ(notify.All().size(), 1u) << key;
        EXPECT_EQ(notify.All().front().message, message) << key;
        EXPECT_EQ(notify.All().front().lParam, Handle(first)) << key;
        // Acting on a row does not move the current row.
        EXPECT_EQ(tree.currentIndex(), first) << key;
    }
}

TEST_F(TreeKeyboardTest, ArrowsHomeAndEndWalkTheRowsAsATreeDoes)
{
    tree.setCurrentIndex(model.SummaryIndex());
    // Visible rows from top to bottom are summary, today's group, first and second; Down at the
    // last row and Up at the first one stay put.
    const std::pair<Qt::Key, QModelIndex> steps[] = {
        {Qt::Key_Down, Today()},
        {Qt::Key_Down, first},
        {Qt::Key_Down, second},
        {Qt::Key_Down, second}, // the last row stays
        {Qt::Key_Home, model.SummaryIndex()},
        {Qt::Key_Up, model.SummaryIndex()},
        {Qt::Key_End, second},
        {Qt::Key_Up, first},
    };
    int step = 0;
    for (const auto& [key, expected] : steps) {
        QTest::keyClick(&tree, key);
        EXPECT_EQ(tree.currentIndex(), expected) << "step " << step++;
    }
}

TEST_F(TreeKeyboardTest, EnterOnAGroupFoldsAndUnfoldsItAndOpensNoMenu)
{
    tree.setCurrentIndex(Today());
    // Return and Space on a group fold or unfold it instead of posting anything.
    QTest::keyClick(&tree, Qt::Key_Return);
    EXPECT_FALSE(tree.isExpanded(Today()));
    QTest::keyClick(&tree, Qt::Key_Space);
    EXPECT_TRUE(tree.isExpanded(Today()));
    QTest::keyClick(&tree, Qt::Key_F10, Qt::ShiftModifier); // no menu: it would wait here
    // Lets any stray post arrive before checking that nothing came for the group row.
    test::SpinFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(notify.All().empty());
}

// Picks an entry of the popup menu by keyboard once its own event loop runs, and notes what the
// menu offered. Gives up (leaving the test to fail) when no menu comes.
void PickFromMenu(int entry, QStringList* offered, int triesLeft = 500)
{
    // The menu runs its own event loop inside the call that opens it, so this timer, set before
    // opening, is what reaches it; while no popup is up it sets itself again every 10 ms, 500
    // times at most.
    QTimer::singleShot(10, [=] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            if (triesLeft > 0)
                PickFromMenu(entry, offered, triesLeft - 1);
            return;
        }
        // The entries are noted before the pick, so the test can check what was offered.
        for (const QAction* action : menu->actions())
            *offered << action->text();
        // Down is pressed entry + 1 times, because the first press selects the first action, index
        // 0.
        for (int i = 0; i <= entry; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
}

TEST_F(TreeKeyboardTest, ARecordsMenuOffersPlayDeleteAndShowInFolderAndPostsThePick)
{
    struct Case
    {
        const char* opener;
        std::function<void()> open;
        int entry;
        UINT message;
        QModelIndex record;
    };
    // Each case opens the menu its own way, picks an entry by index (0 Play, 1 Delete, 2 Show in
    // folder) and names the message and row it expects.
    const Case cases[] = {
        {"right click on another record",
         [&] {
             // The right click lands on second, which becomes current, so the menu acts on second.
             const QPoint at = tree.visualRect(second).center();
             QContextMenuEvent click(QContextMenuEvent::Mouse, at,
                                     tree.viewport()->mapToGlobal(at));
             QApplication::sendEvent(tree.viewport(), &click);
         },
         2, WM_HISTORY_LOCATE, second},
        {"menu key", // as the window system hands it to the focused widget
         [&] {
             tree.setCurrentIndex(first);
             // A keyboard context-menu event carries no row position, so the tree acts on its
             // current row.
             QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(),
                                   tree.mapToGlobal(QPoint()));
             QApplication::sendEvent(&tree, &key);
         },
         0, WM_HISTORY_PLAY, first},
        {"Shift+F10",
         [&] {
             tree.setCurrentIndex(first);
             QTest::keyClick(&tree, Qt::Key_F10, Qt::ShiftModifier);
         },
         1, WM_HISTORY_DELETE, first},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opener);
        notify.Clear();
        QStringList offered;
        // Armed before opening, since opening does not return until the menu closes.
        PickFromMenu(c.entry, &offered);
        c.open();
        ASSERT_TRUE(test::WaitUntil([&] { return !notify.All().empty(); }));
        EXPECT_EQ(offered, QStringList({"Play", "Delete", "Show in folder"}));
        ASSERT_EQ(notify.All().size(), 1u);
        EXPECT_EQ(notify.All().front().message, c.message);
        EXPECT_EQ(notify.All().front().lParam, Handle(c.record));
        EXPECT_EQ(tree.currentIndex(), c.record);
    }
}

// Group rows have no selected look of their own: the ring is what shows the keyboard's row.
TEST_F(TreeKeyboardTest, TheCurrentRowCarriesTheFocusRingWhileTheTreeHasTheFocus)
{
    tree.setCurrentIndex(Today());
    // Reads the pixel one logical pixel from the left at a row's vertical centre, scaled to device
    // pixels, and compares it with the ring colour.
    const auto ringAtLeftOf = [&](const QModelIndex& index) {
        const QImage image = tree.viewport()->grab().toImage();
        const QPoint at(1, tree.visualRect(index).center().y());
        return QColor(image.pixel(at * image.devicePixelRatio())) == QColor(kFocusRingColour);
    };
    EXPECT_TRUE(ringAtLeftOf(Today()));
    // The summary row is not current and has no ring; once the focus is cleared, today's group
    // loses its ring too.
    EXPECT_FALSE(ringAtLeftOf(model.SummaryIndex()));
    tree.clearFocus();
    EXPECT_FALSE(ringAtLeftOf(Today()));
}

// Texts of the accessible children, skipping any child that comes back null.
QStringList Readings(QAccessibleInterface* tree)
{
    QStringList texts;
    for (int i = 0; i < tree->childCount(); ++i)
        if (QAccessibleInterface* cell = tree->child(i))
            texts << cell->text(QAccessible::Name);
    return texts;
}

TEST_F(TreeMouseTest, ScreenReadersReadEveryRowAsTheTreeShowsIt)
{
    const std::int64_t start = QDateTime::currentSecsSinceEpoch() - 3600;
    // Each row says the call's type, which its picture shows (a call in another program has none).
    RecordInfo heard = Record(start, QStringLiteral("bob"));
    // Type 3 reads as "another program" and type 1 as "incoming"; 3725 seconds are 1 hour, 2
    // minutes and 5 seconds, read as 01:02:05.
    heard.nType = 3;
    heard.bNew = false;
    heard.nDuration = 3725;
    model.AddRecord(heard);
    RecordInfo incoming = Record(start + 1, QStringLiteral("carol"));
    incoming.nType = 1;
    incoming.bNew = false;
    model.AddRecord(incoming);
    // The summary row points at counts, so it reads "Total 4 records, 2 new" from these numbers
    // alone.
    counts = {4, 2};
    // Every group is expanded, so each record row is shown and read.
    tree.expandAll();

    QAccessibleInterface* readable = QAccessible::queryAccessibleInterface(&tree);
    ASSERT_NE(readable, nullptr);
    const QString date =
        QDateTime::fromSecsSinceEpoch(start).toString(QStringLiteral("yyyy-MM-dd"));
    // Each row reads name, type, date and start time, duration, and "new" when marked; second,
    // built by Record with RecordInfo's own type and new mark, is expected to read as another
    // program and new.
    const QStringList expected = {
        QStringLiteral("Total 4 records, 2 new"),
        QStringLiteral("Today"),
        QStringLiteral("bob, another program, %1 %2, 01:02:05")
            .arg(date, CTreeCtrlBT::StartTimeText(start)),
        QStringLiteral("carol, incoming, %1 %2, 00:00:00")
            .arg(date, CTreeCtrlBT::StartTimeText(start + 1)),
        QStringLiteral("alice, another program, %1 %2, 00:00:00, new")
            .arg(QDateTime::fromSecsSinceEpoch(InfoAt(second).Time().toLongLong())
                     .toString(QStringLiteral("yyyy-MM-dd")),
                 CTreeCtrlBT::StartTimeText(InfoAt(second).Time().toLongLong())),
    };
    const QStringList read = Readings(readable);
    // Only presence is checked, so the order of rows and the first record's text are left out of
    // the test.
    for (const QString& text : expected)
        EXPECT_TRUE(read.contains(text))
            << text.toStdString() << " in " << read.join(QStringLiteral(" / ")).toStdString();
}

} // namespace
} // namespace ovento
