#include "CKelvaroDlg.h"

// The window's shell: its controls and their layout on the skin, painting, the tray icon and
// menu, the About box, the commands that only open or hide something, the position kept
// between runs and the history window docked under the main window.

#include "app/CAboutDlg.h"
#include "controls/CKCBusyProgressCtrl.h"
#include "controls/CLabelEx.h"
#include "controls/CMyButtonST.h"
#include "controls/WindowAccessible.h"
#include "history/CDlgRecHistory.h"
#include "platform/DesktopOpen.h"
#include "platform/HelpPage.h"
#include "platform/WindowManager.h"
#include "res/Resources.h"
#include "settings/CDlgOptions.h"
#include "settings/CGeneralProfile.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

namespace ovento {
namespace {

constexpr LPARAM WM_LBUTTONUP = 514;
constexpr LPARAM WM_RBUTTONUP = 517;
constexpr WPARAM kTrayIconId = 1;

const QColor kTitleColour(60, 60, 60);
constexpr int kDockedMovesAtStart = 10;

// Where the controls start, in dialog units; the first paint moves them to the skin's layout.
const std::pair<int, QRect> kTemplateRects[] = {
    {CKelvaroDlg::IDC_HIDE, {289, 7, 13, 12}},
    {CKelvaroDlg::IDC_RECORD, {7, 7, 24, 24}},
    {CKelvaroDlg::IDC_PAUSE, {39, 7, 24, 24}},
    {CKelvaroDlg::IDC_MIC_PICTURE, {77, 7, 13, 12}},
    {CKelvaroDlg::IDC_REMOTE_PICTURE, {77, 19, 13, 12}},
    {CKelvaroDlg::IDC_LEVEL_MINE, {93, 15, 53, 8}},
    {CKelvaroDlg::IDC_LEVEL_REMOTE, {93, 24, 53, 8}},
    {CKelvaroDlg::IDC_USER_LABEL, {7, 77, 99, 10}},
    {CKelvaroDlg::IDC_STATUS_LABEL, {129, 74, 121, 8}},
    {CKelvaroDlg::IDC_UNUSED_BUTTON, {141, 7, 24, 24}},
    {CKelvaroDlg::IDC_HISTORY, {141, 30, 24, 24}},
    {CKelvaroDlg::IDC_OPTIONS, {141, 53, 24, 24}},
    {CKelvaroDlg::IDC_HELP, {141, 77, 24, 24}},
};

// A dialog unit is a quarter of the dialog font's average character width and an eighth of its
// height; that character is 6 x 13 pixels.
QRect FromDialogUnits(const QRect& units)
{
    const auto across = [](int n) {
        return (n * 6 + 2) / 4;
    };
    const auto down = [](int n) {
        return (n * 13 + 4) / 8;
    };
    return {across(units.x()), down(units.y()), across(units.width()), down(units.height())};
}

// The painted title: the program's family at the size and weight of the system font, nothing
// else inherited.
QFont TitleFont()
{
    const QFont system = QApplication::font();
    QFont title(Resources::kFontFamily);
    if (system.pixelSize() > 0)
        title.setPixelSize(system.pixelSize());
    else
        title.setPointSizeF(system.pointSizeF());
    title.setWeight(system.weight());
    return title;
}

int RightOf(const QWidget* widget)
{
    return widget->x() + widget->width();
}

int BottomOf(const QWidget* widget)
{
    return widget->y() + widget->height();
}

void Place(QWidget* widget, const QRect& where)
{
    if (widget->geometry() != where)
        widget->setGeometry(where);
}

} // namespace

void CKelvaroDlg::CreateControls()
{
    m_btnHide = new CMyButtonST(IDC_HIDE, this);
    m_btnRecord = new CMyButtonST(IDC_RECORD, this);
    m_btnPause = new CMyButtonST(IDC_PAUSE, this);
    m_picMic = new CMyButtonST(IDC_MIC_PICTURE, this);
    m_picRemote = new CMyButtonST(IDC_REMOTE_PICTURE, this);
    m_levelMine = new CKCBusyProgressCtrl(IDC_LEVEL_MINE, this);
    m_levelRemote = new CKCBusyProgressCtrl(IDC_LEVEL_REMOTE, this);
    m_lblUser = new CLabelEx(IDC_USER_LABEL, this);
    m_lblStatus = new CLabelEx(IDC_STATUS_LABEL, this);
    m_btnUnused = new CMyButtonST(IDC_UNUSED_BUTTON, this);
    m_btnHistory = new CMyButtonST(IDC_HISTORY, this);
    m_btnOptions = new CMyButtonST(IDC_OPTIONS, this);
    m_btnHelp = new CMyButtonST(IDC_HELP, this);

    for (CMyButtonST* button : {m_btnHide, m_btnRecord, m_btnPause, m_picMic, m_picRemote,
                                m_btnUnused, m_btnHistory, m_btnOptions, m_btnHelp}) {
        m_controls[button->Id()] = button;
        const int id = button->Id();
        connect(button, &QPushButton::clicked, this,
                [this, id] { SendMessage(this, WM_COMMAND, WPARAM(id), 0); });
    }
    for (CLabelEx* label : {m_lblUser, m_lblStatus}) {
        m_controls[label->Id()] = label;
        connect(label, &CLabelEx::clicked, this,
                [this](int id) { SendMessage(this, WM_COMMAND, WPARAM(id), 0); });
    }
    // Buttons without a tooltip still need a name a screen reader can announce.
    m_btnHide->setAccessibleName(QStringLiteral("Hide"));
    m_controls[IDC_LEVEL_MINE] = m_levelMine;
    m_controls[IDC_LEVEL_REMOTE] = m_levelRemote;

    for (const auto& [id, rect] : kTemplateRects)
        m_controls.at(id)->setGeometry(FromDialogUnits(rect));
    SetUpKeyboardAndReaders();
}

// The pictures beside the meters only mark them; the keyboard walks the controls as the eye
// reads the window: the recording pair, the three buttons on the right, the user line, Hide.
// The recording pair keeps the focus between its two buttons as they come and go, so a second
// Enter never reaches a button of another row.
void CKelvaroDlg::SetUpKeyboardAndReaders()
{
    CMyButtonST::MakeFocusRow({m_btnRecord, m_btnPause});
    m_levelMine->setAccessibleName(QStringLiteral("My side level"));
    m_levelRemote->setAccessibleName(QStringLiteral("Remote side level"));
    WindowAccessible::OfferShownControlsOnly(this);
    for (CMyButtonST* picture : {m_picMic, m_picRemote}) {
        picture->setFocusPolicy(Qt::NoFocus);
        WindowAccessible::MarkDecorative(picture);
    }
    m_lblUser->setFocusPolicy(Qt::TabFocus);
    QWidget* const order[] = {m_btnRecord, m_btnPause, m_btnHistory, m_btnOptions,
                              m_btnHelp,   m_lblUser,  m_btnHide};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void CKelvaroDlg::SaveWindowPosition()
{
    if (!m_pSettings)
        return;
    // Where the display cannot tell the window's place, the one an X11 session stored is kept
    // for the next X11 session.
    if (PlatformTellsWindowPositions()) {
        const QRect r = geometry();
        m_pSettings->m_strPosition = CGeneralProfile::FormatPosition(
            r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
    }
    m_pSettings->m_bDirty = true;
    m_pSettings->Save();
}

void CKelvaroDlg::RestoreWindowPosition()
{
    const std::vector<int> numbers = CGeneralProfile::ParsePosition(m_pSettings->m_strPosition);
    if (numbers.size() != 4 ||
        std::any_of(numbers.begin(), numbers.end(), [](int n) { return n < 0; }))
        return;
    move(numbers[0], numbers[1]);
    // The skin's fixed size bounds whatever size was stored.
    resize(numbers[2] - numbers[0], numbers[3] - numbers[1]);
}

// Qt decides once per run whether the session bus has a tray, at its first look: it looks only
// once ours has found one, so a tray that comes later is still used.
void CKelvaroDlg::SetTrayIcon()
{
    if (m_tray || !m_trayPresence.Available() || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_tray = new QSystemTrayIcon(m_hIcon, this);
    m_tray->setToolTip(kAppTitle.left(127));
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    PostMessage(this, WM_TRAY_NOTIFY, kTrayIconId, WM_LBUTTONUP);
                else if (reason == QSystemTrayIcon::Context)
                    PostMessage(this, WM_TRAY_NOTIFY, kTrayIconId, WM_RBUTTONUP);
            });
    m_tray->show();
}

void CKelvaroDlg::RemoveTrayIcon()
{
    delete m_tray;
    m_tray = nullptr;
}

void CKelvaroDlg::FollowTray()
{
    if (m_bDestroyed)
        return;
    if (m_trayPresence.Available()) {
        SetTrayIcon();
    } else if (m_tray) {
        RemoveTrayIcon();
        if (!isVisible())
            RestoreWindow();
    }
    OfferHideWhereTheWindowCanComeBack();
}

void CKelvaroDlg::RestoreWindow()
{
    // No request of Wayland's gives a minimised window back; mapped anew, it comes back on
    // every desktop.
    if (isMinimized())
        hide();
    showNormal();
    if (CanStackWindows())
        raise();
    activateWindow();
}

void CKelvaroDlg::OnTrayNotify(WPARAM iconId, LPARAM mouseMessage)
{
    if (iconId != kTrayIconId)
        return;
    if (mouseMessage == WM_LBUTTONUP)
        BringToFront();
    else if (mouseMessage == WM_RBUTTONUP)
        ShowTrayMenu();
}

void CKelvaroDlg::ShowTrayMenu()
{
    const QPoint cursor = QCursor::pos();
    QMenu menu;
    QAction* about = menu.addAction(QStringLiteral("About"));
    menu.addSeparator();
    QAction* exit = menu.addAction(QStringLiteral("Exit"));
    activateWindow();
    // Right-aligned: the menu opens to the left of the cursor, as a tray area at the screen's
    // right edge expects.
    QAction* chosen = menu.exec(cursor - QPoint(menu.sizeHint().width(), 0));
    if (chosen == exit)
        PostMessage(this, WM_QUIT, 0, 0);
    else if (chosen == about)
        RunAboutBox();
}

void CKelvaroDlg::OnSysCommand(WPARAM id)
{
    if ((id & 0xFFF0) == IDM_ABOUTBOX)
        RunAboutBox();
}

void CKelvaroDlg::RunAboutBox()
{
    CAboutDlg about(this);
    about.exec();
}

void CKelvaroDlg::OnHide()
{
    // Hidden with no tray icon to bring it back, the window would be lost to the user: it goes
    // to the taskbar instead, and where there is none either it stays.
    if (m_tray)
        hide();
    else if (CanRestoreMinimisedWindows())
        showMinimized();
}

void CKelvaroDlg::OfferHideWhereTheWindowCanComeBack()
{
    m_btnHide->setVisible(m_tray != nullptr);
}

void CKelvaroDlg::OnHelp()
{
    // A build without its page ignores the click; a page nothing can show is pointed out.
    const QString page = FindHelpPage();
    if (!page.isEmpty())
        OpenWithDesktop(this, page, QStringLiteral("the help page"));
}

void CKelvaroDlg::OnHistory()
{
    FillHistory();
    if (m_pHistory->isVisible()) {
        m_pHistory->hide();
        return;
    }
    // A history window no move has placed yet would open wherever the system puts it.
    if (!m_pHistory->testAttribute(Qt::WA_Moved))
        DockHistoryWindow(frameGeometry());
    m_pHistory->show();
}

void CKelvaroDlg::OnOptions()
{
    // Modal as long as it is open; a quit meanwhile ends its loop like every other modal loop.
    CDlgOptions options(this);
    if (options.exec() == QDialog::Accepted)
        FollowDesktopCallsSetting();
}

void CKelvaroDlg::OnTrayExit()
{
    PostMessage(this, WM_QUIT, 0, 0);
}

void CKelvaroDlg::OnTrayAbout()
{
    RunAboutBox();
}

void CKelvaroDlg::DockHistoryWindow(const QRect& mainWindow)
{
    m_pHistory->move(mainWindow.left(), mainWindow.top() + mainWindow.height());
}

void CKelvaroDlg::OnWindowPosChanging()
{
    // The first changes of the run place the history window under the main window, wherever
    // the main window was restored to.
    if (m_nPosChanges >= kDockedMovesAtStart)
        return;
    ++m_nPosChanges;
    if (m_pHistory && m_pHistory->frameGeometry().left() != frameGeometry().left())
        DockHistoryWindow(frameGeometry());
}

void CKelvaroDlg::OnMoving(const QRect& proposed)
{
    // A sideways move takes the history window along; a purely vertical one leaves it, so the
    // user can pull the main window away from it.
    if (m_pHistory && proposed.left() != m_pHistory->frameGeometry().left())
        DockHistoryWindow(proposed);
}

void CKelvaroDlg::LayoutControls()
{
    const int w = width();
    Place(m_btnHide, {w - 1 - m_btnHide->width(), 1, m_btnHide->width(), m_btnHide->height()});
    Place(m_btnRecord, {10, 30, 32, 32});
    Place(m_btnPause, {50, 30, 32, 32});
    if (m_picMic->y() != 30) {
        m_picMic->move(w / 4, 30);
        m_picRemote->setGeometry(m_picMic->x(), BottomOf(m_picMic) - 5, m_picMic->width(),
                                 m_picMic->height());
        m_levelMine->move(RightOf(m_picMic), m_picMic->y() + 3);
        m_levelRemote->setGeometry(RightOf(m_picRemote), m_picRemote->y() + 3, m_levelMine->width(),
                                   m_levelMine->height());
    }
    if (m_btnHistory->x() != RightOf(m_levelMine) + 26) {
        m_btnHistory->move(RightOf(m_levelMine) + 26, 30);
        const QSize size = m_btnHistory->size();
        m_btnOptions->setGeometry({QPoint(RightOf(m_btnHistory) + 10, 30), size});
        m_btnHelp->setGeometry({QPoint(RightOf(m_btnOptions) + 10, 30), size});
    }
    if (m_lblUser->y() != height() - 16) {
        m_lblUser->move(3, height() - 16);
        m_lblStatus->setGeometry(RightOf(m_lblUser), m_lblUser->y(), w - 10 - RightOf(m_lblUser),
                                 m_lblUser->height());
    }
}

void CKelvaroDlg::KeepSkinSize()
{
    const QSize skin = m_bmpBackground.deviceIndependentSize().toSize();
    if (width() <= skin.width() && height() <= skin.height())
        return;
    // Maximised or full screen, the window system sizes the window whatever its limits say.
    setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
    resize(skin);
}

void CKelvaroDlg::paintEvent(QPaintEvent*)
{
    KeepSkinSize();
    LayoutControls();
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_bmpBackground);
    painter.setFont(TitleFont());
    painter.setPen(kTitleColour);
    painter.drawText(QRect(QPoint(21, 3), QPoint(width() - 60, 20) - QPoint(1, 1)),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, kAppTitle);
    if (m_bHistoryPending)
        QTimer::singleShot(0, this, [this] { FillHistory(); });
}

void CKelvaroDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && windowHandle())
        windowHandle()->startSystemMove();
    QDialog::mousePressEvent(event);
}

void CKelvaroDlg::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu;
    QAction* minimise = menu.addAction(QStringLiteral("Mi&nimize"));
    minimise->setVisible(CanRestoreMinimisedWindows());
    QAction* close = menu.addAction(QStringLiteral("&Close"));
    menu.addSeparator();
    QAction* about = menu.addAction(Resources::String(Resources::IDS_ABOUTBOX));
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == about)
        SendMessage(this, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    else if (chosen == minimise)
        showMinimized();
    else if (chosen == close)
        done(QDialog::Rejected);
}

void CKelvaroDlg::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    OnWindowPosChanging();
    OnMoving(frameGeometry());
}

void CKelvaroDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    OnWindowPosChanging();
}

void CKelvaroDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    OnWindowPosChanging();
}

} // namespace ovento
