#pragma once

#include "platform/Bitmap.h"
#include "platform/Image.h"

#include <QString>

#include <optional>

namespace lustrava {

// The first picture of the application's resource file of that name ("Stripes.png"); none when
// there is no such resource or it cannot be decoded.
Bitmap CreateImageFromResource(const QString &fileName);

// The image's first bitmap representation; without one, a new one captured from drawing the image
// (not added to it). None when the image has no area to draw.
std::optional<ImageRep> BitmapRepresentationOfImage(const Image &image);

} // namespace lustrava
