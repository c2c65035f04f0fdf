#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

namespace ovento::test {

// A shown top-level window filled with one skin colour, for controls that let their parent's
// background show through; Grab() is what the user would see, PixelAt() the colour at a point
// of a child (on a scaled screen the first of the device pixels that make it up).
class SkinnedWindow : public QWidget
{
public:
    static constexpr QRgb kSkin = qRgb(217, 221, 224);

    SkinnedWindow();
    // Shows the window and waits until it can be painted.
    void ShowExposed();
    QImage Grab();
    QColor PixelAt(const QWidget* child, QPoint point);
};

} // namespace ovento::test
