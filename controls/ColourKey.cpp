/*
 * Makes every fully opaque pixel of the key colour transparent in a premultiplied ARGB copy.
 * Partly transparent pixels are kept even when their colour matches the key.
 */
#include "ColourKey.h"

namespace ovento {

QImage ApplyColourKey(const QPixmap& picture, const QColor& key)
{
    QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || !key.isValid())
        return image;
    const QRgb keyRgb = key.rgb() & RGB_MASK;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // In premultiplied format a zero pixel is fully transparent.
            if (qAlpha(line[x]) == 255 && (line[x] & RGB_MASK) == keyRgb)
                line[x] = 0;
        }
    }
    return image;
}

} // namespace ovento
