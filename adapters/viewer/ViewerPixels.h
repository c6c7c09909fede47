#pragma once

#include <QImage>

namespace lustrava {

// The shown picture as ARGB32 premultiplied, the window's backing-store format, byte for byte what
// QImage::convertToFormat gives. The target's memory is written again when it has the size and no
// one else holds it, so that a new picture of the same size touches no new memory.
void convertForDrawing(const QImage &source, QImage &target);

} // namespace lustrava
