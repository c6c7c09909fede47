#pragma once

#include "platform/codecs/DecodedPicture.h"

#include <QByteArray>
#include <QSize>

namespace lustrava {

// True when the bytes begin with a RIFF header of a WebP file.
bool isWebP(const QByteArray &head);

// The canvas size the headers give (the picture's size for a still); invalid when the headers
// cannot be read. The first few hundred bytes of the file are enough.
QSize webpSize(const QByteArray &head);

// Reads a WebP file through libwebp: lossy, lossless, with or without alpha, still or animated.
// Of an animation only the first frame is read, composed as the format defines onto a canvas
// cleared to transparent: the canvas is the picture, and what the frame leaves uncovered stays
// transparent. The decode budget is checked from the canvas size before anything of that size is
// allocated. An embedded ICC profile (at most 8 MB) becomes the colour space and is converted to
// sRGB. A file that ends before its RIFF size does, or whose frame ends early, is refused. Result
// format: RGBA8888_Premultiplied.
DecodedPicture readWebP(const QByteArray &data, qint64 maxPixels);

} // namespace lustrava
