#include "history/CDlgRecHistory.h"
#include "history/CHistoryModel.h"
#include "history/CRecordStore.h"
#include "history/CTreeCtrlBT.h"
#include "platform/MessageBox.h"
#include "tests/history/FileSizeLimit.h"
#include "tests/history/Mp3Maker.h"
#include "tests/support/EventLoop.h"
#include "tests/support/MessageBoxes.h"
#include "tests/support/TempHome.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

namespace ovento {
namespace {

using namespace std::chrono_literals;

class HistoryWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(home.dataHome() + QStringLiteral("/Ovento"));
        storePath = home.dataHome() + QStringLiteral("/Ovento/record.xml");
        CRecordStore::GetInstance()->Open(storePath);
    }

    void TearDown() override
    {
        window.reset();
        CRecordStore::DestroyInstance();
    }

    void OpenWindow()
    {
        window = std::make_unique<CDlgRecHistory>(nullptr, 20ms);
        for (int i = 0; i < CRecordStore::GetInstance()->GetCount(); ++i) {
            RecordInfo info;
            if (CRecordStore::GetInstance()->ReadRecord(i, info))
                window->AddRecordToTree(info);
        }
        // As at start-up: the store loads the file again for each change the window makes.
        CRecordStore::GetInstance()->ReleaseDocument();
        window->UpdateCounts();
    }

    // A record of a real MP3 in the documents folder, stored and shown.
    RecordInfo AddRecording(const QString& name, std::int64_t start, int ms = 600)
    {
        RecordInfo info;
        info.nType = 1;
        info.strName = name;
        info.strTime = QString::number(start);
        info.strFile = home.documents() + QStringLiteral("/%1_%2.mp3").arg(name).arg(start);
        EXPECT_TRUE(test::MakeMp3(info.strFile, ms));
        EXPECT_TRUE(CRecordStore::GetInstance()->AddRecord(info));
        return info;
    }

    QModelIndex RowOf(const RecordInfo& info) const
    {
        const CHistoryModel* model = window->Model();
        for (int group = 0; group < model->GroupCount(); ++group) {
            const QModelIndex parent = model->index(group, 0, model->SummaryIndex());
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex index = model->index(row, 0, parent);
                const auto* shown =
                    static_cast<const HistoryRecord*>(CHistoryModel::DataOf(index)->pData);
                if (shown->Time() == info.strTime && shown->Name() == info.strName)
                    return index;
            }
        }
        return {};
    }

    void Select(const RecordInfo& info) { window->Tree()->setCurrentIndex(RowOf(info)); }

    QAbstractButton* Button(int id) const
    {
        return qobject_cast<QAbstractButton*>(window->GetDlgItem(id));
    }
    QSlider* Slider(int id) const { return qobject_cast<QSlider*>(window->GetDlgItem(id)); }

    QByteArray StoreText() const
    {
        QFile file(storePath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    test::TempHome home;
    QString storePath;
    std::unique_ptr<CDlgRecHistory> window;
};

TEST_F(HistoryWindowTest, EmptyStoreShowsZeroRecordsAnEmptyTodayAndNothingToPlay)
{
    OpenWindow();
    EXPECT_EQ(window->GetTotalCount(), 0);
    EXPECT_EQ(window->GetNewCount(), 0);
    ASSERT_EQ(window->Model()->GroupCount(), 1);
    const QModelIndex today = window->Model()->index(0, 0, window->Model()->SummaryIndex());
    EXPECT_EQ(window->Model()->rowCount(today), 0);
    EXPECT_FALSE(Button(CDlgRecHistory::IDC_PLAY)->isEnabled());
    EXPECT_FALSE(Button(CDlgRecHistory::IDC_STOP)->isEnabled());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->minimumSize(), QSize(398, 162));
}

TEST_F(HistoryWindowTest, EveryClickableControlCarriesAName)
{
    OpenWindow();
    for (int id : {CDlgRecHistory::IDC_CLOSE, CDlgRecHistory::IDC_PLAY, CDlgRecHistory::IDC_STOP,
                   CDlgRecHistory::IDC_SPEAKER})
        EXPECT_FALSE(Button(id)->toolTip().isEmpty()) << id;
    for (int id : {CDlgRecHistory::IDC_POSITION, CDlgRecHistory::IDC_VOLUME})
        EXPECT_FALSE(Slider(id)->accessibleName().isEmpty()) << id;
}

