#pragma once

#include <QDialog>

class QPushButton;

namespace ovento {

// The About box: the program icon, its name and version, and OK.
class CAboutDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent);

    QPushButton* OkButton() const { return m_ok; }

private:
    QPushButton* m_ok;
};

} // namespace ovento
