#include "CMyButtonST.h"

#include "ColourKey.h"
#include "FocusRing.h"
#include "res/Resources.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace ovento {
namespace {

// The grey a disabled button shows for a colour: its luminance, the weights summing to one.
QRgb Grey(QRgb pixel)
{
    const int level = int(0.59 * qGreen(pixel) + 0.30 * qRed(pixel) + 0.11 * qBlue(pixel));
    return qRgba(level, level, level, qAlpha(pixel));
}

bool IsBlack(QRgb pixel)
{
    return (pixel & RGB_MASK) == 0;
}

// Greys every visible pixel of the picture but black and the reference colour.
void GreyPass(QImage& picture, QRgb reference)
{
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = line[x];
            if (qAlpha(pixel) != 0 && (pixel & RGB_MASK) != (reference & RGB_MASK) &&
                !IsBlack(pixel))
                line[x] = Grey(pixel);
        }
    }
}

} // namespace

CMyButtonST::CMyButtonST(int id, QWidget* parent) : QPushButton(parent), m_id(id)
{
    setObjectName(QString::number(id));
    setAutoDefault(false);
    setFlat(true);
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
}

int CMyButtonST::SetStateImages(const QPixmap& hover, const QColor& hoverKey, const QPixmap& normal,
                                const QColor& normalKey, const QPixmap& pressed,
                                const QColor& pressedKey)
{
    m_images = {};
    const std::array<std::pair<const QPixmap*, const QColor*>, 3> given = {
        {{&hover, &hoverKey}, {&normal, &normalKey}, {&pressed, &pressedKey}}};
    for (std::size_t slot = 0; slot < given.size() && !given[slot].first->isNull(); ++slot) {
        m_images[slot] = ApplyColourKey(*given[slot].first, *given[slot].second);
        if (m_images[slot].isNull()) {
            m_images = {};
            return kMaskFailed;
        }
    }
    update();
    return kImagesSet;
}

int CMyButtonST::SetStateImages(int hover, int normal, int pressed, const QColor& key)
{
    return SetStateImages(Resources::Bitmap(hover), key, Resources::Bitmap(normal), key,
                          Resources::Bitmap(pressed), key);
}

void CMyButtonST::SetTooltip(const QString& text)
{
    if (text.isNull())
        return;
    setToolTip(text);
    setAccessibleName(text);
}

int CMyButtonST::SlotToDraw() const
{
    if (isDown() && m_bMouseOver)
        return m_images[kPressed].isNull() ? kHover : kPressed;
    if (m_bMouseOver)
        return kHover;
    return m_images[kNormal].isNull() ? kHover : kNormal;
}

void CMyButtonST::paintEvent(QPaintEvent*)
{
    if (m_images[kHover].isNull())
        return;
    const QImage& picture = m_images[SlotToDraw()];
    const QSize size = picture.deviceIndependentSize().toSize();
    const QPoint origin((width() - size.width()) / 2, (height() - size.height()) / 2);
    QPainter painter(this);
    if (isEnabled()) {
        painter.drawImage(origin, picture);
        PaintFocusMark(painter);
        return;
    }
    painter.setOpacity(kDisabledOpacity);
    painter.drawImage(origin, GreyPicture(picture));
}

void CMyButtonST::PaintFocusMark(QPainter& painter) const
{
    if (hasFocus())
        DrawFocusRing(painter, rect());
}

// Enter presses the focused button, as a dialog does with its focused push button, instead of
// reaching the window (where it would end the program).
void CMyButtonST::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

QImage CMyButtonST::GreyPicture(const QImage& picture) const
{
    QImage grey = picture.convertToFormat(QImage::Format_ARGB32);
    GreyPass(grey, PanelColourAtOrigin());
    return grey;
}

// The colour the panel shows at the button's top-left corner: picture pixels of that colour
// belong to the skin and keep it.
QRgb CMyButtonST::PanelColourAtOrigin() const
{
    if (!parentWidget())
        return 0;
    QImage corner(1, 1, QImage::Format_ARGB32);
    corner.fill(Qt::transparent);
    parentWidget()->render(&corner, QPoint(), QRegion(QRect(pos(), QSize(1, 1))),
                           QWidget::DrawWindowBackground);
    return corner.pixel(0, 0);
}

void CMyButtonST::mouseMoveEvent(QMouseEvent* event)
{
    QPushButton::mouseMoveEvent(event);
    // A drag that starts elsewhere does not light the button up.
    if ((event->buttons() & Qt::LeftButton) && !m_bMouseOver)
        return;
    SetMouseOver(QApplication::widgetAt(event->globalPosition().toPoint()) == this);
}

void CMyButtonST::leaveEvent(QEvent* event)
{
    SetMouseOver(false);
    QPushButton::leaveEvent(event);
}

void CMyButtonST::focusOutEvent(QFocusEvent* event)
{
    SetMouseOver(false);
    QPushButton::focusOutEvent(event);
}

void CMyButtonST::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        SetMouseOver(false);
    QPushButton::changeEvent(event);
}

bool CMyButtonST::event(QEvent* event)
{
    if (event->type() == QEvent::WindowDeactivate)
        SetMouseOver(false);
    return QPushButton::event(event);
}

void CMyButtonST::MakeFocusRow(const std::vector<CMyButtonST*>& row)
{
    for (CMyButtonST* button : row)
        button->m_row.assign(row.begin(), row.end());
}

// Qt asks the widget that loses the focus by being disabled or hidden where the focus goes next;
// Tab and Backtab on a usable button walk the window's order as usual.
bool CMyButtonST::focusNextPrevChild(bool next)
{
    if (m_row.empty() || (isEnabled() && isVisible()))
        return QPushButton::focusNextPrevChild(next);
    if (CMyButtonST* const taker = NextInRowTakingFocus())
        taker->setFocus(Qt::TabFocusReason);
    else
        clearFocus(); // the window keeps it, and Tab starts from the window's first control
    return true;
}

CMyButtonST* CMyButtonST::NextInRowTakingFocus() const
{
    const auto self = std::find(m_row.begin(), m_row.end(), this);
    if (self == m_row.end())
        return nullptr;
    for (std::size_t step = 1; step < m_row.size(); ++step) {
        CMyButtonST* const candidate =
            m_row[(std::size_t(self - m_row.begin()) + step) % m_row.size()];
        if (candidate && candidate->isEnabled() && candidate->isVisible() &&
            (candidate->focusPolicy() & Qt::TabFocus))
            return candidate;
    }
    return nullptr;
}

void CMyButtonST::SetMouseOver(bool over)
{
    if (m_bMouseOver == over)
        return;
    m_bMouseOver = over;
    update();
}

} // namespace ovento