TEST_F(HistoryWindowTest, PlayingToTheEndMarksTheRecordReadInRowAndFile)
{
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    const RecordInfo heard = AddRecording(QStringLiteral("alice"), now - 100);
    AddRecording(QStringLiteral("bob"), now - 200);
    OpenWindow();
    ASSERT_EQ(window->GetNewCount(), 2);
    Select(heard);
    ASSERT_TRUE(Button(CDlgRecHistory::IDC_PLAY)->isEnabled());

    window->OnPlay();
    EXPECT_EQ(window->GetPlayState(), CDlgRecHistory::kPlaying);
    EXPECT_TRUE(Button(CDlgRecHistory::IDC_STOP)->isEnabled());
    EXPECT_GT(Slider(CDlgRecHistory::IDC_POSITION)->maximum(), 500);
    ASSERT_TRUE(
        test::WaitUntil([&] { return window->GetPlayState() == CDlgRecHistory::kStopped; }));

    EXPECT_EQ(Slider(CDlgRecHistory::IDC_POSITION)->value(), 0);
    EXPECT_FALSE(Button(CDlgRecHistory::IDC_STOP)->isEnabled());
    EXPECT_EQ(window->GetNewCount(), 1);
    EXPECT_EQ(window->GetTotalCount(), 2);
    EXPECT_FALSE(
        static_cast<const HistoryRecord*>(CHistoryModel::DataOf(RowOf(heard))->pData)->IsNew());
    CRecordStore::DestroyInstance();
    CRecordStore::GetInstance()->Open(storePath);
    RecordInfo reread;
    ASSERT_TRUE(CRecordStore::GetInstance()->ReadRecord(0, reread));
    EXPECT_EQ(reread.strName, QStringLiteral("alice"));
    EXPECT_FALSE(reread.bNew);
    ASSERT_TRUE(CRecordStore::GetInstance()->ReadRecord(1, reread));
    EXPECT_TRUE(reread.bNew);
}

TEST_F(HistoryWindowTest, AFileThatCannotBeOpenedEndsAtOnceAndStaysNew)
{
    RecordInfo broken;
    broken.strName = QStringLiteral("carol");
    broken.strTime = QString::number(QDateTime::currentSecsSinceEpoch() - 10);
    broken.strFile = home.documents() + QStringLiteral("/missing.mp3");
    ASSERT_TRUE(CRecordStore::GetInstance()->AddRecord(broken));
    OpenWindow();
    Select(broken);
    window->OnPlay();
    ASSERT_TRUE(
        test::WaitUntil([&] { return window->GetPlayState() == CDlgRecHistory::kStopped; }));
    EXPECT_EQ(window->GetNewCount(), 1);
    EXPECT_TRUE(StoreText().contains("<new>true</new>"));
}

TEST_F(HistoryWindowTest, SeekingWhilePausedMovesThePositionWithoutPlaying)
{
    const RecordInfo info =
        AddRecording(QStringLiteral("alice"), QDateTime::currentSecsSinceEpoch(), 2000);
    OpenWindow();
    Select(info);
    window->OnPlay();
    window->OnPlay();
    ASSERT_EQ(window->GetPlayState(), CDlgRecHistory::kPaused);
    Slider(CDlgRecHistory::IDC_POSITION)->setSliderPosition(1500);
    window->OnSeek();
    test::SpinFor(100ms);
    EXPECT_EQ(window->Player().GetPosition(), 1500);
    EXPECT_EQ(window->GetPlayState(), CDlgRecHistory::kPaused);
    EXPECT_FALSE(window->Player().IsPlaying());
}

TEST_F(HistoryWindowTest, PlayWithoutARecordSelectedSaysFileNotFoundWithEmptyQuotes)
{
    OpenWindow();
    std::vector<QString> boxes;
    SetMessageBoxHandler([&](const QString& text, const QString&) { boxes.push_back(text); });
    window->Tree()->setCurrentIndex(window->Model()->SummaryIndex());
    window->OnPlay();
    test::PassOverMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], QStringLiteral("'' File not found!"));
    EXPECT_EQ(window->GetPlayState(), CDlgRecHistory::kNothingLoaded);
}

