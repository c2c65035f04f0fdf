#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <array>
#include <vector>

class QPainter;

namespace ovento {

// A flat push button without caption that shows one of up to three pictures: the hover picture
// while the mouse is over it, the normal one otherwise, the pressed one while it is held down
// under the mouse. Each picture has a colour that is transparent, so the skin below shows
// through; a disabled button turns its picture grey and faded, so that a picture already in
// greys and black (Pause) still looks disabled. It takes the keyboard focus from Tab only
// (a click leaves the focus where it was), shows it with a ring and is pressed by Enter or Space.
// A button of a row hands the focus it loses by being disabled or hidden to the next button of
// its row that can take it, never to a control elsewhere in the window.
class CMyButtonST : public QPushButton
{
    Q_OBJECT
public:
    // How much of the grey picture a disabled button shows over the panel.
    static constexpr qreal kDisabledOpacity = 0.4;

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
    // The buttons, in order, among which the focus stays; every button of the row is given it.
    static void MakeFocusRow(const std::vector<CMyButtonST*>& row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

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
    void PaintFocusMark(QPainter& painter) const;
    // The next button of the row after this one, going round, that can take the focus.
    CMyButtonST* NextInRowTakingFocus() const;

    int m_id;
    std::array<QImage, 3> m_images;
    bool m_bMouseOver = false;
    std::vector<QPointer<CMyButtonST>> m_row;
};

} // namespace ovento
