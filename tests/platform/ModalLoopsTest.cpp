/*
 * Checks that EndModalLoops ends the modal loop that is open and makes every loop started after it
 * end at once, until AllowModalLoops is called again. One parameterised test runs for each of
 * three openers: a message box, a dialog and a menu. A zero-delay timer fires inside the opened
 * loop, notes whether a modal widget is up and then ends the loops. A Watchdog rejects or closes
 * whatever is still open after five seconds, so a loop that does not end shows up as a failure
 * rather than a hang. A separate test checks that PostMessageBox leaves its box to the event loop.
 */
#include "platform/ModalLoops.h"

#include "platform/MessageBox.h"
#include "tests/support/EventLoop.h"
#include "tests/support/MessageBoxes.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace ovento;

namespace {

struct ModalOpener
{
    const char* name;
    std::function<void()> run; // returns when its loop ends
};

// Each name also becomes the test's suffix, and each run only returns once the loop it opened has
// ended.
const ModalOpener kOpeners[] = {
    {"message box",
     [] {
         MessageBox(nullptr, QStringLiteral("text"), QStringLiteral("title"));
     }},
    {"dialog",
     [] {
         QDialog dialog;
         dialog.exec();
     }},
    {"menu",
     [] {
         QMenu menu;
         menu.addAction(QStringLiteral("About"));
         menu.exec(QPoint(10, 10));
     }},
};

// A menu's exec makes it the active popup, and a message box is a QDialog, so this one check
// covers all three openers. A modeless dialog that is visible does not count, because it is not
// modal.
bool AModalLoopIsUp()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && (QApplication::activePopupWidget() == widget ||
                                    (qobject_cast<QDialog*>(widget) && widget->isModal())))
            return true;
    return false;
}

// Ends whatever loop is still up after a while, so a failing test reports instead of hanging.
class Watchdog
{
public:
    // The timer is a member, so destroying the Watchdog stops it before the next run. On timeout
    // every top-level dialog is rejected and every top-level menu is closed, which ends their exec
    // loops. Fired then tells the test that the loop did not end on its own.
    Watchdog()
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_fired = true;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QDialog*>(widget))
                    dialog->reject();
                else if (qobject_cast<QMenu*>(widget))
                    widget->close();
        });
        m_timer.start(5000);
    }
    bool Fired() const { return m_fired; }

private:
    QTimer m_timer;
    bool m_fired = false;
};

class ModalLoopsTest : public ::testing::TestWithParam<ModalOpener>
{
protected:
    // An empty handler is set, so the message box opener shows a box and AModalLoopIsUp can see
    // it.
    ModalLoopsTest() { SetMessageBoxHandler({}); }
    // Modal loops are allowed again even when an assertion left the test early, so the next
    // parameter's loops are not ended at once.
    ~ModalLoopsTest() override
    {
        AllowModalLoops();
        test::PassOverMessageBoxes();
    }
};

} // namespace

TEST_P(ModalLoopsTest, EndingClosesTheOpenLoopAndEveryLaterOne)
{
    QDialog modeless;
    modeless.show();
    bool wasUp = false;
    // A zero-delay timer only fires once an event loop processes events, which here is the
    // opener's modal loop, so wasUp tells whether that loop was really up.
    QTimer::singleShot(0, [&] {
        wasUp = AModalLoopIsUp();
        EndModalLoops();
    });
    {
        Watchdog watchdog;
        GetParam().run();
        EXPECT_TRUE(wasUp) << "the loop ran before the end";
        EXPECT_FALSE(watchdog.Fired()) << "the open loop was ended";
    }
    {
        // No timer is queued for this run, so only the ending state can stop it; otherwise the
        // watchdog fires after five seconds.
        Watchdog watchdog;
        GetParam().run();
        EXPECT_FALSE(watchdog.Fired()) << "a loop started while ending ends at once";
    }
    EXPECT_TRUE(modeless.isVisible()) << "modeless windows are left alone";

    AllowModalLoops();
    bool ranAgain = false;
    // After 100 ms the loop must still be up, which shows that it was not ended at once;
    // EndModalLoops then lets the run return.
    QTimer::singleShot(100, [&] {
        ranAgain = AModalLoopIsUp();
        EndModalLoops();
    });
    Watchdog watchdog;
    GetParam().run();
    EXPECT_TRUE(ranAgain) << "allowed again, the loop waits for the user";
}

// The spaces become underscores because parameter names in gtest may only hold letters, digits and
// underscores, so "message box" turns into "message_box".
INSTANTIATE_TEST_SUITE_P(Loops, ModalLoopsTest, ::testing::ValuesIn(kOpeners),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// A caller that holds a lock, or is half-way through a change, posts its box: the box waits for
// the event loop instead of running a nested one inside the caller.
TEST(PostMessageBox, ShowsTheBoxOnlyOnceTheCallerHasReturned)
{
    SetMessageBoxHandler({});
    QStringList shown;
    // Every 5 ms this timer answers any visible message box and records its text. It can only fire
    // while some event loop runs.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                shown << box->text();
                box->done(QMessageBox::Ok);
            }
    });
    answer.start(5);
    PostMessageBox(nullptr, QStringLiteral("posted"), QStringLiteral("Ovento Recorder"),
                   MessageBoxIcon::Error);
    // This check runs right after PostMessageBox returns. If the box had run a nested loop, the
    // timer would have fired inside it and recorded the text.
    EXPECT_TRUE(shown.isEmpty()) << "no loop ran inside the caller";
    // The list must equal exactly one "posted", so the box was shown once and only after the
    // caller returned.
    EXPECT_TRUE(test::WaitUntil([&] { return shown == QStringList{"posted"}; }));
    test::PassOverMessageBoxes();
}