TEST_F(HistoryWindowTest, SelectingAGroupDisablesPlayEvenWhilePaused)
{
    const RecordInfo info =
        AddRecording(QStringLiteral("alice"), QDateTime::currentSecsSinceEpoch(), 2000);
    OpenWindow();
    Select(info);
    window->OnPlay();
    window->OnPlay();
    const QModelIndex today = window->Model()->index(0, 0, window->Model()->SummaryIndex());
    window->Tree()->setCurrentIndex(today);
    EXPECT_FALSE(Button(CDlgRecHistory::IDC_PLAY)->isEnabled());
}

// Answers the next question box with the given button once its own event loop runs.
void AnswerQuestion(QMessageBox::StandardButton answer, bool* asked)
{
    QTimer::singleShot(0, [answer, asked] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box->isVisible()) {
                *asked = box->text() ==
                             QStringLiteral("Are you sure you want to delete the selected item?") &&
                         box->windowTitle() == QStringLiteral("Ovento Recorder") &&
                         box->icon() == QMessageBox::Question;
                box->button(answer)->click();
                return;
            }
        }
        AnswerQuestion(answer, asked); // not shown yet
    });
}

TEST_F(HistoryWindowTest, DeleteYesRemovesRowRecordAndFileToTheTrash)
{
    const std::int64_t old = QDateTime::currentSecsSinceEpoch() - 30 * 86400;
    const RecordInfo info = AddRecording(QStringLiteral("alice"), old);
    OpenWindow();
    ASSERT_EQ(window->Model()->GroupCount(), 2);
    const TreeItemData* data = CHistoryModel::DataOf(RowOf(info));

    bool asked = false;
    AnswerQuestion(QMessageBox::Yes, &asked);
    window->WindowProc(WM_HISTORY_DELETE, 0, reinterpret_cast<LPARAM>(data));

    EXPECT_TRUE(asked);
    EXPECT_FALSE(RowOf(info).isValid());
    EXPECT_EQ(window->Model()->GroupCount(), 2); // the emptied group stays
    EXPECT_EQ(window->GetTotalCount(), 0);
    EXPECT_EQ(window->GetNewCount(), 0);
    EXPECT_FALSE(StoreText().contains("alice"));
    EXPECT_FALSE(QFile::exists(info.strFile));
    const QString trashed =
        home.dataHome() + QStringLiteral("/Trash/files/") + QFileInfo(info.strFile).fileName();
    EXPECT_TRUE(QFile::exists(trashed));
    QFile trashInfo(home.dataHome() + QStringLiteral("/Trash/info/") +
                    QFileInfo(info.strFile).fileName() + QStringLiteral(".trashinfo"));
    ASSERT_TRUE(trashInfo.open(QIODevice::ReadOnly));
    EXPECT_TRUE(trashInfo.readAll().contains(QUrl::toPercentEncoding(info.strFile, "/")));
}

TEST_F(HistoryWindowTest, DeleteNoChangesNothing)
{
    const RecordInfo info =
        AddRecording(QStringLiteral("alice"), QDateTime::currentSecsSinceEpoch());
    OpenWindow();
    const QByteArray before = StoreText();
    bool asked = false;
    AnswerQuestion(QMessageBox::No, &asked);
    window->WindowProc(WM_HISTORY_DELETE, 0,
                       reinterpret_cast<LPARAM>(CHistoryModel::DataOf(RowOf(info))));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(RowOf(info).isValid());
    EXPECT_EQ(StoreText(), before);
    EXPECT_TRUE(QFile::exists(info.strFile));
    EXPECT_EQ(window->GetTotalCount(), 1);
}

