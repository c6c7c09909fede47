#pragma once

#include "platform/codecs/DecodedPicture.h"

#include <QByteArray>

namespace lustrava {

// True when the first bytes are those of a Photoshop document (PSD) or large document (PSB).
bool isPsd(const QByteArray &head);

// Reads the merged (composite) image that Photoshop keeps beside the layers: 1, 8 or 16 bits per
// channel in bitmap, grayscale, duotone (as grayscale), indexed, RGB or CMYK mode, raw or PackBits.
// The first extra channel becomes alpha unless the layer section says the extra channels are
// masks. An embedded ICC profile of an RGB or grayscale picture becomes the image's colour space.
// Result formats: Grayscale8/16, RGB888, RGBA8888 (straight alpha), RGBX64 or RGBA64.
DecodedPicture readPsd(const QByteArray &data, qint64 maxPixels);

} // namespace lustrava
