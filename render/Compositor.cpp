#include "Compositor.h"

#include "Perspective.h"
#include "ReflectionSettings.h"
#include "StripKernel.h"

#include "platform/Filter.h"

#include <climits>
#include <cmath>
#include <optional>
#include <vector>

namespace lustrava {

namespace {

FilterImage affineFiltered(const FilterImage &image, const QTransform &transform)
{
    auto filter = Filter::filterWithName(QStringLiteral("CIAffineTransform"));
    if (!filter)
        return {};
    filter->setDefaults();
    filter->setValue(QStringLiteral("inputImage"), image);
    filter->setValue(QStringLiteral("inputTransform"), transform);
    return filter->valueForKey(QStringLiteral("outputImage"));
}

} // namespace

Bitmap reflectedImage(const Bitmap &picture, const ReflectionEnvironment &env)
{
    const float perspectiveWidth = env.floatValue("perspectiveWidth");
    const float perspectiveHeight = env.floatValue("perspectiveHeight");
    const float offset = env.floatValue("offset");
    const float start = env.floatValue("start");
    const float gradient = env.floatValue("gradient");
    return addReflectionToCGImage(picture, perspectiveWidth, perspectiveHeight, offset, start, gradient, env);
}

CompositeGeometry compositeGeometry(int w, int h, int stripWidth, int stripHeight, float reflectionOffset)
{
    CompositeGeometry g {};
    g.canvasWidth = std::max(w, stripWidth);
    g.yPicture = (double(reflectionOffset) / 100 + 1) * stripHeight;
    const double top = g.yPicture + h;
    g.canvasHeight = top > 0 && top < INT_MAX ? int(top) : 0;
    g.xPicture = stripWidth / 2 - w / 2;
    return g;
}

FilterImage FlipImageVertically(const FilterImage &image)
{
    return affineFiltered(image, QTransform::fromScale(1, -1));
}

FilterImage MakeReflectionStrip(const FilterImage &mirrored, float spread, float height, float fadeStart,
                                float gradient, const ReflectionEnvironment &env, KernelMode mode)
{
    const FilterImage squashedImage
        = affineFiltered(mirrored, QTransform::fromScale(1, double(height) / 100));
    if (squashedImage.isNull())
        return {};
    // The squash only resamples rows: let the strip make each squashed row as it needs it, rather
    // than rendering the whole squashed picture first (at height 100 they are the picture's own rows).
    const QRectF extent = squashedImage.extent();
    std::optional<RowSource> rows;
    Bitmap squashed;
    if (mode == KernelMode::Fast && extent.width() >= 1 && extent.height() >= 1 && extent.width() < INT_MAX
        && extent.height() < INT_MAX)
        rows = squashedImage.rowSource({ extent.x(), extent.y(), int(extent.width()), int(extent.height()) });
    if (!rows) {
        squashed = CreateRenderedImage(squashedImage, mode);
        if (squashed.isNull())
            return {};
    }
    const int w = rows ? rows->width() : squashed.width();
    const double c = double(spread) / 100 * w;
    if (!(std::abs(c) < INT_MAX / 4))
        return {};
    StripParameters parameters;
    parameters.spread = int(c);
    parameters.alpha = env.storedFloat("alpha").value_or(absentAlpha);
    parameters.fadeStart = fadeStart;
    parameters.gradient = gradient;
    const Bitmap strip
        = rows ? spreadAndFade(*rows, parameters, mode) : spreadAndFade(squashed, parameters, mode);
    return FilterImage::imageWithCGImage(strip);
}

std::unique_ptr<BitmapContext> CreateBitmapContext(int width, int height)
{
    return BitmapContext::create(width, height);
}

Bitmap CreateRenderedImage(const FilterImage &image, KernelMode mode)
{
    if (image.isNull())
        return {};
    const QRectF extent = image.extent();
    const double ew = extent.width(), eh = extent.height();
    if (!(ew >= 1 && eh >= 1 && ew < INT_MAX && eh < INT_MAX))
        return {};
    const int Wr = int(ew), Hr = int(eh);
    if (qint64(Wr) * Hr > maxCanvasPixels)
        return {};
    return image.render({ extent.x(), extent.y(), Wr, Hr }, mode);
}

Bitmap addReflectionToCGImage(const Bitmap &picture, float perspectiveW, float perspectiveH,
                              float reflectionOffset, float gradientOffset, float gradient,
                              const ReflectionEnvironment &env, KernelMode mode)
{
    const FilterImage wrapped = FilterImage::imageWithCGImage(picture);
    if (wrapped.isNull())
        return {};
    const FilterImage mirrored = FlipImageVertically(wrapped);
    if (mirrored.isNull())
        return {};
    FilterImage stripImage
        = MakeReflectionStrip(mirrored, perspectiveW, perspectiveH, gradientOffset, gradient, env, mode);
    if (stripImage.isNull())
        return {};
    Bitmap strip = CreateRenderedImage(stripImage, mode);
    if (strip.isNull())
        return {};

    const int w = picture.width(), h = picture.height();
    stripImage = FilterImage();
    const int h2 = strip.height();
    const CompositeGeometry g = compositeGeometry(w, h, strip.width(), h2, reflectionOffset);

    auto canvas = CreateBitmapContext(g.canvasWidth, g.canvasHeight);
    if (!canvas)
        return {};
    canvas->clear(QRectF(0, 0, g.canvasWidth, g.canvasHeight));
    if (env.storedBool("applyBackgroundColor").value_or(false))
        canvas->fill(QRectF(0, 0, g.canvasWidth, g.canvasHeight), env.backgroundColor());
    canvas->drawBitmap(strip, QRectF(0, 0, g.canvasWidth, h2));
    strip = Bitmap(); // the canvas holds it now; free it before the tilt needs its memory
    // The picture goes on whole pixels: a sub-pixel gap would only blur it.
    canvas->drawBitmap(picture, QRectF(g.xPicture, std::floor(g.yPicture), w, h));
    const Bitmap composite = canvas->makeBitmap();
    if (composite.isNull())
        return {};
    const Bitmap tilted = perspectiveImage(composite, env, mode);
    return tilted.isNull() ? composite : tilted;
}

} // namespace lustrava
