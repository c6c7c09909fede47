/*
 * Turns pictures into bitmaps and back, and scales a picture into a target size with its
 * proportions kept. Both scaling functions ask proportionalFit for a whole-pixel grid and the
 * drawing's edges on it, then place the source on those edges and resample it. They differ in the
 * source: one asks the image for a bitmap that suits the drawn size, the other reads rows and
 * needs the placement inverted. Failures come back as a null bitmap, a null image or nullopt, so
 * callers must test the result.
 */
#include "ImageConversions.h"

#include "platform/FilterImage.h"
#include "platform/PictureIO.h"
#include "platform/Resample.h"

#include <algorithm>
#include <cmath>

namespace lustrava {

Bitmap getCGImageRefThroughTIFF(const Image &image)
{
    const QByteArray tiff = image.TIFFRepresentation();
    if (tiff.isEmpty())
        return {};
    Result<QImage> read = PictureIO::readData(tiff);
    if (!read.ok())
        return {};
    return Bitmap(read.value());
}

Bitmap getCGImageRef(const Image &image)
{
    const ImageRep *rep = image.bestRepresentation();
    // The stored bitmap is handed out only when it is the sole representation, unflipped and
    // already in the result layout; otherwise the TIFF round trip decides what the pixels are.
    if (rep && !rep->flipped && rep->bitmap.isResultLayout() && image.representations().size() == 1)
        return rep->bitmap;
    return getCGImageRefThroughTIFF(image);
}

ImageRef CreateImageWithBitmap(const Bitmap &bitmap)
{
    if (bitmap.isNull())
        return nullptr;
    ImageRef image = Image::init();
    image->addRepresentation(ImageRep(bitmap));
    return image;
}

QSizeF FitSizeInRect(QSizeF size, const QRectF &rect)
{
    const double rw = rect.width() / size.width();
    const double rh = rect.height() / size.height();
    // Capping both ratios at 1 is what prevents enlarging; the smaller one then governs both
    // sides. A 400 x 200 size in a 100 x 100 rectangle has ratios 0.25 and 0.5, so it becomes 100
    // x 50.
    const float fw = float(std::min(rw, 1.0));
    const float fh = float(std::min(rh, 1.0));
    const float factor = std::min(fw, fh);
    return QSizeF(size.width() * factor, size.height() * factor);
}

std::optional<ProportionalFit> proportionalFit(QSizeF size, QSizeF target)
{
    QRectF drawing(QPointF(0, 0), target);
    if (size != target) {
        const float fw = float(target.width()) / float(size.width());
        const float fh = float(target.height()) / float(size.height());
        const float s = std::min(fw, fh);
        const float drawnW = float(size.width()) * s, drawnH = float(size.height()) * s;
        QPointF origin(0, 0);
        // The axis with room to spare gets half of the slack before the drawing. For 400 x 200
        // into 100 x 100, s is 0.25, the drawing is 100 x 50 and the origin (0, 25).
        if (fh > fw)
            origin = QPointF(0, (float(target.height()) - float(size.height()) * s) * 0.5f);
        else if (fw > fh)
            origin = QPointF((float(target.width()) - float(size.width()) * s) * 0.5f, 0);
        drawing = QRectF(origin, QSizeF(drawnW, drawnH));
    }
    // Drawing the whole picture source-over into a new, transparent image is resampling it onto the
    // image's pixel grid: do that directly, without a painter. The grid is the target rounded to whole
    // pixels, so 32-bit noise (800.000012 points) adds no transparent column; the drawing rectangle is
    // carried onto that grid, its edges onto whole pixels where they lie within a hair of them.
    if (!(target.width() > 0 && target.height() > 0 && target.width() < 1e9 && target.height() < 1e9))
        return std::nullopt;
    ProportionalFit fit;
    // At least one pixel: a picture one pixel high fitted smaller still shows.
    fit.pixels = QSize(std::max(1, int(std::lround(target.width()))),
                       std::max(1, int(std::lround(target.height()))));
    // These factors carry points onto the rounded grid: a target 10.4 points wide has 10 pixels,
    // so kx is about 0.96.
    const double kx = fit.pixels.width() / target.width(), ky = fit.pixels.height() / target.height();
    const auto onGrid = [](double v) {
        const double r = std::round(v);
        return std::abs(v - r) < 1e-3 ? r : v;
    };
    fit.left = onGrid(drawing.left() * kx);
    fit.right = onGrid(drawing.right() * kx);
    // QRectF calls its smaller y the top, which is the lower edge when y points up, so the two
    // names swap here.
    fit.bottom = onGrid(drawing.top() * ky);
    fit.top = onGrid(drawing.bottom() * ky);
    // The negated test also refuses NaN edges, which a 0 x 0 size produces by multiplying zero
    // with an infinite scale.
    if (!(fit.right > fit.left && fit.top > fit.bottom))
        return std::nullopt;
    return fit;
}

QSize ProportionalFit::drawnPixels() const
{
    return QSize(int(std::ceil(right - left)), int(std::ceil(top - bottom)));
}

Homography ProportionalFit::placement(QSize source) const
{
    // The scale acts first, then the shift: a source 200 pixels wide drawn from 10 to 60 is scaled
    // by 0.25 and moved by 10.
    return Homography::translate(left, bottom)
        .after(Homography::scale((right - left) / source.width(), (top - bottom) / source.height()));
}

ImageRef imageByScalingProportionallyToSize(const Image &image, QSizeF target)
{
    if (!image.isValid())
        return nullptr;
    const std::optional<ProportionalFit> fit = proportionalFit(image.size(), target);
    if (!fit)
        return nullptr;
    const Bitmap source = image.bitmapForDrawing(fit->drawnPixels());
    if (source.isNull())
        return nullptr;
    // The placement takes the bitmap's own size, not the size asked for, so a bitmap of another
    // resolution still fills the drawing exactly.
    const Bitmap pixelsDrawn = FilterImage::imageWithCGImage(source)
                                   .transformed(fit->placement(QSize(source.width(), source.height())))
                                   .render({ 0, 0, fit->pixels.width(), fit->pixels.height() });
    if (pixelsDrawn.isNull())
        return nullptr;
    // The image keeps the unrounded target as its size in points, although its only representation
    // has whole pixels.
    ImageRef scaled = Image::initWithSize(target);
    scaled->addRepresentation(ImageRep(pixelsDrawn, target));
    return scaled;
}

ImageRef rowsByScalingProportionallyToSize(const PictureRows &rows, QSizeF target)
{
    const QSize size(rows.width(), rows.height());
    if (size.isEmpty())
        return nullptr;
    const std::optional<ProportionalFit> fit = proportionalFit(QSizeF(size), target);
    if (!fit)
        return nullptr;
    // The whole rows are the source, as a picture of that many pixels draws its whole bitmap.
    const std::optional<Homography> inverse = fit->placement(size).inverted();
    if (!inverse)
        return nullptr;
    // The resampler gets the mapping from the output grid back to the source rows, hence the
    // inverse of the placement.
    const Bitmap pixelsDrawn = resampleAxisAligned(rows, Homography::identity().after(*inverse),
                                                   { 0, 0, fit->pixels.width(), fit->pixels.height() });
    if (pixelsDrawn.isNull())
        return nullptr;
    ImageRef scaled = Image::initWithSize(target);
    scaled->addRepresentation(ImageRep(pixelsDrawn, target));
    return scaled;
}

} // namespace lustrava
