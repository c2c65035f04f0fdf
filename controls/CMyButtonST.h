#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <array>

namespace ovento {

// A flat push button without caption that shows one of up to three pictures: the hover picture
// while the mouse is over it, the normal one otherwise, the pressed one while it is held down
// under the mouse. Each picture has a colour that is transparent, so the skin below shows
// through; a disabled button turns its picture grey.
class CMyButtonST : public QPushButton
{
    Q_OBJECT
public:
    enum Result
    {
        kImagesSet = 0,
        kMaskFailed = 2,
    };

    explicit CMyButtonST(int id, QWidget* parent);

    int Id() const { return m_id; }
    // A null picture ends the list: a null hover picture leaves the button without pictures,
    // a null normal picture leaves only the hover one. The pictures given before are dropped.
    int SetStateImages(const QPixmap& hover, const QColor& hoverKey, const QPixmap& normal = {},
                       const QColor& normalKey = {}, const QPixmap& pressed = {},
                       const QColor& pressedKey = {});
    // The same with the program's pictures by resource id (0 for none), one key for all three.
    int SetStateImages(int hover, int normal, int pressed, const QColor& key);
    // The tip shown over the button, also its name for screen readers; a null text is ignored.
    void SetTooltip(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    enum Slot
    {
        kHover,
        kNormal,
        kPressed,
    };

    int SlotToDraw() const;
    void SetMouseOver(bool over);
    // The picture's own pixels in grey; its transparent ones stay transparent, so the panel
    // behind keeps its colour.
    QImage GreyPicture(const QImage& picture) const;
    QRgb PanelColourAtOrigin() const;

    int m_id;
    std::array<QImage, 3> m_images;
    bool m_bMouseOver = false;
};

} // namespace ovento
