/*
 * Builds and tears down the main window for the window tests, writes and reads the stored position
 * through the settings profile, and watches for popup menus or modal dialogs. Init or Show fills
 * m_dialog and TearDown destroys it, so a loop over cases can call TearDown itself and then Show
 * again. WindowWatcher's own QTimer keeps firing inside nested modal or popup loops, which is how
 * it reaches windows that block the test's code.
 */
#include "MainWindowFixture.h"

#include "settings/CGeneralProfile.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QtTest/QTest>

namespace ovento::test {
namespace {

constexpr int kPollMs = 10;
constexpr int kDeadlinePolls = 2000; // 20 s: only a failing test gets there

} // namespace

void MainWindowFixture::TearDown()
{
    if (m_dialog)
        m_dialog->DestroyWindow();
    m_dialog.reset();
}

void MainWindowFixture::StorePosition(const QString& position)
{
    CGeneralProfile* settings = CGeneralProfile::GetInstance();
    settings->Load();
    settings->m_strPosition = position;
    settings->m_bDirty = true;
    settings->Save();
    // Deleting the instance after the save leaves no loaded singleton behind for the window built
    // next.
    CGeneralProfile::DeleteInstance();
}

QString MainWindowFixture::SavedPosition() const
{
    // A separate profile object rather than the singleton, so the value comes back from the
    // settings file.
    CGeneralProfile settings;
    settings.Load();
    return settings.m_strPosition;
}

CKelvaroDlg& MainWindowFixture::Init()
{
    m_dialog = std::make_unique<CKelvaroDlg>();
    m_dialog->OnInitDialog();
    return *m_dialog;
}

CKelvaroDlg& MainWindowFixture::Show()
{
    Init();
    m_dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_dialog.get()));
    return *m_dialog;
}

WindowWatcher::WindowWatcher(Kind kind, std::function<void(QWidget&)> action)
    : m_kind(kind), m_action(std::move(action))
{
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
    m_timer.start(kPollMs);
}

WindowWatcher::~WindowWatcher()
{
    m_timer.stop();
}

void WindowWatcher::Poll()
{
    QWidget* window = m_kind == Kind::PopupMenu ? QApplication::activePopupWidget()
                                                : QApplication::activeModalWidget();
    // A popup or modal widget that is already hidden counts as none, so a window on its way out is
    // not taken as opened.
    if (window && !window->isVisible())
        window = nullptr;
    // Only the first window seen goes to the action; later polls only count toward the deadline.
    if (window && m_seen == 0) {
        ++m_seen;
        m_action(*window);
        return;
    }
    // A watcher destroyed before the deadline stops its timer in the destructor and never reaches
    // the checks below.
    if (++m_polls < kDeadlinePolls)
        return;
    m_timer.stop();
    if (window)
        window->close();
    // The test fails when a window is still open at the deadline or none ever appeared; one window
    // seen and closed passes.
    if (window || m_seen == 0)
        ADD_FAILURE() << "the watched window never opened, or was never closed";
}

void ClickMenuEntry(QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text) {
            QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(action).center());
            return;
        }
    }
    // With no matching entry the menu is closed anyway, so its popup loop ends and the test goes
    // on.
    ADD_FAILURE() << "no menu entry " << qPrintable(text);
    menu.close();
}

} // namespace ovento::test
