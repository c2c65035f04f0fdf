/*
 * Drives the Options dialog with real clicks and keys under a temporary home. It reads back the
 * dialog's edited copy of the settings (Edited), the program's shared CGeneralProfile, and the
 * values stored through CRegistryStore. The tests cover control texts, tab pages and focus order,
 * radio groups, clicks that change only the copy until Apply, and Cancel, Escape or close keeping
 * the settings the dialog opened with. They also cover what Apply stores, including the autostart
 * entry, failure reports on a full disk, the folder picker and Open button, screen reader
 * exposure, the focus ring and Enter.
 */
#include "settings/CDlgOptions.h"

#include "controls/CEnTabCtrl.h"
#include "controls/FocusRing.h"
#include "platform/CAutostartEntry.h"
#include "platform/CRegistryStore.h"
#include "platform/MessageBox.h"
#include "settings/CGeneralProfile.h"
#include "settings/CSettingsPage.h"
#include "tests/support/EventLoop.h"
#include "tests/support/MessageBoxes.h"
#include "tests/support/ReaderTree.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempHome.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>

using namespace ovento;

namespace {

// This is the key the settings are stored under; Stored and Store read and write values there
// directly.
const QString kConfig = QStringLiteral("software\\Ovento\\config");

// Stands in for the desktop's file manager: remembers what it was asked to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Opening a URL of this scheme is routed to the Open slot, named as a string, instead of the
    // desktop. The destructor removes the handler so it does not outlive this object.
    explicit UrlCatcher(const QString& scheme) : m_scheme(scheme)
    {
        QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(m_scheme); }
    QList<QUrl> opened;

public slots:
    void Open(const QUrl& url) { opened.append(url); }

private:
    QString m_scheme;
};

class OptionsDialogTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The dialog is destroyed before the shared profile instance is deleted.
        m_dialog.reset();
        CGeneralProfile::DeleteInstance();
    }

    CGeneralProfile* Settings() const { return CGeneralProfile::GetInstance(); }

    // A setting by its stored name: of the dialog's copy, or of the program's when asked.
    int Setting(const std::string& name, bool program = false) const
    {
        // With program set, the shared profile is read; otherwise the dialog's edited copy is.
        // Bool fields come back as 0 or 1.
        const CGeneralProfile& s = program ? *Settings() : m_dialog->Edited();
        const std::map<std::string, int> values = {
            {"autostart", s.m_bAutoStart},       {"notifycov", s.m_bNotifyCov},
            {"notifyfinish", s.m_bNotifyFinish}, {"rectype", s.m_bRecType},
            {"recside", s.m_nRecSide},           {"amode", s.m_nAMode},
            {"abitrate", s.m_nABitrate},         {"asample", s.m_nASample},
            {"dcall", s.m_bDesktopCalls},
        };
        // at() throws on a misspelt name, so a typo fails the test instead of reading 0.
        return values.at(name);
    }

    void Open()
    {
        m_dialog = std::make_unique<CDlgOptions>(nullptr);
        m_dialog->show();
        // The tests wait until the window is exposed so that clicks, key presses and grabs reach a
        // window on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dialog.get()));
    }

    QAbstractButton* Button(int id) const
    {
        return qobject_cast<QAbstractButton*>(m_dialog->GetDlgItem(id));
    }

    // A click as the user gives it, on a page shown first.
    void Click(int id)
    {
        QWidget* item = m_dialog->GetDlgItem(id);
        ASSERT_NE(item, nullptr) << id;
        // The page holding the item is made current first, so the click lands on a visible widget
        // as a user's would.
        for (int page = 0; page < CDlgOptions::PAGE_COUNT; ++page)
            if (m_dialog->Page(page)->isAncestorOf(item))
                m_dialog->Tabs()->setCurrentIndex(page);
        // The click goes 8 pixels in from the left edge, halfway down, rather than at the widget's
        // centre.
        QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(8, item->height() / 2));
    }

    bool IsChecked(int id) const { return Button(id)->isChecked(); }

    QString FolderText() const
    {
        return qobject_cast<QLineEdit*>(m_dialog->GetDlgItem(1037))->text();
    }

    // Gives nullopt when nothing is stored under that name.
    static std::optional<RegValue> Stored(const QString& name)
    {
        return CRegistryStore().QueryValue(kConfig, name);
    }

    static void Store(const QString& name, std::int32_t number)
    {
        // The cast through uint32 stores a negative number as its two's complement, so -1 is
        // written as 0xFFFFFFFF and read back as -1, as the out-of-range test relies on.
        CRegistryStore().SetValue(kConfig, name,
                                  RegValue{RegKind::Dword, ToRegDword(std::uint32_t(number))});
    }

    static QByteArray SettingsFile()
    {
        QFile file(CRegistryStore::DefaultFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    test::TempHome m_home;
    std::unique_ptr<CDlgOptions> m_dialog;
};

// Polls for up to 10 s, processing events, until the active modal widget is a T, and gives nullptr
// if none appears. The tests call it from a timer that fires while the click that opens the picker
// is still running.
template <typename T> T* WaitForModal()
{
    T* found = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] { return (found = qobject_cast<T*>(QApplication::activeModalWidget())) != nullptr; },
        10000);
    return shown ? found : nullptr;
}

} // namespace