TEST_F(HistoryWindowTest, DeletingARecordGoneFromTheStoreAsksThenChangesNothing)
{
    const RecordInfo info =
        AddRecording(QStringLiteral("alice"), QDateTime::currentSecsSinceEpoch());
    OpenWindow();
    ASSERT_TRUE(CRecordStore::GetInstance()->DeleteRecord(info.strName, info.strTime));
    bool asked = false;
    AnswerQuestion(QMessageBox::Yes, &asked);
    window->WindowProc(WM_HISTORY_DELETE, 0,
                       reinterpret_cast<LPARAM>(CHistoryModel::DataOf(RowOf(info))));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(RowOf(info).isValid());
    EXPECT_TRUE(QFile::exists(info.strFile));
    EXPECT_EQ(window->GetTotalCount(), 1);
}

// A delete whose save fails is kept by the store for its next save, so it is done for the user
// as well: row, file and, with the next save, the record all go.
TEST_F(HistoryWindowTest, DeleteWhoseSaveFailsIsCarriedThroughWithTheNextSave)
{
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    const RecordInfo info = AddRecording(QStringLiteral("alice"), now);
    // Enough other records that the history outgrows the size limit below, while the trash's
    // note on the moved file stays within it.
    for (int i = 0; i < 10; ++i) {
        RecordInfo other;
        other.strName = QStringLiteral("partner%1").arg(i);
        other.strTime = QString::number(now - 1000 - i);
        ASSERT_TRUE(CRecordStore::GetInstance()->AddRecord(other));
    }
    OpenWindow();
    bool asked = false;
    AnswerQuestion(QMessageBox::Yes, &asked);
    {
        const test::FileSizeLimit limit(1024);
        window->WindowProc(WM_HISTORY_DELETE, 0,
                           reinterpret_cast<LPARAM>(CHistoryModel::DataOf(RowOf(info))));
    }
    EXPECT_TRUE(asked);
    EXPECT_TRUE(StoreText().contains("alice")) << "the save failed";
    EXPECT_FALSE(RowOf(info).isValid());
    EXPECT_FALSE(QFile::exists(info.strFile));
    EXPECT_EQ(window->GetTotalCount(), 10);
    AddRecording(QStringLiteral("bob"), now + 1);
    EXPECT_FALSE(StoreText().contains("alice"));
}

// Two clicks on the icon post two messages for one row: the second must find the row gone,
// not read the freed row.
TEST_F(HistoryWindowTest, ASecondDeleteForTheSameRowIsIgnoredOnceTheRowIsGone)
{
    const RecordInfo info =
        AddRecording(QStringLiteral("alice"), QDateTime::currentSecsSinceEpoch());
    AddRecording(QStringLiteral("bob"), QDateTime::currentSecsSinceEpoch() - 50);
    OpenWindow();
    const auto data = reinterpret_cast<LPARAM>(CHistoryModel::DataOf(RowOf(info)));
    PostMessage(window.get(), WM_HISTORY_DELETE, 0, data);
    PostMessage(window.get(), WM_HISTORY_DELETE, 0, data);
    bool asked = false;
    AnswerQuestion(QMessageBox::Yes, &asked);
    ASSERT_TRUE(test::WaitUntil([&] { return !RowOf(info).isValid(); }));
    test::SpinFor(100ms);
    EXPECT_EQ(window->GetTotalCount(), 1);
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QMessageBox*>(widget) && widget->isVisible());
}

// Enter on a record (the tree asks with WM_HISTORY_PLAY) goes the play button's way: the record
// loaded pauses and resumes, another one replaces it.
TEST_F(HistoryWindowTest, PlayAskedForARecordPlaysItPausesItOrSwitchesToIt)
{
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    const RecordInfo alice = AddRecording(QStringLiteral("alice"), now - 100, 3000);
    const RecordInfo bob = AddRecording(QStringLiteral("bob"), now - 200, 3000);
    OpenWindow();
    const auto play = [&](const RecordInfo& info) {
        window->WindowProc(WM_HISTORY_PLAY, 0,
                           reinterpret_cast<LPARAM>(CHistoryModel::DataOf(RowOf(info))));
    };
    play(alice);
    EXPECT_EQ(window->GetPlayState(), CDlgRecHistory::kPlaying);
    EXPECT_EQ(window->Player().File(), alice.strFile);
    play(alice);
    EXPECT_EQ(window->GetPlayState(), CDlgRecHistory::kPaused);
    play(bob);
    EXPECT_EQ(window->GetPlayState(), CDlgRecHistory::kPlaying);
    EXPECT_EQ(window->Player().File(), bob.strFile);
    EXPECT_EQ(window->Tree()->currentIndex(), RowOf(bob));
    window->WindowProc(WM_HISTORY_PLAY, 0, 0);
    EXPECT_EQ(window->GetPlayState(), CDlgRecHistory::kPlaying);
}

