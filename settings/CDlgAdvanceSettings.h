#pragma once

#include "settings/CSettingsPage.h"

class QButtonGroup;

namespace ovento {

// The "MP3 Quality" page: channel mode, bit rate and sample rate of the recordings.
class CDlgAdvanceSettings : public CSettingsPage
{
    Q_OBJECT
public:
    enum ControlId
    {
        IDC_MODE_FIRST = 1042, // "Mono", "Stereo", "Joint Stereo"
        IDC_MODE_LAST = 1044,
        IDC_BITRATE_FIRST = 1045, // "32" .. "256"
        IDC_BITRATE_LAST = 1050,
        IDC_SAMPLERATE_FIRST = 1051, // "16000" .. "48000"
        IDC_SAMPLERATE_LAST = 1054,
    };

    explicit CDlgAdvanceSettings(QWidget* parent);

protected:
    void ReadSettings() override;
    void DoDataExchange(bool save) override;
    void OnClicked(int id) override;

private:
    QButtonGroup* AddRadioGroup(const QString& title, int firstId, const QStringList& texts,
                                QBoxLayout* layout);

    QButtonGroup* m_modeGroup;
    QButtonGroup* m_bitRateGroup;
    QButtonGroup* m_sampleRateGroup;
    int m_nAMode = -1;
    int m_nABitrate = -1;
    int m_nASample = -1;
};

} // namespace ovento
