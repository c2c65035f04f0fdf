#pragma once

#include "settings/CGeneralProfile.h"

#include <QDialog>

namespace ovento {

class CEnTabCtrl;
class CSettingsPage;

// The options dialog: three pages of settings under a tab control. The pages change the
// dialog's own copy of the settings click by click; only Apply hands them to the running
// program, stores them and updates the autostart entry. Cancel, Escape and closing leave the
// program's settings as they were. Opening always starts from the stored settings.
class CDlgOptions : public QDialog
{
    Q_OBJECT
public:
    enum ControlId
    {
        IDOK = 1, // "Apply"
        IDCANCEL = 2,
        IDC_TAB = 1020,
    };
    enum PageIndex
    {
        PAGE_GENERAL,
        PAGE_RECORDING,
        PAGE_QUALITY,
        PAGE_COUNT
    };

    explicit CDlgOptions(QWidget* parent);

    QWidget* GetDlgItem(int id) const;
    CEnTabCtrl* Tabs() const { return m_tabs; }
    CSettingsPage* Page(int index) const { return m_pages[index]; }
    // What the pages show, with the clicks made so far.
    const CGeneralProfile& Edited() const { return m_edited; }

private:
    void OnInitDialog();
    void CreatePages();
    void CreateButtons();
    void OnSelChange(int index);
    void OnApply();
    void TellAutostartFailed(bool wanted);
    // A rectangle of the dialog's layout grid (a quarter of the average character wide, an
    // eighth of a line high) in pixels.
    QRect DialogUnits(int x, int y, int width, int height) const;

    CGeneralProfile* m_pSettings;
    CGeneralProfile m_edited; // never loaded or saved itself
    CEnTabCtrl* m_tabs;
    CSettingsPage* m_pages[PAGE_COUNT] = {};
    QWidget* m_btnApply = nullptr;
    QWidget* m_btnCancel = nullptr;
};

} // namespace ovento
