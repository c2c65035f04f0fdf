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
CKCBusyProgressCtrl::Lit CKCBusyProgressCtrl::LitAt(int position) const
{
    if (m_nUpper <= m_nLower)
        return {0, 0};
    const double share = double(position - m_nLower) / (m_nUpper - m_nLower) * m_nNumBlocks;
    const double blocks = std::clamp(share, 0.0, double(m_nNumBlocks));
    const int lit = int(blocks);
    return {lit, int((blocks - lit) * m_dBlockWidth)};
}

void CKCBusyProgressCtrl::paintEvent(QPaintEvent*)
{
    const qreal scale = devicePixelRatio();
    if (m_offscreen.isNull() || m_offscreen.devicePixelRatio() != scale) {
        m_offscreen = QPixmap(m_rcArea.size() * scale);
        m_offscreen.setDevicePixelRatio(scale);
    }
    QPainter offscreen(&m_offscreen);
    offscreen.fillRect(QRect(QPoint(), m_rcArea.size()), m_background);
    DrawBlocks(offscreen);
    offscreen.end();
    QPainter(this).drawPixmap(0, 0, m_offscreen);
}

void CKCBusyProgressCtrl::DrawBlocks(QPainter& painter) const
{
    const Lit lit = LitAt(m_nPos);
    double left = 0;
    for (int i = 0; i < m_nNumBlocks; ++i, left += m_nGap + m_dBlockWidth) {
        const QRect block(QPoint(int(left), 0),
                          QPoint(int(left + m_dBlockWidth) - 1, int(m_dBlockHeight) - 1));
        if (i < lit.blocks) {
            DrawBlock(painter, block, kLitEdge, kLitFace);
            continue;
        }
        DrawBlock(painter, block, kBlockEdge, kBlockFace);
        if (i == lit.blocks && lit.partialPixels > 0)
            DrawPartialBlock(painter, block, lit.partialPixels);
    }
}

void CKCBusyProgressCtrl::DrawBlock(QPainter& painter, const QRect& block, QRgb edge,
                                    QRgb face) const
{
    painter.fillRect(block, QColor(face));
    painter.setPen(QColor(edge));
    painter.drawRect(block.adjusted(0, 0, -1, -1));
}

// Inside the border, from the left, never reaching the border on the right.
void CKCBusyProgressCtrl::DrawPartialBlock(QPainter& painter, const QRect& block, int pixels) const
{
    const QRect inside = block.adjusted(1, 1, -1, -1);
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
