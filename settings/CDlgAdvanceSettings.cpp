/*
 * Builds the "Advanced Settings" page: three radio groups, for channel mode, bit rate and sample
 * rate, side by side in one row. ReadSettings copies the three indexes from the settings into the
 * page's fields. DoDataExchange moves them between those fields and the groups. OnClicked turns a
 * button id straight back into an index in the settings.
 */
#include "CDlgAdvanceSettings.h"

#include "settings/CGeneralProfile.h"

#include <QButtonGroup>
#include <QHBoxLayout>

namespace ovento {

CDlgAdvanceSettings::CDlgAdvanceSettings(QWidget* parent)
    : CSettingsPage(QStringLiteral("Advanced Settings"), parent)
{
    auto* layout = new QHBoxLayout(this);
    m_modeGroup = AddRadioGroup(
        QStringLiteral("Recording mode"), IDC_MODE_FIRST,
        {QStringLiteral("Mono"), QStringLiteral("Stereo"), QStringLiteral("Joint Stereo")}, layout);
    m_bitRateGroup = AddRadioGroup(QStringLiteral("Recording BitRate"), IDC_BITRATE_FIRST,
                                   {QStringLiteral("32 kbit/s"), QStringLiteral("64 kbit/s"),
                                    QStringLiteral("96 kbit/s"), QStringLiteral("128 kbit/s"),
                                    QStringLiteral("192 kbit/s"), QStringLiteral("256 kbit/s")},
                                   layout);
    m_sampleRateGroup = AddRadioGroup(QStringLiteral("Recording SampleRate"), IDC_SAMPLERATE_FIRST,
                                      {QStringLiteral("16000 Hz"), QStringLiteral("32000 Hz"),
                                       QStringLiteral("44100 Hz"), QStringLiteral("48000 Hz")},
                                      layout);
}

// Numbers the buttons from firstId in the order of texts, so the bit rate group's six texts get
// 1045 to 1050. The matching *_LAST value must move with any added text, or OnClicked ignores the
// new button.
QButtonGroup* CDlgAdvanceSettings::AddRadioGroup(const QString& title, int firstId,
                                                 const QStringList& texts, QBoxLayout* layout)
{
    auto* group = new QButtonGroup(this);
    QBoxLayout* box = AddGroup(title, layout);
    for (int i = 0; i < texts.size(); ++i)
        AddRadio(firstId + i, texts[i], group, box);
    box->addStretch();
    return group;
}

void CDlgAdvanceSettings::ReadSettings()
{
    // Copied without a check, so a stored index outside a group's choices arrives here as it is.
    m_nAMode = m_pSettings->m_nAMode;
    m_nABitrate = m_pSettings->m_nABitrate;
    m_nASample = m_pSettings->m_nASample;
}

void CDlgAdvanceSettings::DoDataExchange(bool save)
{
    ExchangeRadio(save, m_modeGroup, m_nAMode);
    ExchangeRadio(save, m_bitRateGroup, m_nABitrate);
    ExchangeRadio(save, m_sampleRateGroup, m_nASample);
}

void CDlgAdvanceSettings::OnClicked(int id)
{
    // The index is the id's offset in its range: clicking 1047 gives 1047 - 1045 = 2, the 96
    // kbit/s button.
    if (id >= IDC_MODE_FIRST && id <= IDC_MODE_LAST)
        m_pSettings->m_nAMode = id - IDC_MODE_FIRST;
    else if (id >= IDC_BITRATE_FIRST && id <= IDC_BITRATE_LAST)
        m_pSettings->m_nABitrate = id - IDC_BITRATE_FIRST;
    else if (id >= IDC_SAMPLERATE_FIRST && id <= IDC_SAMPLERATE_LAST)
        m_pSettings->m_nASample = id - IDC_SAMPLERATE_FIRST;
}

} // namespace ovento
