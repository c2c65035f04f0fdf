#pragma once

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QWidget>

namespace ovento {

// A level meter: a row of equal blocks, lit green from the left up to the position within the
// range, the next block partly filled, the rest pale blue. Drawn through an off-screen picture
// kept between paints, in the screen's own pixels: at any scale every block and every gap
// starts and ends on a whole pixel, so gaps never close up and edges never blur. A new
// position repaints only when the lit blocks change. The space
// around the blocks follows the palette's button colour. Screen readers read the level as the
// meter's value.
class CKCBusyProgressCtrl : public QWidget
{
    Q_OBJECT
public:
    static constexpr QRgb kBlockFace = qRgb(160, 190, 220);
    static constexpr QRgb kBlockEdge = qRgb(50, 90, 135);
    static constexpr QRgb kLitFace = qRgb(0, 200, 0);
    static constexpr QRgb kLitEdge = qRgb(0, 200, 0);

    explicit CKCBusyProgressCtrl(int id, QWidget* parent);

    void SetNumSteps(int blocks);
    void SetRange(int lower, int upper);
    void SetPos(int position);
    int GetPos() const { return m_nPos; }
    int Lower() const { return m_nLower; }
    int Upper() const { return m_nUpper; }
    void Reset() { SetPos(0); }
    // Block width from the area; the area is the client rectangle unless it was set.
    void RecalcBlocks();
    double BlockWidth() const { return m_dBlockWidth; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Lit
    {
        int blocks;
        int partialPixels;
        bool operator==(const Lit&) const = default;
    };

    // The lit blocks for a block width (the partial fill in its units).
    Lit LitAt(int position, double blockWidth) const;
    Lit LitAt(int position) const { return LitAt(position, m_dBlockWidth); }
    // Tells a listening screen reader that the level changed.
    void AnnounceLevel();
    // Paints in device pixels at the given scale.
    void DrawBlocks(QPainter& painter, qreal scale) const;
    static void DrawBlock(QPainter& painter, const QRect& block, int edgeWidth, QRgb edge,
                          QRgb face);
    static void DrawPartialBlock(QPainter& painter, const QRect& block, int edgeWidth, int pixels);

    int m_nNumBlocks = 10;
    int m_nPos = 0;
    QRect m_rcArea;
    int m_nGap = 1;
    double m_dBlockHeight = 0;
    double m_dBlockWidth = 0;
    int m_nLower = 0;
    int m_nUpper = 100;
    QColor m_background;
    QPixmap m_offscreen;
};

} // namespace ovento
