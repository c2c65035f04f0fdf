#pragma once

#include "settings/CSettingsPage.h"

class QButtonGroup;

namespace ovento {

// The "Call Recording" page: automatic or manual recording, the sides recorded and the folder
// that receives the recordings, and whether calls made in other programs are recorded too.
class CDlgRecordingSettings : public CSettingsPage
{
    Q_OBJECT
public:
    enum ControlId
    {
        IDC_RECORD_AUTOMATICALLY = 1032,
        IDC_RECORD_MANUALLY = 1033,
        IDC_RECORD_BOTH_SIDES = 1034,
        IDC_RECORD_MY_SIDE = 1035,
        IDC_RECORD_REMOTE_SIDE = 1055,
        IDC_OPEN_FOLDER = 1036,
        IDC_FOLDER = 1037,
        IDC_BROWSE = 1027,
        IDC_DESKTOP_CALLS = 1090,
    };

    explicit CDlgRecordingSettings(QWidget* parent);

    // The folder picker titled "Select recording folder"; empty when the user cancels.
    static QString BrowseForFolder(QWidget* owner, const QString& start);

protected:
    void ReadSettings() override;
    void DoDataExchange(bool save) override;
    void OnClicked(int id) override;

private:
    void OnOpenFolder();
    void OnBrowse();

    QButtonGroup* m_recTypeGroup;
    QButtonGroup* m_recSideGroup;
    int m_nRecType = -1; // 0 automatic, 1 manual
    int m_nRecSide = -1;
    bool m_bDesktopCalls = false;
    QString m_strFolder;
};

} // namespace ovento
