#include "CKCBusyProgressCtrl.h"

#include "LevelMeterAccessible.h"

#include <QAccessible>
#include <QEvent>
#include <QPainter>
#include <algorithm>

namespace ovento {

CKCBusyProgressCtrl::CKCBusyProgressCtrl(int id, QWidget* parent)
    : QWidget(parent), m_background(palette().color(QPalette::Button))
{
    setObjectName(QString::number(id));
    setAttribute(Qt::WA_OpaquePaintEvent);
    static const bool accessible =
        (QAccessible::installFactory(&LevelMeterAccessible::Create), true);
    Q_UNUSED(accessible);
}

void CKCBusyProgressCtrl::SetNumSteps(int blocks)
{
    m_nNumBlocks = std::max(1, blocks);
    RecalcBlocks();
    update();
}

void CKCBusyProgressCtrl::SetRange(int lower, int upper)
{
    m_nLower = lower;
    m_nUpper = upper;
    update();
}

void CKCBusyProgressCtrl::SetPos(int position)
{
    const bool changed = !(LitAt(position) == LitAt(m_nPos));
    m_nPos = position;
    if (!changed)
        return;
    update();
    AnnounceLevel();
}

// Only when the lit blocks change, as the picture does: the level arrives many times a second.
void CKCBusyProgressCtrl::AnnounceLevel()
{
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

void CKCBusyProgressCtrl::RecalcBlocks()
{
    if (m_rcArea.isEmpty())
        m_rcArea = rect();
    m_dBlockWidth = double(m_rcArea.width() - m_nNumBlocks * m_nGap) / m_nNumBlocks;
    m_dBlockHeight = m_rcArea.height();
}

// The share of the range, in blocks; held within the row, so a level above the range lights
// every block and an empty range lights none.
CKCBusyProgressCtrl::Lit CKCBusyProgressCtrl::LitAt(int position, double blockWidth) const
{
    if (m_nUpper <= m_nLower)
        return {0, 0};
    const double share = double(position - m_nLower) / (m_nUpper - m_nLower) * m_nNumBlocks;
    const double blocks = std::clamp(share, 0.0, double(m_nNumBlocks));
    const int lit = int(blocks);
    return {lit, int((blocks - lit) * blockWidth)};
}

void CKCBusyProgressCtrl::paintEvent(QPaintEvent*)
{
    const qreal scale = devicePixelRatio();
    const QSize device = (QSizeF(m_rcArea.size()) * scale).toSize();
    if (m_offscreen.size() != device)
        m_offscreen = QPixmap(device);
    m_offscreen.setDevicePixelRatio(1);
    QPainter offscreen(&m_offscreen);
    offscreen.fillRect(m_offscreen.rect(), m_background);
    DrawBlocks(offscreen, scale);
    offscreen.end();
    m_offscreen.setDevicePixelRatio(scale);
    QPainter(this).drawPixmap(0, 0, m_offscreen);
}

// The row's layout of one pixel gaps and edges, taken to the screen's pixels: gaps and edges
// a whole number of them wide, blocks from one whole pixel to another.
void CKCBusyProgressCtrl::DrawBlocks(QPainter& painter, qreal scale) const
{
    const int gap = std::max(1, int(m_nGap * scale));
    const int edge = std::max(1, int(scale));
    const int width = m_offscreen.width();
    const int height = int(m_dBlockHeight * scale);
    const double blockWidth = double(width - m_nNumBlocks * gap) / m_nNumBlocks;
    const Lit lit = LitAt(m_nPos, blockWidth);
    double left = 0;
    for (int i = 0; i < m_nNumBlocks; ++i, left += gap + blockWidth) {
        const QRect block(QPoint(int(left), 0), QPoint(int(left + blockWidth) - 1, height - 1));
        if (i < lit.blocks) {
            DrawBlock(painter, block, edge, kLitEdge, kLitFace);
            continue;
        }
        DrawBlock(painter, block, edge, kBlockEdge, kBlockFace);
        if (i == lit.blocks && lit.partialPixels > 0)
            DrawPartialBlock(painter, block, edge, lit.partialPixels);
    }
}

void CKCBusyProgressCtrl::DrawBlock(QPainter& painter, const QRect& block, int edgeWidth, QRgb edge,
                                    QRgb face)
{
    painter.fillRect(block, QColor(edge));
    painter.fillRect(block.adjusted(edgeWidth, edgeWidth, -edgeWidth, -edgeWidth), QColor(face));
}

// Inside the border, from the left, never reaching the border on the right.
void CKCBusyProgressCtrl::DrawPartialBlock(QPainter& painter, const QRect& block, int edgeWidth,
                                           int pixels)
{
    const QRect inside = block.adjusted(edgeWidth, edgeWidth, -edgeWidth, -edgeWidth);
    painter.fillRect(
        QRect(inside.topLeft(), QSize(std::min(pixels, inside.width()), inside.height())),
        QColor(kLitFace));
}

void CKCBusyProgressCtrl::resizeEvent(QResizeEvent* event)
{
    m_rcArea = rect();
    m_offscreen = QPixmap();
    RecalcBlocks();
    QWidget::resizeEvent(event);
}

void CKCBusyProgressCtrl::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        m_background = palette().color(QPalette::Button);
        update();
    }
    QWidget::changeEvent(event);
}

} // namespace ovento
