/*
 * Builds a fixed-size About box: a 32-pixel program icon beside the program name and its
 * major.minor version, with a default OK button below that accepts the dialog.
 */
#include "CAboutDlg.h"

#include "res/Resources.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVersionNumber>

namespace ovento {
namespace {

// The box names the release line (major.minor); the full number is in the package and the
// update check.
QString ShownVersion()
{
    const QVersionNumber version = QVersionNumber::fromString(QStringLiteral(OVENTO_VERSION));
    return QVersionNumber(version.majorVersion(), version.minorVersion()).toString();
}

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent), m_ok(new QPushButton(QStringLiteral("OK"), this))
{
    setWindowTitle(QStringLiteral("About Ovento Recorder"));
    // Only the context-help hint is cleared, so the title bar shows no "?" button while the other
    // flags stay.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* icon = new QLabel(this);
    icon->setPixmap(Resources::Icon(Resources::IDR_MAINFRAME).pixmap(32, 32));
    icon->setAccessibleName(QStringLiteral("Ovento Recorder"));
    auto* text =
        new QLabel(QStringLiteral("Ovento Recorder, Version %1").arg(ShownVersion()), this);

    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0, Qt::AlignTop);
    layout->addWidget(text, 0, 1);
    layout->addWidget(m_ok, 1, 1, Qt::AlignRight);
    // The dialog takes the layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace ovento
