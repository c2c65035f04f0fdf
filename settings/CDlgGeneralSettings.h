#pragma once

#include "settings/CSettingsPage.h"

namespace ovento {

// The "General" page: starting with the desktop session and bringing the window to the front.
class CDlgGeneralSettings : public CSettingsPage
{
    Q_OBJECT
public:
    enum ControlId
    {
        IDC_AUTOSTART = 1021,
        IDC_UNUSED_CHECK = 1022,
        IDC_NOTIFY_CONVERSATION = 1029,
        IDC_NOTIFY_FINISH = 1030,
    };

    explicit CDlgGeneralSettings(QWidget* parent);

protected:
    void ReadSettings() override;
    void DoDataExchange(bool save) override;
    void OnClicked(int id) override;

private:
    bool m_bAutoStart = false;
    bool m_bNotifyCov = false;
    bool m_bNotifyFinish = false;
};

} // namespace ovento