TEST_F(OptionsDialogTest, EveryControlCarriesItsText)
{
    Open();
    EXPECT_EQ(m_dialog->windowTitle(), "Options");
    const std::pair<int, const char*> controls[] = {
        {1, "Apply"},
        {2, "Cancel"},
        {1021, "Start Ovento Recorder when I log in"},
        {1029, "Bring to front when a conversation starts"},
        {1030, "Bring to front when recording finished"},
        {1032, "Automatically record calls"},
        {1033, "Manually record calls"},
        {1034, "Record both sides"},
        {1035, "Only record my side"},
        {1055, "Only record remote side"},
        {1036, "Open"},
        {1027, "Browse"},
        {1042, "Mono"},
        {1043, "Stereo"},
        {1044, "Joint Stereo"},
        {1045, "32 kbit/s"},
        {1046, "64 kbit/s"},
        {1047, "96 kbit/s"},
        {1048, "128 kbit/s"},
        {1049, "192 kbit/s"},
        {1050, "256 kbit/s"},
        {1051, "16000 Hz"},
        {1052, "32000 Hz"},
        {1053, "44100 Hz"},
        {1054, "48000 Hz"},
    };
    for (const auto& [id, text] : controls) {
        ASSERT_NE(Button(id), nullptr) << id;
        EXPECT_EQ(Button(id)->text(), text) << id;
    }
    // Control 1022 exists but is hidden, and the folder field cannot be typed into.
    EXPECT_TRUE(m_dialog->GetDlgItem(1022)->isHidden());
    EXPECT_TRUE(qobject_cast<QLineEdit*>(m_dialog->GetDlgItem(1037))->isReadOnly());

    CEnTabCtrl* tabs = m_dialog->Tabs();
    EXPECT_EQ(m_dialog->GetDlgItem(1020), tabs);
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "General");
    EXPECT_EQ(tabs->tabText(1), "Call Recording");
    EXPECT_EQ(tabs->tabText(2), "MP3 Quality");
    EXPECT_EQ(tabs->GetDrawMode(), 2);
    EXPECT_EQ(CEnTabCtrl::CustomLook(), 1u);
}

