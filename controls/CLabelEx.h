#pragma once

#include <QColor>
#include <QCursor>
#include <QImage>
#include <QLabel>
#include <vector>

class QPainter;

namespace ovento {

// A one-line label without background of its own: coloured text, optionally behind a 16x16
// status icon. It reports clicks as its command and, while hover tracking is on, lights up blue
// with a hand cursor while the mouse is over it. Made focusable by its owner, it shows the focus
// with a ring and takes Enter or Space as a click.
class CLabelEx : public QLabel
{
    Q_OBJECT
public:
    static constexpr QRgb kDisabledText = qRgb(189, 189, 189);
    static constexpr QRgb kHighlightText = qRgb(0, 0, 255);
    static constexpr int kTextStart = 4;
    static constexpr int kTextStartAfterIcon = 20;

    explicit CLabelEx(int id, QWidget* parent);

    int Id() const { return m_id; }
    // While the highlight is shown the new colour waits until the mouse leaves.
    void SetTextColor(const QColor& colour);
    QColor TextColor() const { return m_textColour; }
    // Puts the Skype status strip in front of the text, starting with icon 0.
    void SetupStatusIcons();
    void SetIconIndex(int index);
    int IconIndex() const { return m_iconIndex; }
    // Switching tracking off while the mouse is over the label ends the hover at once.
    void SetHoverTracking(bool on);
    void SetHoverHighlight(bool on);
    bool HoverTracking() const { return m_bTracking; }

signals:
    void clicked(int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    void StartHover();
    void EndHover();
    void PaintFocusMark(QPainter& painter) const;

    int m_id;
    QCursor m_hHandCursor;
    QColor m_textColour = Qt::black;
    QColor m_savedTextColour;
    bool m_bTracking = true;
    bool m_bHighlight = true;
    bool m_bMouseOver = false;
    bool m_bUseImageList = false;
    std::vector<QImage> m_imageList;
    int m_iconIndex = 0;
};

} // namespace ovento
