#pragma once

#include "ReflectionEnvironment.h"
#include "ReflectionParameters.h"

#include "platform/Bitmap.h"
#include "platform/BitmapContext.h"
#include "platform/FilterImage.h"
#include "platform/PictureRows.h"

#include <memory>

namespace lustrava {

// The composite of a picture with the environment's reflection settings, tilted by its tilt slider;
// none when it cannot be made (the settings give no composite, or memory runs out, also inside a band
// of the pixel code). The one place that reads the settings.
Bitmap reflectedImage(const Bitmap &picture, const ReflectionEnvironment &environment);

// The same composite as rows made on demand, for an encoder that takes them in turn; none when it
// cannot be made.
std::unique_ptr<PictureRows> reflectedRows(const Bitmap &picture, const ReflectionEnvironment &environment);

// The composite for a consumer that fits it into a smaller size: where it is tilted through a column
// warp, its rows made on demand (rows), so that the whole of it need never be written out and read
// back; otherwise the whole composite. Both empty when it cannot be made.
struct CompositeForFitting
{
    std::unique_ptr<PictureRows> rows;
    Bitmap composite;
};
CompositeForFitting reflectedForFitting(const Bitmap &picture, const ReflectionEnvironment &environment);

// Why the functions above give none for a picture of this size, in a sentence for the user: the
// settings give no composite (or too large a one), else memory ran out.
QString whyNoComposite(QSize picture, const ReflectionEnvironment &environment);

// The composite made from the values alone.
Bitmap addReflectionToCGImage(const Bitmap &picture, const ReflectionParameters &parameters);

// The picture mirrored top to bottom; its extent lies below the origin.
FilterImage FlipImageVertically(const FilterImage &image);

// The squashed, spread and faded strip made from the mirrored picture.
FilterImage MakeReflectionStrip(const FilterImage &mirrored, const ReflectionParameters &parameters);

std::unique_ptr<BitmapContext> CreateBitmapContext(int width, int height);

// Renders a filter image's whole extent, truncated to whole pixels, with its lower-left corner at the
// bitmap's lower-left corner.
Bitmap CreateRenderedImage(const FilterImage &image);

// Where the compositor puts a w x h picture over a W2 x h2 strip; canvasHeight 0 when it cannot be built.
struct CompositeGeometry
{
    int canvasWidth;
    int canvasHeight;
    double yPicture; // the picture's bottom edge, y up
    int xPicture;
};
CompositeGeometry compositeGeometry(int w, int h, int stripWidth, int stripHeight, float offset);

} // namespace lustrava