TEST_F(OptionsDialogTest, ClickingATabShowsExactlyItsPage)
{
    Open();
    CEnTabCtrl* tabs = m_dialog->Tabs();
    // Collects the indices of the visible pages; exactly one of them is expected.
    const auto visiblePages = [this] {
        std::vector<int> shown;
        for (int i = 0; i < CDlgOptions::PAGE_COUNT; ++i)
            if (m_dialog->Page(i)->isVisible())
                shown.push_back(i);
        return shown;
    };
    EXPECT_EQ(visiblePages(), std::vector<int>{0});
    // The order visits every tab and comes back to one already shown.
    for (int tab : {2, 1, 0, 2}) {
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->GetItemRect(tab).center());
        EXPECT_EQ(visiblePages(), std::vector<int>{tab});
        // The page lies inside the tab control's page area.
        const QRect area = tabs->DisplayRect().translated(tabs->pos());
        EXPECT_TRUE(area.contains(m_dialog->Page(tab)->geometry()));
    }
}

// Tab goes from the tab row into the page on show (a radio group is entered at its checked
// radio), then to Apply and Cancel and round to the tabs.
TEST_F(OptionsDialogTest, TabWalksTheTabsThePageShownThenApplyAndCancel)
{
    // Stored recside 1 and asample 3 make 1035 and 1054 the checked radios, which the walks must
    // enter. Defaults give 1033, 1043 and 1046 in the other groups.
    Store(QStringLiteral("recside"), 1);
    Store(QStringLiteral("asample"), 3);
    Open();
    m_dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
    const std::pair<int, std::vector<int>> walks[] = {
        {CDlgOptions::PAGE_GENERAL, {1021, 1029, 1030, 1, 2, 1020}},
        {CDlgOptions::PAGE_RECORDING, {1033, 1035, 1090, 1037, 1036, 1027, 1, 2, 1020}},
        {CDlgOptions::PAGE_QUALITY, {1043, 1046, 1054, 1, 2, 1020}},
    };
    for (const auto& [page, ids] : walks) {
        m_dialog->Tabs()->setCurrentIndex(page);
        // Each walk starts with focus on the tab row, so the first Tab enters the page shown.
        m_dialog->Tabs()->setFocus(Qt::TabFocusReason);
        for (const int id : ids) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), m_dialog->GetDlgItem(id))
                << "page " << page << ", expected " << id;
        }
    }
}

TEST_F(OptionsDialogTest, ArrowsMoveWithinARadioGroupAndChooseAsTheyGo)
{
    Open();
    m_dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
    m_dialog->Tabs()->setCurrentIndex(CDlgOptions::PAGE_RECORDING);
    m_dialog->GetDlgItem(1034)->setFocus(Qt::TabFocusReason);
    // The group runs 1034, 1035, 1055 for recside 0 to 2. Each Down moves the focus and checks the
    // radio it lands on.
    const std::pair<Qt::Key, int> steps[] = {{Qt::Key_Down, 1035}, {Qt::Key_Down, 1055}};
    for (const auto& [key, id] : steps) {
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_EQ(QApplication::focusWidget(), m_dialog->GetDlgItem(id));
        EXPECT_TRUE(IsChecked(id));
    }
    EXPECT_FALSE(IsChecked(1034));
    // Control 1033 is in the record-type group, which the arrows must not touch.
    EXPECT_TRUE(IsChecked(1033)) << "the other group is untouched";
}

