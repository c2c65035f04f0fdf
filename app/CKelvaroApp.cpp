#include "CKelvaroApp.h"

#include "app/CKelvaroDlg.h"
#include "app/TerminationSignals.h"
#include "platform/InstanceActivation.h"
#include "platform/MessageBox.h"
#include "res/Resources.h"

#include <sys/socket.h>
#include <unistd.h>

namespace ovento {
namespace {

// The audio server cannot work without sockets; tell the user at once rather than later.
bool SocketsAvailable()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    ::close(probe);
    return true;
}

} // namespace

CKelvaroApp::CKelvaroApp(int& argc, char** argv) : m_app(argc, argv)
{
    QApplication::setApplicationName(QStringLiteral("Ovento Recorder"));
    QApplication::setOrganizationName(QStringLiteral("Ovento"));
    QApplication::setQuitOnLastWindowClosed(false);
    // Dialogs, boxes and menus in the family the window and the history paint with.
    Resources::UseProgramFont();
    // From the very start: a signal that arrives before the main window exists still ends it.
    TerminationSignals::Catch();
}

CKelvaroApp::~CKelvaroApp()
{
    ExitInstance();
}

int CKelvaroApp::Run()
{
    InitInstance();
    return 0;
}

bool CKelvaroApp::InitInstance()
{
    if (!SocketsAvailable()) {
        MessageBox(nullptr, Resources::String(Resources::IDS_SOCKETS_INIT_FAILED), QString());
        return false;
    }

    m_hMutex = std::make_unique<InstanceLock>(QStringLiteral("Ovento_RECORDER"));
    if (!m_hMutex->TryAcquire() && m_hMutex->AlreadyHeld()) {
        // Whoever starts the program again is looking for its window: the running copy shows
        // it, wherever it was hidden or minimised.
        InstanceActivation::AskRunningInstanceToShow();
        return false;
    }

    CKelvaroDlg dialog;
    const InstanceActivation door([&dialog] { PostMessage(&dialog, WM_SHOW_ASKED, 0, 0); });
    TerminationSignals::EndOnSignal(&dialog, &dialog);
    dialog.DoModal();
    dialog.DestroyWindow();
    return false;
}

void CKelvaroApp::ExitInstance()
{
    m_hMutex.reset();
}

} // namespace ovento
