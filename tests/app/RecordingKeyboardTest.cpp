// The recording buttons driven from the keyboard during a real call from skype-sim.
#include "audio/CAudioServer.h"
#include "history/CDlgRecHistory.h"
#include "tests/app/RecorderFixture.h"
#include "tests/support/EventLoop.h"

#include <QApplication>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovento;
using namespace ovento::test;

namespace {

constexpr int kRecord = CKelvaroDlg::IDC_RECORD;
constexpr int kPause = CKelvaroDlg::IDC_PAUSE;

using RecordingKeyboardTest = RecorderFixture;

} // namespace

// A pressed button keeps the focus, so a second Enter presses it again; a button that turns
// disabled hands the focus to the other button of the pair, never to History, whose Enter would
// open or close the history window.
TEST_F(RecordingKeyboardTest, TheRecordingPairKeepsTheFocusWhilePressedAndDisabled)
{
    Play("call 2001 outgoing bob\n"
         "status 2001 INPROGRESS\n"
         "checkpoint talking\n"
         "status 2001 FINISHED\n",
         {.automatic = false});
    ASSERT_TRUE(ReachCheckpoint("talking"));
    m_dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
    QWidget* const record = m_dialog->GetDlgItem(kRecord);
    QWidget* const pause = m_dialog->GetDlgItem(kPause);
    ASSERT_TRUE(WaitUntil([&] { return record->isEnabled(); }));
    record->setFocus(Qt::TabFocusReason);

    const auto press = [](int key = Qt::Key_Return) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    };
    press();
    EXPECT_EQ(State(), REC_STATE_RECORDING);
    EXPECT_EQ(QApplication::focusWidget(), record) << "after Start";
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), pause);
    press();
    EXPECT_EQ(State(), REC_STATE_PAUSED);
    EXPECT_EQ(QApplication::focusWidget(), pause) << "after Pause";
    press();
    EXPECT_EQ(State(), REC_STATE_RESUMED);
    EXPECT_EQ(QApplication::focusWidget(), pause) << "after Resume";
    // A recording that no sound reached is not entered: stop once some is in the file.
    ASSERT_TRUE(WaitUntil([&] {
        const QStringList files = Mp3Files();
        return files.size() == 1 && QFileInfo(files[0]).size() > 0;
    }));

    Click(kRecord); // the mouse stops it; Pause, focused, is disabled
    EXPECT_EQ(State(), REC_STATE_STOPPED);
    EXPECT_EQ(QApplication::focusWidget(), record) << "Pause disabled";

    Continue("talking");
    ASSERT_TRUE(WaitUntil([&] { return !record->isEnabled(); })) << "the call has ended";
    EXPECT_EQ(QApplication::focusWidget(), nullptr) << "no button of the pair is left";
    QTest::keyClick(m_dialog.get(), Qt::Key_Return);
    EXPECT_FALSE(m_dialog->History()->isVisible());
    ASSERT_TRUE(WaitForHistory(1));
}