TEST_F(OptionsDialogTest, AClickChangesOnlyTheDialogUntilApply)
{
    // Load comes first so the defaults are stored and the settings file has something to compare.
    Settings()->Load();
    Open();
    const QByteArray before = SettingsFile();
    ASSERT_FALSE(before.isEmpty()) << "the first load stores every default";

    struct Case
    {
        int id;
        const char* setting;
        int value;
    } const cases[] = {
        {1021, "autostart", 1}, {1029, "notifycov", 0}, {1030, "notifyfinish", 0},
        {1032, "rectype", 1},   {1033, "rectype", 0},   {1055, "recside", 2},
        {1035, "recside", 1},   {1034, "recside", 0},   {1044, "amode", 2},
        {1042, "amode", 0},     {1048, "abitrate", 3},  {1050, "abitrate", 5},
        {1051, "asample", 0},   {1054, "asample", 3},   {1090, "dcall", 0},
        {1090, "dcall", 1},
    };
    // These are the program's values as Load left them, and they must hold after every click. In
    // the cases, 1090 is clicked twice, toggling dcall to 0 and back to 1. The bitrate radios 1045
    // to 1050 map to indices 0 to 5, so 1050 gives 5.
    const std::map<std::string, int> program = {
        {"autostart", 0}, {"notifycov", 1}, {"notifyfinish", 1}, {"rectype", 0}, {"recside", 0},
        {"amode", 1},     {"abitrate", 1},  {"asample", 1},      {"dcall", 1},
    };
    for (const Case& c : cases) {
        Click(c.id);
        EXPECT_EQ(Setting(c.setting), c.value) << c.id;
        EXPECT_EQ(Setting(c.setting, true), program.at(c.setting)) << c.id;
    }
}

// 256 kbit/s and autostart ticked, then the dialog is left without Apply, and the program ends
// (which stores its settings): nothing of the clicks is used or stored, and no entry is made.
TEST_F(OptionsDialogTest, CancelEscapeAndCloseKeepTheSettingsTheDialogOpenedWith)
{
    const QString entry = CAutostartEntry::DefaultFilePath();
    // The three ways out are the Cancel button, the Escape key and closing the window.
    const std::function<void(CDlgOptions&)> ways[] = {
        [](CDlgOptions& dialog) {
            QTest::mouseClick(
                qobject_cast<QAbstractButton*>(dialog.GetDlgItem(CDlgOptions::IDCANCEL)),
                Qt::LeftButton);
        },
        [](CDlgOptions& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); },
        [](CDlgOptions& dialog) { dialog.close(); },
    };
    for (const auto& leave : ways) {
        Settings()->Load();
        Open();
        const QByteArray before = SettingsFile();
        Click(1050);
        Click(1021);
        leave(*m_dialog);
        EXPECT_FALSE(m_dialog->isVisible());
        EXPECT_EQ(m_dialog->result(), QDialog::Rejected);
        // Index 1 is 64 kbit/s, the loaded value, not the 5 that the click on 256 kbit/s put in
        // the copy.
        EXPECT_EQ(Settings()->m_nABitrate, 1);
        EXPECT_EQ(Settings()->RecordingABitrate(), 1);
        EXPECT_FALSE(Settings()->m_bAutoStart);
        EXPECT_EQ(SettingsFile(), before);

        // Marking the profile dirty forces Save to write, as at the program's end, so the values
        // written afterwards show that the clicks never reached the profile.
        Settings()->m_bDirty = true; // as the program's end stores the settings
        Settings()->Save();
        EXPECT_EQ(Stored("abitrate"), (RegValue{RegKind::Dword, ToRegDword(1)}));
        // autostart is stored as a one-byte Binary value, while abitrate is a Dword.
        EXPECT_EQ(Stored("autostart"), (RegValue{RegKind::Binary, QByteArray(1, '\0')}));
        EXPECT_FALSE(QFile::exists(entry));
    }
}

