/*
 * Works out the memory of a picture's job from its size and settings alone, and turns a job over
 * the limit into a failure message. The estimate repeats the compositor's arithmetic in its order:
 * squash, spread, canvas, tilt. Each step needs the one before, and the first that gives nothing
 * usable ends it, leaving only the cost of reading. The checks then compare the costliest stage
 * with the budget.
 */
#include "JobBudget.h"

#include "Compositor.h"
#include "Perspective.h"
#include "ReflectionParameters.h"

#include "platform/FilterImage.h"
#include "platform/Homography.h"
#include "platform/Image.h"
#include "platform/Resample.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace lustrava {

namespace {

double pixelBytes(QSize size)
{
    // The leading 4.0 makes the whole product a double, so large sides cannot overflow int; a
    // negative side counts as 0.
    return 4.0 * std::max(0, size.width()) * std::max(0, size.height());
}

// FilterImage::transformed's test of a mapped extent.
bool usableExtent(const QRectF &box)
{
    // A zero width or height passes here, but NaN fails both tests.
    return box.isValid() || (box.width() >= 0 && box.height() >= 0);
}

QString gigabytes(double bytes)
{
    return QString::number(bytes / 1e9, 'f', 1);
}

QString sizeText(QSize size)
{
    return QStringLiteral("%1 \u00D7 %2").arg(size.width()).arg(size.height());
}

} // namespace

double JobEstimate::bytes() const
{
    return std::max({ readingBytes, compositingBytes, encodingBytes });
}

JobEstimate estimateJob(QSize picture, const ReflectionEnvironment &env, const QString &format)
{
    JobEstimate e;
    e.picture = picture;
    const double P = pixelBytes(picture);
    // These figures stand at every early return below, so bytes() is then three times the picture.
    e.readingBytes = 3 * P;
    e.compositingBytes = P;
    e.encodingBytes = P;
    const int w = picture.width(), h = picture.height();
    if (w < 1 || h < 1)
        return e;

    // The extents the mirror and the squash give, through the same mappings the filters use.
    // The values the compositor reads, read the way it reads them.
    const ReflectionParameters parameters = reflectionParameters(env);
    const float spread = parameters.perspectiveWidth;
    const float height = parameters.perspectiveHeight;
    const float offset = parameters.offset;
    const Homography flip = Homography::fromAffine(QTransform::fromScale(1, -1));
    const Homography squash = Homography::fromAffine(QTransform::fromScale(1, double(height) / 100));
    // A height of 0 flattens the picture to nothing, and such a scale has no inverse.
    if (!squash.inverted())
        return e;
    const QRectF squashed = squash.mapBoundingBox(flip.mapBoundingBox(QRectF(0, 0, w, h)));
    if (!usableExtent(squashed))
        return e;
    const double ew = squashed.width(), eh = squashed.height();
    // Written as a negation so that NaN is refused too; past it the int casts are in range.
    if (!(ew >= 1 && eh >= 1 && ew < INT_MAX && eh < INT_MAX))
        return e;
    const int stripSource = int(ew), h2 = int(eh);
    const double c = double(spread) / 100 * stripSource;
    if (!(std::abs(c) < INT_MAX / 4))
        return e;
    // The spread is cut to whole pixels before doubling: 12.6 adds 24 columns, not 25. An 800-wide
    // picture with spread 25 gives 800 + 2 * 200 = 1200.
    const qint64 W2 = qint64(stripSource) + 2 * qint64(int(c));
    if (W2 < 1 || W2 > INT_MAX)
        return e;
    const CompositeGeometry g = compositeGeometry(w, h, int(W2), h2, offset);
    if (g.canvasHeight < 1)
        return e;
    e.composable = true;
    e.strip = QSize(int(W2), h2);
    e.canvas = QSize(g.canvasWidth, g.canvasHeight);
    // A background, or a strip narrower than the picture, needs a strip buffer of its own.
    e.stripInCanvas = !parameters.background && W2 == g.canvasWidth;

    // The tilt's extent: the bounding box of the picture's corners carried onto the tilt's corners.
    e.composite = e.canvas;
    bool tilted = false;
    const QRectF extent(0, 0, g.canvasWidth, g.canvasHeight);
    const TiltCorners corners = tiltCorners(parameters.imagePerspective, extent.width(), extent.height());
    // The very placement the tilt uses, so the extent is the compositor's to the pixel.
    const auto placement = FilterImage::perspectivePlacement(extent, corners.topLeft, corners.topRight,
                                                             corners.bottomLeft, corners.bottomRight);
    if (placement) {
        // The pixels CreateRenderedImage gives that extent.
        const std::optional<RenderTarget> target
            = usableExtent(placement->extent) ? wholePixelTarget(placement->extent) : std::nullopt;
        if (target) {
            e.composite = QSize(target->width, target->height);
            tilted = true;
        }
    }

    const double S = e.stripInCanvas ? 0 : pixelBytes(e.strip);
    const double C = pixelBytes(e.canvas);
    const double T = tilted ? pixelBytes(e.composite) : 0;
    // Takes the worst moment, not the sum, as the strip is freed before the tilt. An 800 x 600
    // picture (1.92 MB) on a 1200 x 900 canvas (4.32 MB), with a tilted copy as large and the
    // strip in the canvas, needs 1.92 + 8.64 = 10.56 MB.
    e.compositingBytes = P + std::max({ 2 * S, S + C, C + T });
    const bool jpeg2000 = format == QLatin1String("jp2") || format == QLatin1String("public.jpeg-2000");
    // With those sizes an ordinary format needs 1.92 + 3.5 * 4.32 = 17.04 MB, more than
    // compositing does.
    e.encodingBytes = P + (jpeg2000 ? 9 : 3.5) * pixelBytes(e.composite);
    return e;
}

