#pragma once

#include "platform/Bitmap.h"
#include "platform/Image.h"
#include "render/Presets.h"

#include <QImage>

namespace lustrava {

// The picture a preset's button shows: the composite of the small picture at the preset's values,
// made by the compositor itself, fitted into a side x side square (centred, the rest transparent).
// A transparent square when the preset gives no picture for it.
QImage presetThumbnail(const Bitmap &smallPicture, const Preset &preset, int side);

// The current picture at the size its thumbnails start from: fitted into side x side.
Bitmap thumbnailPicture(const Image &picture, int side);

} // namespace lustrava