TEST_F(OptionsDialogTest, ApplyStoresEverySettingAndTheAutostartEntry)
{
    const QString entry = CAutostartEntry::DefaultFilePath();
    Open();
    // 1021 ticks autostart, 1032 sets rectype 1, 1049 picks 192 kbit/s (index 4), and 1090 toggles
    // dcall from its default 1 to 0.
    Click(1021);
    Click(1032);
    Click(1049);
    Click(1090);
    QTest::mouseClick(Button(1), Qt::LeftButton);
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
    EXPECT_EQ(Stored("dcall"), (RegValue{RegKind::Dword, ToRegDword(0)}));
    EXPECT_TRUE(QFile::exists(entry));
    EXPECT_EQ(Stored("autostart"), (RegValue{RegKind::Binary, QByteArray(1, '\1')}));
    EXPECT_EQ(Stored("rectype"), (RegValue{RegKind::Binary, QByteArray(1, '\1')}));
    EXPECT_EQ(Stored("abitrate"), (RegValue{RegKind::Dword, ToRegDword(4)}));

    // Reopening shows the applied autostart, and unticking it and applying removes the entry
    // again.
    Open();
    EXPECT_TRUE(IsChecked(1021));
    Click(1021);
    QTest::mouseClick(Button(1), Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_EQ(Stored("autostart"), (RegValue{RegKind::Binary, QByteArray(1, '\0')}));
}

// Apply on a full disk: the settings file keeps what it held, and the user is told, in real
// boxes whose loops run, that the settings and the autostart entry could not be written.
TEST_F(OptionsDialogTest, ApplyOnAFullDiskKeepsTheStoredSettingsAndTellsWhatFailed)
{
    // The config home is mounted as a small disk; where that mount cannot be made, the test skips.
    const test::SmallDisk disk(m_home.configHome());
    if (!disk.Mounted())
        GTEST_SKIP() << "a full file system needs a tmpfs mount, which is not permitted here";
    Open();
    const QByteArray before = SettingsFile();
    ASSERT_FALSE(before.isEmpty()) << "opening stores the settings it read";
    // The disk is filled only after Open, so the settings the dialog opened with were already
    // written.
    disk.Fill();
    Click(1021);
    Click(1049);
    SetMessageBoxHandler({});
    QStringList told;
    QTimer answer;
    // Every 10 ms any active modal message box is answered and its text recorded, so the real
    // boxes' loops end.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            told.append(box->text());
            box->done(QMessageBox::Ok);
        }
    });
    answer.start(10);
    QTest::mouseClick(Button(1), Qt::LeftButton);
    EXPECT_TRUE(test::WaitUntil([&] { return told.size() >= 2; }));
    // Events keep being processed for 200 ms after two boxes so that a third would also be caught
    // by the exact count below.
    test::SpinFor(std::chrono::milliseconds(200));
    answer.stop();
    test::PassOverMessageBoxes();

    EXPECT_EQ(SettingsFile(), before);
    EXPECT_FALSE(QFile::exists(CAutostartEntry::DefaultFilePath()));
    ASSERT_EQ(told.size(), 2) << told.join("\n").toStdString();
    // One box must name the autostart entry and one the settings file's path.
    EXPECT_TRUE(told.filter("autostart entry").size() == 1) << told.join("\n").toStdString();
    EXPECT_TRUE(told.filter(CRegistryStore::DefaultFilePath()).size() == 1)
        << told.join("\n").toStdString();
}

TEST_F(OptionsDialogTest, OpeningStartsFromTheStoredSettings)
{
    Settings()->Load();
    Open();
    Click(1048);
    // Rejecting discards the choice of 128 kbit/s, so reopening starts again from index 1, 64
    // kbit/s.
    m_dialog->reject();
    Open();
    EXPECT_EQ(m_dialog->Edited().m_nABitrate, 1);
    EXPECT_TRUE(IsChecked(1046));
    EXPECT_FALSE(IsChecked(1048));
}

