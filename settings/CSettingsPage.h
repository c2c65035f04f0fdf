#pragma once

#include <QWidget>
#include <map>

class QAbstractButton;
class QBoxLayout;
class QButtonGroup;
class QCheckBox;
class QRadioButton;

namespace ovento {

class CGeneralProfile;

// One page of the options dialog. It shows part of a settings object and writes a click's
// setting into that object at once: the shared one, unless the page is given another to edit.
class CSettingsPage : public QWidget
{
    Q_OBJECT
public:
    QWidget* GetDlgItem(int id) const;
    // The settings the page shows and changes from here on.
    void EditSettings(CGeneralProfile* settings) { m_pSettings = settings; }
    // Copies the settings into the page's members and shows them.
    void OnInitDialog();

protected:
    CSettingsPage(const QString& title, QWidget* parent);

    // From the settings object into the members.
    virtual void ReadSettings() = 0;
    // Between members and controls: from the controls when save is true.
    virtual void DoDataExchange(bool save) = 0;
    // The members already hold what the controls show.
    virtual void OnClicked(int id) = 0;

    QCheckBox* AddCheckBox(int id, const QString& text, QBoxLayout* layout);
    // A radio whose position in its group is its index.
    QRadioButton* AddRadio(int id, const QString& text, QButtonGroup* group, QBoxLayout* layout);
    QAbstractButton* AddButton(int id, const QString& text, QBoxLayout* layout);
    void AddItem(int id, QWidget* widget);

    // A group box in the layout; its controls go into the layout returned.
    static QBoxLayout* AddGroup(const QString& title, QBoxLayout* layout);
    // A check box and its member.
    static void ExchangeCheck(bool save, QWidget* box, bool& member);
    // A radio group and its index member: -1 when no radio is checked; an index outside the
    // group leaves every radio unchecked.
    static void ExchangeRadio(bool save, QButtonGroup* group, int& member);

    CGeneralProfile* m_pSettings;

private:
    void Clicked(int id);

    std::map<int, QWidget*> m_items;
};

} // namespace ovento
