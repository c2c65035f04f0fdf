/*
 * Draws a single-line label of coloured text, optionally behind one 16x16 icon cut from the status
 * strip, and reports clicks and Enter or Space as clicked(id). Mouse moves drive the hover:
 * StartHover recolours the text, sets the hand cursor and grabs the mouse, and EndHover undoes
 * each of these. Because of the grab, a move outside the rectangle still reaches mouseMoveEvent.
 * Leaving, hiding, window deactivation and the two setters all call EndHover, which does nothing
 * when no hover is on.
 */
#include "CLabelEx.h"

#include "ColourKey.h"
#include "FocusRing.h"
#include "res/Resources.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace ovento {
namespace {

// The colour keyed out of the status strip so the panel shows through around each icon.
const QColor kStatusStripKey(217, 221, 224);
constexpr int kStatusIconSize = 16;

} // namespace

CLabelEx::CLabelEx(int id, QWidget* parent)
    : QLabel(parent), m_id(id), m_hHandCursor(Resources::Cursor(Resources::IDC_HAND))
{
    // The object name is the command id as text.
    setObjectName(QString::number(id));
    // Without tracking, moves arrive only while a button is held, and the hover would never start.
    setMouseTracking(true);
}

void CLabelEx::SetTextColor(const QColor& colour)
{
    // During a highlight m_textColour holds the highlight, so the new colour replaces the one
    // EndHover will restore.
    if (m_bMouseOver && m_bHighlight) {
        m_savedTextColour = colour;
        return;
    }
    m_textColour = colour;
    update();
}

void CLabelEx::SetupStatusIcons()
{
    m_iconIndex = 0;
    m_bUseImageList = true;
    const QImage strip =
        ApplyColourKey(Resources::Bitmap(Resources::IDB_STATUS_STRIP), kStatusStripKey);
    // Icons are cut in device pixels; at a ratio of 2 each icon is 32x32 device pixels and still
    // paints as 16x16.
    const int side = int(kStatusIconSize * strip.devicePixelRatio());
    m_imageList.clear();
    // Only whole icons are kept: a strip 100 pixels wide at ratio 1 gives 6 icons, and the last 4
    // columns are dropped.
    for (int left = 0; left + side <= strip.width(); left += side) {
        QImage icon = strip.copy(left, 0, side, side);
        icon.setDevicePixelRatio(strip.devicePixelRatio());
        m_imageList.push_back(icon);
    }
    update();
}

void CLabelEx::SetIconIndex(int index)
{
    m_iconIndex = index;
    update();
}

void CLabelEx::SetHoverTracking(bool on)
{
    if (!on)
        EndHover();
    m_bTracking = on;
}

void CLabelEx::SetHoverHighlight(bool on)
{
    EndHover();
    m_bHighlight = on;
}

void CLabelEx::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    int textStart = kTextStart;
    if (m_bUseImageList) {
        // An index outside the list draws no icon, yet the text still starts after the icon's
        // place.
        if (m_iconIndex >= 0 && std::size_t(m_iconIndex) < m_imageList.size())
            painter.drawImage(0, 0, m_imageList[std::size_t(m_iconIndex)]);
        textStart = kTextStartAfterIcon;
    }
    painter.setPen(isEnabled() ? m_textColour : QColor(kDisabledText));
    painter.setFont(font());
    const QFontMetrics metrics(font());
    // Centres the line: with height 20 and a font height of 14, top is 3 and the baseline is 3
    // plus the ascent.
    const int top = (height() - metrics.height()) / 2;
    painter.drawText(QPoint(textStart, top + metrics.ascent()), text());
    PaintFocusMark(painter);
}

void CLabelEx::PaintFocusMark(QPainter& painter) const
{
    if (hasFocus())
        DrawFocusRing(painter, rect());
}

void CLabelEx::keyPressEvent(QKeyEvent* event)
{
    // The keypad flag is ignored, so Enter on the number pad also counts as a click.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                  event->key() == Qt::Key_Space)) {
        emit clicked(m_id);
        return;
    }
    QLabel::keyPressEvent(event);
}

void CLabelEx::mouseMoveEvent(QMouseEvent* event)
{
    QLabel::mouseMoveEvent(event);
    if (!m_bTracking)
        return;
    // The first tracked move starts the hover; later moves end it once they fall outside the
    // label.
    if (!m_bMouseOver)
        StartHover();
    else if (!rect().contains(event->position().toPoint()))
        EndHover();
}

void CLabelEx::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // A release outside the label, after a press inside, is no click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked(m_id);
}

void CLabelEx::leaveEvent(QEvent* event)
{
    EndHover();
    QLabel::leaveEvent(event);
}

// The mouse is held while the highlight shows, so the move that leaves the label is seen even
// when it jumps straight into another window.
void CLabelEx::StartHover()
{
    m_bMouseOver = true;
    if (m_bHighlight) {
        m_savedTextColour = m_textColour;
        m_textColour = QColor(kHighlightText);
    }
    update();
    setCursor(m_hHandCursor);
    grabMouse();
}

void CLabelEx::EndHover()
{
    // Keeps the saved colour from being restored twice and the mouse from being released when it
    // was never grabbed.
    if (!m_bMouseOver)
        return;
    m_bMouseOver = false;
    if (m_bHighlight)
        m_textColour = m_savedTextColour;
    update();
    unsetCursor();
    releaseMouse();
}

void CLabelEx::hideEvent(QHideEvent* event)
{
    EndHover();
    QLabel::hideEvent(event);
}

// Another window coming to the front (a dialog opened by the click) must not find the mouse
// still held by the label.
bool CLabelEx::event(QEvent* event)
{
    if (event->type() == QEvent::WindowDeactivate)
        EndHover();
    return QLabel::event(event);
}

} // namespace ovento