TEST_F(OptionsDialogTest, AStoredIndexOutsideItsGroupChecksNoRadio)
{
    // Valid ranges are 0 to 2 for recside and 0 to 5 for abitrate, so 3, -1 and 6 are outside
    // their groups, while asample 1 is in range and checks 1052.
    Store("recside", 3);
    Store("amode", -1);
    Store("abitrate", 6);
    Store("asample", 1);
    Open();
    for (int id : {1034, 1035, 1055, 1042, 1043, 1044, 1045, 1046, 1047, 1048, 1049, 1050})
        EXPECT_FALSE(IsChecked(id)) << id;
    EXPECT_TRUE(IsChecked(1052)) << "a group in range shows its index";
    EXPECT_EQ(m_dialog->Edited().m_nABitrate, 6) << "showing it changes nothing";

    // A click on another group leaves the unshown ones as they were, through Apply too.
    Click(1053);
    QTest::mouseClick(Button(1), Qt::LeftButton);
    // 1053 is index 2. The groups the click did not touch keep their out-of-range values through
    // Apply, and abitrate is still stored as 6.
    EXPECT_EQ(Settings()->m_nASample, 2);
    EXPECT_EQ(Settings()->m_nAMode, -1);
    EXPECT_EQ(Settings()->m_nRecSide, 3);
    EXPECT_EQ(Stored("abitrate"), (RegValue{RegKind::Dword, ToRegDword(6)}));
}

TEST_F(OptionsDialogTest, BrowseCancelledKeepsTheFolderAndAPickTakesTheNewOne)
{
    const QString picked = m_home.root() + "/picked";
    ASSERT_TRUE(QDir().mkpath(picked));
    Settings()->Load();
    const QString folder = Settings()->m_strSFolder;

    Open();
    ASSERT_EQ(FolderText(), folder);

    // The picker runs its own modal loop; these steps answer it from inside that loop.
    QString title;
    // The zero-delay timer fires once events run, at the latest inside the picker's loop, and
    // WaitForModal spins until the picker is the active modal widget.
    QTimer::singleShot(0, [&] {
        if (auto* picker = WaitForModal<QFileDialog>()) {
            title = picker->windowTitle();
            picker->reject();
        }
    });
    Click(1027);
    EXPECT_EQ(title, "Select recording folder");
    EXPECT_EQ(FolderText().toStdString(), folder.toStdString());
    EXPECT_EQ(m_dialog->Edited().m_strSFolder.toStdString(), folder.toStdString());

    QTimer::singleShot(0, [&] {
        if (auto* picker = WaitForModal<QFileDialog>()) {
            picker->selectFile(picked);
            static_cast<QDialog*>(picker)->done(QDialog::Accepted); // as OK ends it
        }
    });
    Click(1027);
    EXPECT_EQ(FolderText().toStdString(), picked.toStdString());
    EXPECT_EQ(m_dialog->Edited().m_strSFolder.toStdString(), picked.toStdString());
    // The shared profile keeps the old folder until Apply copies the picked one into it.
    EXPECT_EQ(Settings()->m_strSFolder.toStdString(), folder.toStdString());
    QTest::mouseClick(Button(1), Qt::LeftButton);
    EXPECT_EQ(Settings()->m_strSFolder.toStdString(), picked.toStdString());
}

// No file manager answers on the bus here: the folder goes to its default program, as the
// history's folder icon does.
TEST_F(OptionsDialogTest, OpenShowsTheFolderInTheFileManager)
{
    // File URLs are caught here, so the folder is not really opened on the desktop.
    UrlCatcher fileManager(QStringLiteral("file"));
    Open();
    Click(1036);
    ASSERT_TRUE(ovento::test::WaitUntil([&] { return !fileManager.opened.isEmpty(); }));
    // Events keep running a little longer so that a second open would also be caught by the count.
    ovento::test::SpinFor(std::chrono::milliseconds(50));
    ASSERT_EQ(fileManager.opened.size(), 1);
    EXPECT_EQ(fileManager.opened[0], QUrl::fromLocalFile(FolderText()));
    EXPECT_EQ(FolderText(), m_dialog->Edited().m_strSFolder);
}

