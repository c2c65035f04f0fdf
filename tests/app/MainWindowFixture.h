#pragma once

#include "app/CKelvaroDlg.h"
#include "tests/support/AudioPortsTest.h"
#include "tests/support/TempHome.h"

#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QMenu;

namespace ovento::test {

// The main window on a fresh home, initialised and shown (not run modally, so a test can drive
// it step by step); the shutdown sequence runs at the end of the test.
class MainWindowFixture : public AudioPortsTest
{
protected:
    void TearDown() override;

    // Stores the settings' "position" the window restores at start.
    void StorePosition(const QString& position);
    // Initialises the window; Show also shows it and waits until it is on screen.
    CKelvaroDlg& Init();
    CKelvaroDlg& Show();
    // The settings' "position" as the settings file now holds it.
    QString SavedPosition() const;

    TempHome m_home;
    std::unique_ptr<CKelvaroDlg> m_dialog;
};

// Watches the event loop, nested loops included, for the first popup menu (or modal dialog)
// to open, and hands it to the action, which must close it. A watched window still open when
// the deadline passes is closed and the test fails, so a broken path cannot hang the test.
class WindowWatcher
{
public:
    enum class Kind
    {
        PopupMenu,
        ModalDialog
    };
    WindowWatcher(Kind kind, std::function<void(QWidget&)> action);
    ~WindowWatcher();
    WindowWatcher(const WindowWatcher&) = delete;
    WindowWatcher& operator=(const WindowWatcher&) = delete;

    int Seen() const { return m_seen; }

private:
    void Poll();

    Kind m_kind;
    std::function<void(QWidget&)> m_action;
    QTimer m_timer;
    int m_polls = 0;
    int m_seen = 0;
};

// Clicks the entry of the menu with that text, with the mouse, as a user would.
void ClickMenuEntry(QMenu& menu, const QString& text);

} // namespace ovento::test
