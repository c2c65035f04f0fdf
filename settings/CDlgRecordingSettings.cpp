/*
 * Builds the "Call Recording" page: two radio groups in a row, one for automatic or manual
 * recording and one for the sides recorded, a check box for calls in other programs, and a
 * read-only folder field with Open and Browse buttons. ReadSettings copies the settings into the
 * page's fields, and DoDataExchange moves them to and from the controls. OnClicked writes a click
 * back into the settings or runs one of the folder buttons.
 */
#include "CDlgRecordingSettings.h"

#include "controls/ReadOnlyFieldAccessible.h"
#include "platform/FileManager.h"
#include "settings/CGeneralProfile.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QLineEdit>
#include <QVBoxLayout>

namespace ovento {

CDlgRecordingSettings::CDlgRecordingSettings(QWidget* parent)
    : CSettingsPage(QStringLiteral("Call Recording"), parent),
      m_recTypeGroup(new QButtonGroup(this)), m_recSideGroup(new QButtonGroup(this))
{
    auto* layout = new QVBoxLayout(this);
    auto* choices = new QHBoxLayout;
    layout->addLayout(choices);
    QBoxLayout* recType = AddGroup(QString(), choices);
    AddRadio(IDC_RECORD_AUTOMATICALLY, QStringLiteral("Automatically record calls"), m_recTypeGroup,
             recType);
    AddRadio(IDC_RECORD_MANUALLY, QStringLiteral("Manually record calls"), m_recTypeGroup, recType);
    recType->addStretch();

    QBoxLayout* recSide = AddGroup(QString(), choices);
    AddRadio(IDC_RECORD_BOTH_SIDES, QStringLiteral("Record both sides"), m_recSideGroup, recSide);
    AddRadio(IDC_RECORD_MY_SIDE, QStringLiteral("Only record my side"), m_recSideGroup, recSide);
    AddRadio(IDC_RECORD_REMOTE_SIDE, QStringLiteral("Only record remote side"), m_recSideGroup,
             recSide);

    AddCheckBox(IDC_DESKTOP_CALLS, QStringLiteral("Also record calls made in other programs"),
                layout);

    QBoxLayout* folder = AddGroup(QStringLiteral("Recording folder"), layout);
    ReadOnlyFieldAccessible::Install();
    // Read only, so the folder changes only through Browse.
    auto* edit = new QLineEdit(this);
    edit->setReadOnly(true);
    edit->setAccessibleName(QStringLiteral("Recording folder"));
    folder->addWidget(edit);
    AddItem(IDC_FOLDER, edit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    AddButton(IDC_OPEN_FOLDER, QStringLiteral("Open"), buttons);
    AddButton(IDC_BROWSE, QStringLiteral("Browse"), buttons);
    folder->addLayout(buttons);
    layout->addStretch();
}

void CDlgRecordingSettings::ReadSettings()
{
    // The radio order puts automatic first, so true becomes 0 and false becomes 1.
    m_nRecType = m_pSettings->m_bRecType ? 0 : 1;
    m_nRecSide = m_pSettings->m_nRecSide;
    m_strFolder = m_pSettings->m_strSFolder;
    m_bDesktopCalls = m_pSettings->m_bDesktopCalls;
}

void CDlgRecordingSettings::DoDataExchange(bool save)
{
    ExchangeRadio(save, m_recTypeGroup, m_nRecType);
    ExchangeRadio(save, m_recSideGroup, m_nRecSide);
    ExchangeCheck(save, GetDlgItem(IDC_DESKTOP_CALLS), m_bDesktopCalls);
    // The cast holds because the constructor registers IDC_FOLDER as a QLineEdit.
    auto* edit = static_cast<QLineEdit*>(GetDlgItem(IDC_FOLDER));
    if (save)
        m_strFolder = edit->text();
    else
        edit->setText(m_strFolder);
}

void CDlgRecordingSettings::OnClicked(int id)
{
    // A switch rather than id ranges, since the remote-side id 1055 does not follow 1034 and 1035.
    // Each side button sets its index directly.
    switch (id) {
    case IDC_RECORD_AUTOMATICALLY:
    case IDC_RECORD_MANUALLY:
        m_pSettings->m_bRecType = id == IDC_RECORD_AUTOMATICALLY;
        break;
    case IDC_RECORD_BOTH_SIDES:
        m_pSettings->m_nRecSide = 0;
        break;
    case IDC_RECORD_MY_SIDE:
        m_pSettings->m_nRecSide = 1;
        break;
    case IDC_RECORD_REMOTE_SIDE:
        m_pSettings->m_nRecSide = 2;
        break;
    // As on the General page, this copies the page's flag, which must already match the box.
    case IDC_DESKTOP_CALLS:
        m_pSettings->m_bDesktopCalls = m_bDesktopCalls;
        break;
    case IDC_OPEN_FOLDER:
        OnOpenFolder();
        break;
    case IDC_BROWSE:
        OnBrowse();
        break;
    default:
        break;
    }
}

void CDlgRecordingSettings::OnOpenFolder()
{
    // The file manager reports a folder that does not exist itself; the page is not affected.
    OpenFolderInFileManager(m_strFolder, this);
}

void CDlgRecordingSettings::OnBrowse()
{
    // A cancelled picker returns an empty string, which keeps the current folder.
    const QString picked = BrowseForFolder(this, m_strFolder);
    if (!picked.isEmpty())
        m_strFolder = picked;
    // The folder is written to the settings even when it is unchanged. The refresh after it also
    // sets the radios and the check box from the page's fields, so those fields must match the
    // controls when Browse is pressed.
    m_pSettings->m_strSFolder = m_strFolder;
    DoDataExchange(false);
}

QString CDlgRecordingSettings::BrowseForFolder(QWidget* owner, const QString& start)
{
    return QFileDialog::getExistingDirectory(owner, QStringLiteral("Select recording folder"),
                                             start, QFileDialog::ShowDirsOnly);
}

} // namespace ovento