// Screen readers meet the page shown only, and hear the folder field as read-only: nothing in
// it can be edited.
TEST_F(OptionsDialogTest, ScreenReadersMeetTheShownPageAndAReadOnlyFolderField)
{
    Open();
    {
        // Each ReaderTree is built for the page shown at that moment, so a second one is built
        // after the page is switched.
        const test::ReaderTree reader(m_dialog.get());
        EXPECT_NE(reader.Find(m_dialog->GetDlgItem(CDlgOptions::IDOK)), nullptr);
        // 1037 sits on the recording page, which is not the one shown on opening.
        EXPECT_EQ(reader.Find(m_dialog->GetDlgItem(1037)), nullptr) << "on a page not shown";
    }
    m_dialog->Tabs()->setCurrentIndex(CDlgOptions::PAGE_RECORDING);
    const test::ReaderTree reader(m_dialog.get());
    const test::ReaderTree::Node* folder = reader.Find(m_dialog->GetDlgItem(1037));
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->name, "Recording folder");
    EXPECT_EQ(folder->value, FolderText());
    EXPECT_TRUE(folder->state.readOnly);
    EXPECT_FALSE(folder->state.editable);
    EXPECT_FALSE(folder->hasEditableText);
}

// The focused push button carries the focus ring, also the default one (Apply), which the
// style alone marks as it marks focus.
TEST_F(OptionsDialogTest, TheFocusedPushButtonShowsTheFocusRing)
{
    Open();
    m_dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
    // A button counts as ringed when both its leftmost and its rightmost pixel, halfway down, have
    // the ring colour.
    const auto ringed = [](QWidget* button) {
        const QImage image = button->grab().toImage();
        const int middle = image.height() / 2;
        return QColor(image.pixel(0, middle)) == QColor(kFocusRingColour) &&
               QColor(image.pixel(image.width() - 1, middle)) == QColor(kFocusRingColour);
    };
    for (const int id : {int(CDlgOptions::IDOK), int(CDlgOptions::IDCANCEL)}) {
        QWidget* button = m_dialog->GetDlgItem(id);
        EXPECT_FALSE(ringed(button)) << id << " before it has the focus";
        button->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(ringed(button)) << id;
        // Focus moves to a check box so that the next button starts without the focus.
        m_dialog->GetDlgItem(1021)->setFocus(Qt::TabFocusReason); // away, to a check box
    }
}

// Enter presses the push button that has the focus (Open here, as Browse would); from any other
// control it presses Apply, the default.
TEST_F(OptionsDialogTest, EnterPressesTheFocusedPushButtonAndAppliesFromElsewhere)
{
    struct Case
    {
        int focused;
        bool opensTheFolder;
        int result;
    };
    // A result of -1 means finished was never emitted, so the dialog stayed open.
    const Case cases[] = {
        {1036, true, -1},                 // Open: the dialog stays open
        {1033, false, QDialog::Accepted}, // a radio: Apply
        {CDlgOptions::IDCANCEL, false, QDialog::Rejected},
    };
    for (const Case& c : cases) {
        UrlCatcher fileManager(QStringLiteral("file"));
        Open();
        m_dialog->Tabs()->setCurrentIndex(CDlgOptions::PAGE_RECORDING);
        m_dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
        QSignalSpy finished(m_dialog.get(), &QDialog::finished);
        QWidget* focused = m_dialog->GetDlgItem(c.focused);
        focused->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(focused->hasFocus()) << c.focused;
        QTest::keyClick(focused, Qt::Key_Return);
        if (c.opensTheFolder) {
            EXPECT_TRUE(ovento::test::WaitUntil([&] { return !fileManager.opened.isEmpty(); }));
        }
        ovento::test::SpinFor(std::chrono::milliseconds(50));
        EXPECT_EQ(fileManager.opened.size(), c.opensTheFolder ? 1 : 0) << c.focused;
        // finished carries the dialog's result as its first argument.
        EXPECT_EQ(finished.isEmpty() ? -1 : finished.at(0).at(0).toInt(), c.result) << c.focused;
        // The dialog is destroyed in each round so the next Open starts afresh, and the URL
        // catcher is unregistered as the round ends.
        m_dialog.reset();
    }
}

#include "CDlgOptionsTest.moc"
