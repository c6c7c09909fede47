/*
 * Picks, adds and removes the representations of an image according to a wanted size. Choosing
 * looks for an exact match first and then ranks the rest by score; creating draws the chosen one
 * into a separate canvas and adds the captured bitmap to the image. Shrinking builds on both: it
 * creates the wanted size, sets it on the image and then drops what is larger.
 */
#include "RepresentationsBySize.h"

#include "Drawing.h"
#include "platform/geometry/AspectScaling.h"
#include "platform/geometry/QtGeometry.h"

#include <cmath>

namespace lustrava::NSImageExtensions {

namespace {

// Negative as soon as one side is larger than wanted. For 100 x 100, a 120 x 110 representation
// scores -20 and an 80 x 90 one scores 10.
float score(const ImageRep &rep, CGSize size)
{
    return float(std::min(size.width - rep.size.width(), size.height - rep.size.height()));
}

} // namespace

const ImageRep *representationOfSize(const Image &image, CGSize size)
{
    for (const ImageRep &rep : image.representations()) {
        if (rep.size.width() == size.width && rep.size.height() == size.height)
            return &rep;
    }
    return nullptr;
}

const ImageRep *bestRepresentationForSize(const Image &image, CGSize size)
{
    if (const ImageRep *exact = representationOfSize(image, size))
        return exact;
    const std::vector<ImageRep> &reps = image.representations();
    if (reps.empty())
        return image.bestRepresentation();
    const ImageRep *best = nullptr;
    // Starts as a large positive score, so the first ordinary candidate replaces it. Scores 10,
    // -20, -5, 3 in turn keep 10, then -20 for its sign, then -5 as the closer one, and skip 3.
    float kept = 65536;
    for (const ImageRep &rep : reps) {
        const float d = score(rep, size);
        if (kept < 0 && d > 0)
            continue;
        if ((kept > 0 && d < 0) || std::fabs(kept) > std::fabs(d)) {
            best = &rep;
            kept = d;
        }
    }
    // best is still null when no score was below 65536.
    return best ? best : image.bestRepresentation();
}

CGSize adjustSizeToDrawAtSize(Image &image, CGSize size)
{
    const ImageRep *rep = bestRepresentationForSize(image, size);
    const QSizeF chosen = rep ? rep->size : QSizeF(0, 0);
    image.setSize(chosen);
    return toCGSize(chosen);
}

bool createRepresentationOfSize(Image &image, CGSize size)
{
    if (representationOfSize(image, size))
        return false;
    const ImageRep *bestRep = bestRepresentationForSize(image, size);
    // Copied, so drawing does not depend on a pointer into the image's list. With no
    // representation at all, the canvas is captured with nothing drawn.
    const std::optional<ImageRep> source = bestRep ? std::optional<ImageRep>(*bestRep) : std::nullopt;
    ImageRef canvas = Image::initWithSize(toQSizeF(size));
    Bitmap captured;
    const Status drawn = drawIntoImage(*canvas, [&](GraphicsContext &context) {
        context.setImageInterpolation(InterpolationQuality::High);
        context.setShouldAntialias(true);
        if (source) {
            const CGRect fitted
                = AspectScaledRectCentered(false, RectWithSize(toCGSize(source->size)), RectWithSize(size));
            drawRepresentation(*source, toQRectF(fitted));
        }
        // Must be taken inside the callback, while the drawing context is at hand.
        captured = context.capture(QRectF(0, 0, size.width, size.height));
    });
    if (!drawn || captured.isNull())
        return false;
    image.addRepresentation(ImageRep(captured, toQSizeF(size)));
    return true;
}

bool createIconRepresentations(Image &image)
{
    image.setFlipped(false);
    createRepresentationOfSize(image, { 32, 32 });
    // Can draw from the representation just added: beside a 128 x 128 one scoring -112, the 32 x
    // 32 one scores -16 and is chosen.
    createRepresentationOfSize(image, { 16, 16 });
    image.setScalesWhenResized(false);
    return true;
}

void removeRepresentationsLargerThanSize(Image &image, CGSize size)
{
    // Runs backwards because a removal shifts the indices after it.
    for (int i = int(image.representations().size()) - 1; i >= 0; --i) {
        const ImageRep &rep = image.representations()[size_t(i)];
        if (rep.size.width() > size.width && rep.size.height() > size.height)
            image.removeRepresentation(i);
    }
}

bool shrinkToSize(Image &image, CGSize size)
{
    // Comes before the removal, which may drop the larger representation this one is drawn from.
    // The result is not needed, as false also means that the size already exists.
    createRepresentationOfSize(image, size);
    image.setSize(toQSizeF(size));
    removeRepresentationsLargerThanSize(image, size);
    return true;
}

ImageRef duplicateOfSize(const Image &image, CGSize size)
{
    ImageRef copy = image.copy();
    shrinkToSize(*copy, size);
    copy->setFlipped(false);
    return copy;
}

} // namespace lustrava::NSImageExtensions