// From the keyboard alone: the Delete key asks the delete icon's question and takes its path.
TEST_F(HistoryWindowTest, DeleteKeyOnARecordAsksAndDeletesIt)
{
    const RecordInfo info =
        AddRecording(QStringLiteral("alice"), QDateTime::currentSecsSinceEpoch());
    OpenWindow();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->Tree()->setFocus(Qt::TabFocusReason);
    Select(info);
    bool asked = false;
    AnswerQuestion(QMessageBox::Yes, &asked);
    QTest::keyClick(window->Tree(), Qt::Key_Delete);
    ASSERT_TRUE(test::WaitUntil([&] { return !RowOf(info).isValid(); }));
    EXPECT_TRUE(asked);
    EXPECT_EQ(window->GetTotalCount(), 0);
    EXPECT_FALSE(StoreText().contains("alice"));
    EXPECT_FALSE(QFile::exists(info.strFile));
}

TEST_F(HistoryWindowTest, TheWindowIsNamedAndTabWalksListPlayerAndClose)
{
    const RecordInfo info =
        AddRecording(QStringLiteral("alice"), QDateTime::currentSecsSinceEpoch(), 2000);
    OpenWindow();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.get())->text(QAccessible::Name),
              QStringLiteral("History"));
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    Select(info);
    window->OnPlay(); // play and stop enabled
    window->Tree()->setFocus(Qt::TabFocusReason);
    const int walk[] = {CDlgRecHistory::IDC_PLAY,     CDlgRecHistory::IDC_STOP,
                        CDlgRecHistory::IDC_POSITION, CDlgRecHistory::IDC_VOLUME,
                        CDlgRecHistory::IDC_CLOSE,    CDlgRecHistory::IDC_TREE};
    for (const int id : walk) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), window->GetDlgItem(id)) << id;
    }
    EXPECT_FALSE(window->GetDlgItem(CDlgRecHistory::IDC_SPEAKER)->focusPolicy() & Qt::TabFocus);
}

// Stands in for the desktop's file manager on the private bus.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;

public slots:
    void ShowItems(const QStringList& uris, const QString&) { shown += uris; }
};

class FolderOpener : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;

public slots:
    void Open(const QUrl& url) { opened << url; }
};

TEST_F(HistoryWindowTest, LocateAsksTheFileManagerToShowTheFile)
{
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("file-manager"));
    FakeFileManager manager;
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    FolderOpener opener;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "Open");

    const RecordInfo info =
        AddRecording(QStringLiteral("alice"), QDateTime::currentSecsSinceEpoch());
    OpenWindow();
    window->WindowProc(WM_HISTORY_LOCATE, 0,
                       reinterpret_cast<LPARAM>(CHistoryModel::DataOf(RowOf(info))));
    EXPECT_TRUE(test::WaitUntil([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown, QStringList{QUrl::fromLocalFile(info.strFile).toString()});
    test::SpinFor(100ms);
    EXPECT_TRUE(opener.opened.isEmpty());

    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
}

TEST_F(HistoryWindowTest, LocateWithoutAFileManagerOpensTheFolder)
{
    FolderOpener opener;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "Open");
    const RecordInfo info =
        AddRecording(QStringLiteral("alice"), QDateTime::currentSecsSinceEpoch());
    OpenWindow();
    window->WindowProc(WM_HISTORY_LOCATE, 0,
                       reinterpret_cast<LPARAM>(CHistoryModel::DataOf(RowOf(info))));
    EXPECT_TRUE(test::WaitUntil([&] { return !opener.opened.isEmpty(); }));
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl::fromLocalFile(home.documents())});
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

} // namespace
} // namespace ovento

#include "HistoryWindowTest.moc"
