#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>

namespace ovento {

// The picture with every pixel of the key colour made transparent; the picture's own alpha is
// kept, so anti-aliased edges blend into whatever lies below. An invalid key keeps every pixel.
// A null image when memory for the copy cannot be had.
QImage ApplyColourKey(const QPixmap& picture, const QColor& key);

} // namespace ovento
