/*
 * Builds an options page's controls and files each under an id that GetDlgItem looks up. Every
 * click on a check box, radio or push button first copies all controls into the page's members
 * through DoDataExchange(true) and only then passes the id to OnClicked, so OnClicked sees the new
 * state. OnInitDialog reads the settings into the members and then shows them in the controls, so
 * the controls must exist before it runs. In each radio group only the checked radio is a tab
 * stop.
 */
#include "CSettingsPage.h"

#include "settings/CGeneralProfile.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

namespace ovento {

CSettingsPage::CSettingsPage(const QString& title, QWidget* parent)
    : QWidget(parent), m_pSettings(CGeneralProfile::GetInstance())
{
    setWindowTitle(title);
}

QWidget* CSettingsPage::GetDlgItem(int id) const
{
    const auto found = m_items.find(id);
    return found == m_items.end() ? nullptr : found->second;
}

void CSettingsPage::OnInitDialog()
{
    ReadSettings();
    DoDataExchange(false);
}

void CSettingsPage::AddItem(int id, QWidget* widget)
{
    // A second control added under the same id replaces the first in the lookup.
    m_items[id] = widget;
}

QCheckBox* CSettingsPage::AddCheckBox(int id, const QString& text, QBoxLayout* layout)
{
    auto* box = new QCheckBox(text, this);
    layout->addWidget(box);
    AddItem(id, box);
    connect(box, &QCheckBox::clicked, this, [this, id] { Clicked(id); });
    return box;
}

QRadioButton* CSettingsPage::AddRadio(int id, const QString& text, QButtonGroup* group,
                                      QBoxLayout* layout)
{
    auto* radio = new QRadioButton(text, this);
    // The id is the group's size before adding, so radios are numbered 0, 1, 2 in the order added;
    // ExchangeRadio uses this number as the member's value.
    group->addButton(radio, int(group->buttons().size()));
    layout->addWidget(radio);
    AddItem(id, radio);
    connect(radio, &QRadioButton::clicked, this, [this, id] { Clicked(id); });
    // A change of check toggles two radios, and each recomputes the group's tab stop.
    connect(radio, &QRadioButton::toggled, this, [group] { KeepTabStopOnChecked(group); });
    // Run once now, so a radio added unchecked after the first loses its tab stop at once.
    KeepTabStopOnChecked(group);
    return radio;
}

// Tab enters a radio group at its checked radio (the first when none is checked); the arrows
// move within the group from there.
void CSettingsPage::KeepTabStopOnChecked(QButtonGroup* group)
{
    const QList<QAbstractButton*> radios = group->buttons();
    const QAbstractButton* stop = group->checkedButton();
    if (!stop && !radios.isEmpty())
        stop = radios.front();
    for (QAbstractButton* radio : radios) {
        // Only the TabFocus bit changes; click focus and the other bits are kept.
        const int policy = radio->focusPolicy();
        radio->setFocusPolicy(
            Qt::FocusPolicy(radio == stop ? policy | Qt::TabFocus : policy & ~Qt::TabFocus));
    }
}

QAbstractButton* CSettingsPage::AddButton(int id, const QString& text, QBoxLayout* layout)
{
    // Focused, it becomes the dialog's default for the time being: Enter presses it.
    auto* button = new QPushButton(text, this);
    layout->addWidget(button);
    AddItem(id, button);
    connect(button, &QPushButton::clicked, this, [this, id] { Clicked(id); });
    return button;
}

QBoxLayout* CSettingsPage::AddGroup(const QString& title, QBoxLayout* layout)
{
    auto* group = new QGroupBox(title);
    layout->addWidget(group);
    return new QVBoxLayout(group);
}

void CSettingsPage::Clicked(int id)
{
    DoDataExchange(true);
    OnClicked(id);
}

void CSettingsPage::ExchangeCheck(bool save, QWidget* box, bool& member)
{
    // The widget must be a QCheckBox; the cast is not checked.
    auto* check = static_cast<QCheckBox*>(box);
    if (save)
        member = check->isChecked();
    else
        check->setChecked(member);
}

void CSettingsPage::ExchangeRadio(bool save, QButtonGroup* group, int& member)
{
    if (save) {
        // checkedId gives -1 when no radio is checked.
        member = group->checkedId();
        return;
    }
    if (QAbstractButton* radio = group->button(member)) {
        radio->setChecked(true);
        return;
    }
    // An exclusive group keeps one radio checked; it lets go only while not exclusive.
    group->setExclusive(false);
    for (QAbstractButton* radio : group->buttons())
        radio->setChecked(false);
    // Exclusivity comes back with every radio unchecked.
    group->setExclusive(true);
}

} // namespace ovento
