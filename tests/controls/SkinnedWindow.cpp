#include "SkinnedWindow.h"

#include <QPalette>
#include <QTest>

namespace ovento::test {

SkinnedWindow::SkinnedWindow()
{
    QPalette skin = palette();
    skin.setColor(QPalette::Window, QColor(kSkin));
    setPalette(skin);
    setAutoFillBackground(true);
    resize(240, 120);
}

void SkinnedWindow::ShowExposed()
{
    show();
    activateWindow();
    if (!QTest::qWaitForWindowExposed(this))
        qFatal("the test window was never exposed");
}

QImage SkinnedWindow::Grab()
{
    return grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QColor SkinnedWindow::PixelAt(const QWidget* child, QPoint point)
{
    const QImage image = Grab();
    return QColor(image.pixel(child->mapTo(this, point) * image.devicePixelRatio()));
}

} // namespace ovento::test