Status checkReadingBudget(QSize picture, double budget)
{
    // At 12 bytes a pixel, a budget of 4e9 admits about 333 million pixels; exactly the budget
    // still passes.
    const double bytes = 3 * pixelBytes(picture);
    if (bytes <= budget)
        return {};
    return Failure { QStringLiteral(
                         "Reading this %1-pixel picture would need about %2 GB of memory; Lustrava "
                         "uses at most %3 GB for one picture.")
                         .arg(sizeText(picture), gigabytes(bytes), gigabytes(budget)) };
}

Status checkJobBudget(QSize picture, const ReflectionEnvironment &environment, const QString &format,
                      double budget)
{
    const JobEstimate e = estimateJob(picture, environment, format);
    if (!e.composable)
        return checkReadingBudget(picture, budget);
    // Widened to 64 bits before multiplying, as the product can exceed int. This limit holds
    // whatever the budget is, and is reported ahead of it.
    if (qint64(e.canvas.width()) * e.canvas.height() > maxCanvasPixels)
        return Failure { QStringLiteral(
                             "With these settings the composite of this %1-pixel picture would be %2 "
                             "pixels, more than the %3 million pixels Lustrava can make.")
                             .arg(sizeText(picture), sizeText(e.canvas))
                             .arg(maxCanvasPixels / 1'000'000) };
    if (e.bytes() > budget)
        return Failure {
            QStringLiteral("With these settings the composite of this %1-pixel picture would be %2 "
                           "pixels and need about %3 GB of memory; Lustrava uses at most %4 GB for "
                           "one picture.")
                .arg(sizeText(picture), sizeText(e.composite), gigabytes(e.bytes()), gigabytes(budget))
        };
    return {};
}

QSize jobPictureSize(const Image &image)
{
    // Width and height grow separately: representations of 100 x 50 and 60 x 80 give at least 100
    // x 80, so the estimate is not below either.
    QSize size = pixelSizeForPoints(image.size());
    // A picture from a file is not read for this: its header gave the size.
    if (image.filePath().isEmpty())
        for (const ImageRep &rep : image.representations())
            size = size.expandedTo(QSize(rep.pixelsWide(), rep.pixelsHigh()));
    return size;
}

} // namespace lustrava
