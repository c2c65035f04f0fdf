/*
 * Builds the "General" page of check boxes for starting at login and for bringing the window to
 * the front. ReadSettings fills the page's flags from the settings, DoDataExchange moves them to
 * and from the boxes, and OnClicked copies one flag back into the settings.
 */
#include "CDlgGeneralSettings.h"

#include "settings/CGeneralProfile.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace ovento {
CDlgGeneralSettings::CDlgGeneralSettings(QWidget* parent)
    : CSettingsPage(QStringLiteral("General"), parent)
{
    auto* layout = new QVBoxLayout(this);
    AddCheckBox(IDC_AUTOSTART, QStringLiteral("Start Ovento Recorder when I log in"), layout);
    AddCheckBox(IDC_NOTIFY_CONVERSATION,
                QStringLiteral("Bring to front when a conversation starts"), layout);
    AddCheckBox(IDC_NOTIFY_FINISH, QStringLiteral("Bring to front when recording finished"),
                layout);
    // Made with its id but hidden and without text; DoDataExchange never reads or sets it.
    AddCheckBox(IDC_UNUSED_CHECK, QString(), layout)->hide();
    layout->addStretch();
}

void CDlgGeneralSettings::ReadSettings()
{
    m_bAutoStart = m_pSettings->m_bAutoStart;
    m_bNotifyCov = m_pSettings->m_bNotifyCov;
    m_bNotifyFinish = m_pSettings->m_bNotifyFinish;
}

void CDlgGeneralSettings::DoDataExchange(bool save)
{
    ExchangeCheck(save, GetDlgItem(IDC_AUTOSTART), m_bAutoStart);
    ExchangeCheck(save, GetDlgItem(IDC_NOTIFY_CONVERSATION), m_bNotifyCov);
    ExchangeCheck(save, GetDlgItem(IDC_NOTIFY_FINISH), m_bNotifyFinish);
}

void CDlgGeneralSettings::OnClicked(int id)
{
    switch (id) {
    // Copies the page's flag, not the box itself, so the flag must already hold the box's new
    // state when this runs.
    case IDC_AUTOSTART:
        m_pSettings->m_bAutoStart = m_bAutoStart;
        break;
    case IDC_NOTIFY_CONVERSATION:
        m_pSettings->m_bNotifyCov = m_bNotifyCov;
        break;
    case IDC_NOTIFY_FINISH:
        m_pSettings->m_bNotifyFinish = m_bNotifyFinish;
        break;
    default: // the hidden box changes nothing
        break;
    }
}

} // namespace ovento
