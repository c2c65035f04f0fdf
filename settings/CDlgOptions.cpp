#include "CDlgOptions.h"

#include "controls/CEnTabCtrl.h"
#include "controls/FocusRingStyle.h"
#include "controls/WindowAccessible.h"
#include "platform/CAutostartEntry.h"
#include "platform/MessageBox.h"
#include "res/Resources.h"
#include "settings/CDlgAdvanceSettings.h"
#include "settings/CDlgGeneralSettings.h"
#include "settings/CDlgRecordingSettings.h"
#include "settings/CGeneralProfile.h"

#include <QPushButton>

namespace ovento {

CDlgOptions::CDlgOptions(QWidget* parent)
    : QDialog(parent), m_pSettings(CGeneralProfile::GetInstance()), m_tabs(new CEnTabCtrl(this))
{
    setWindowTitle(QStringLiteral("Options"));
    // The pages not shown are not offered to screen readers.
    WindowAccessible::OfferShownControlsOnly(this);
    setFixedSize(DialogUnits(0, 0, 261, 174).size());
    m_tabs->setGeometry(DialogUnits(7, 7, 247, 140));
    OnInitDialog();
    CreateButtons();
    FocusRingStyle::RingPushButtons(this);
}

// Tab visits controls in the order they were made: the buttons come after the pages, so the
// keyboard goes from the tab row through the page shown (hidden pages take no focus) to Apply
// and Cancel. Apply is the default, which Enter presses unless the focus is on another push
// button: that one is pressed instead.
void CDlgOptions::CreateButtons()
{
    auto* apply = new QPushButton(QStringLiteral("Apply"), this);
    apply->setGeometry(DialogUnits(150, 153, 50, 14));
    apply->setDefault(true);
    connect(apply, &QPushButton::clicked, this, &CDlgOptions::OnApply);
    m_btnApply = apply;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setGeometry(DialogUnits(204, 153, 50, 14));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_btnCancel = cancel;
}

QRect CDlgOptions::DialogUnits(int x, int y, int width, int height) const
{
    const QFontMetrics metrics = fontMetrics();
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const double unitX = metrics.horizontalAdvance(alphabet) / double(alphabet.size()) / 4.0;
    const double unitY = metrics.height() / 8.0;
    return QRect(qRound(x * unitX), qRound(y * unitY), qRound(width * unitX),
                 qRound(height * unitY));
}

void CDlgOptions::OnInitDialog()
{
    setWindowIcon(Resources::Icon(Resources::IDR_MAINFRAME));
    m_tabs->addTab(QStringLiteral("General"));
    m_tabs->addTab(QStringLiteral("Call Recording"));
    m_tabs->addTab(QStringLiteral("MP3 Quality"));
    m_pSettings->Load();
    m_edited.CopyOptionsFrom(*m_pSettings);
    m_tabs->SetDrawMode(2);
    CEnTabCtrl::EnableCustomLook(CEnTabCtrl::ETC_FLAT);
    CreatePages();
    OnSelChange(PAGE_GENERAL);
    connect(m_tabs, &QTabBar::currentChanged, this, &CDlgOptions::OnSelChange);
}

void CDlgOptions::CreatePages()
{
    m_pages[PAGE_GENERAL] = new CDlgGeneralSettings(this);
    m_pages[PAGE_RECORDING] = new CDlgRecordingSettings(this);
    m_pages[PAGE_QUALITY] = new CDlgAdvanceSettings(this);
    const QRect area = m_tabs->DisplayRect().translated(m_tabs->pos());
    for (CSettingsPage* page : m_pages) {
        page->setGeometry(area);
        page->EditSettings(&m_edited);
        page->OnInitDialog();
    }
}

void CDlgOptions::OnSelChange(int index)
{
    for (int i = 0; i < PAGE_COUNT; ++i)
        m_pages[i]->setVisible(i == index);
}

// Settings that cannot be saved are told by the settings store; the autostart entry is told
// here, since only the entry itself shows whether the choice took effect.
void CDlgOptions::OnApply()
{
    m_pSettings->CopyOptionsFrom(m_edited);
    const bool wanted = m_pSettings->m_bAutoStart;
    const bool autostartDone =
        wanted ? m_pSettings->SetAutoStart() : m_pSettings->RemoveAutoStart();
    m_pSettings->m_bDirty = true;
    m_pSettings->Save();
    if (!autostartDone)
        TellAutostartFailed(wanted);
    accept();
}

void CDlgOptions::TellAutostartFailed(bool wanted)
{
    const QString text =
        wanted ? QStringLiteral("The program cannot be set to start when you log on: the "
                                "autostart entry \"%1\" could not be written.")
               : QStringLiteral("The program still starts when you log on: the autostart "
                                "entry \"%1\" could not be removed.");
    MessageBox(this, text.arg(CAutostartEntry::DefaultFilePath()), windowTitle(),
               MessageBoxIcon::Error);
}

QWidget* CDlgOptions::GetDlgItem(int id) const
{
    switch (id) {
    case IDOK:
        return m_btnApply;
    case IDCANCEL:
        return m_btnCancel;
    case IDC_TAB:
        return m_tabs;
    default:
        break;
    }
    for (CSettingsPage* page : m_pages)
        if (QWidget* item = page->GetDlgItem(id))
            return item;
    return nullptr;
}

} // namespace ovento
