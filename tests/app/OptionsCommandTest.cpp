/*
 * Tests the options command from the main dialog. A bit rate chosen in the options dialog and then
 * cancelled changes neither the profile nor the store, so a later recording keeps 64 kbit/s
 * frames. A quit sent while the options dialog is open ends its modal loop and the main dialog's
 * run together. WhenOptionsOpen lets a test act inside the options dialog while the command that
 * opened it is blocked in that dialog's loop.
 */
#include "platform/CRegistryStore.h"
#include "settings/CDlgOptions.h"
#include "settings/CGeneralProfile.h"
#include "tests/app/RecorderFixture.h"
#include "tests/support/AudioPortsTest.h"
#include "tests/support/DecodedMp3.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace ovento;
using namespace ovento::test;

namespace {

constexpr int kOptions = CKelvaroDlg::IDC_OPTIONS;

// Runs the steps inside the options dialog's own modal loop once it is up, then lets the
// command that opened it go on.
void WhenOptionsOpen(const std::function<void(CDlgOptions&)>& steps)
{
    // Polls every 10 ms. The timer is started before the blocking command and fires inside the
    // dialog's modal loop. It has no parent and stops and deletes itself once the dialog is found,
    // so the steps run once.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, steps] {
        if (auto* options = qobject_cast<CDlgOptions*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            steps(*options);
        }
    });
    poll->start(10);
}

void ClickItem(CDlgOptions& options, int id)
{
    auto* button = qobject_cast<QAbstractButton*>(options.GetDlgItem(id));
    // An ASSERT in a void helper returns only from the helper, and the calling test goes on.
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

std::optional<RegValue> StoredBitRate()
{
    // Reads the value from the store rather than from the profile in memory, so only what was
    // actually saved is seen.
    return CRegistryStore().QueryValue(QStringLiteral("software\\Ovento\\config"),
                                       QStringLiteral("abitrate"));
}

using OptionsRecordingTest = RecorderFixture;
using OptionsRunTest = AudioPortsTest;

} // namespace

TEST_F(OptionsRecordingTest, ACancelledBitRateIsNeitherUsedNorStored)
{
    Play("call 3001 incoming carol\n"
         "status 3001 RINGING\n"
         "wait-for-command get call 3001 partner_handle\n"
         "status 3001 INPROGRESS\n"
         "checkpoint talking\n"
         "wait-for-command alter call 3001\n"
         "wait 1500\n"
         "status 3001 FINISHED\n",
         {.automatic = false});
    const std::optional<RegValue> stored = StoredBitRate();
    // The stored setting before the options open. The recording later has to match it at 64
    // kbit/s.
    ASSERT_EQ(stored, (RegValue{RegKind::Dword, ToRegDword(1)}));

    WhenOptionsOpen([](CDlgOptions& options) {
        ClickItem(options, 1050); // "256"
        ClickItem(options, CDlgOptions::IDCANCEL);
    });
    // Blocks inside the options dialog's loop until the steps above cancel it.
    Click(kOptions);
    EXPECT_EQ(CGeneralProfile::GetInstance()->m_nABitrate, 1);
    EXPECT_EQ(StoredBitRate(), stored) << "Cancel stores nothing";

    ASSERT_TRUE(ReachCheckpoint("talking"));
    Continue("talking");
    Click(CKelvaroDlg::IDC_RECORD);
    ASSERT_TRUE(WaitForHistory(1));
    const DecodedMp3 mp3(History().at(0).strFile);
    ASSERT_FALSE(mp3.Frames().empty());
    // Every frame at 64 kbit/s shows that the recording used the kept setting, not the rate
    // clicked before Cancel.
    for (const Mp3Frame& frame : mp3.Frames())
        ASSERT_EQ(frame.bitRate, 64);
}

TEST_F(OptionsRunTest, AQuitWhileTheOptionsAreOpenEndsThemAndTheProgram)
{
    TempHome home;
    CKelvaroDlg dialog;
    bool optionsShown = false;
    // Queued so that it runs inside DoModal's loop. The options command then opens its own modal
    // loop nested within that one.
    QTimer::singleShot(0, &dialog, [&] { SendMessage(&dialog, WM_COMMAND, kOptions, 0); });
    WhenOptionsOpen([&](CDlgOptions& options) {
        optionsShown = options.isVisible();
        // What a termination signal makes the program do.
        SendMessage(&dialog, WM_QUIT, 0, 0);
    });
    // The quit must end both the nested options loop and the main run, leaving no modal widget
    // behind.
    EXPECT_EQ(dialog.DoModal(), QDialog::Rejected);
    EXPECT_TRUE(optionsShown);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    dialog.DestroyWindow();
}
