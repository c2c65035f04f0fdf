#include "CAboutDlg.h"

#include "res/Resources.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace ovento {

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent), m_ok(new QPushButton(QStringLiteral("OK"), this))
{
    setWindowTitle(QStringLiteral("About Ovento Recorder"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* icon = new QLabel(this);
    icon->setPixmap(Resources::Icon(Resources::IDR_MAINFRAME).pixmap(32, 32));
    icon->setAccessibleName(QStringLiteral("Ovento Recorder"));
    auto* text = new QLabel(QStringLiteral("Ovento Recorder, Version 2.0"), this);

    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0, Qt::AlignTop);
    layout->addWidget(text, 0, 1);
    layout->addWidget(m_ok, 1, 1, Qt::AlignRight);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace ovento
