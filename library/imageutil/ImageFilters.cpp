/*
 * Turns platform images into filter images, runs colour filters over them and renders the output
 * back into images. A picture enters through its TIFF encoding, passes through a filter's
 * inputImage and outputImage, and leaves through renderExtent as a bitmap that becomes the sole
 * representation of a new image. Fading works apart from the filters, scaling the bytes of the
 * decoded representations directly. A missing filter or a rendering without pixels comes out as a
 * null image.
 */
#include "ImageFilters.h"

#include "library/filters/ColorFilters.h"

#include <climits>

#include <cmath>
#include <numbers>

namespace lustrava {

FilterImage filterImageFromTIFF(const Image &image)
{
    const ImageRef decoded = Image::initWithData(image.TIFFRepresentation());
    const ImageRep *rep = decoded ? decoded->bestRepresentation() : nullptr;
    if (!rep)
        return {};
    return FilterImage::imageWithCGImage(rep->bitmap.toResultLayout());
}

Bitmap renderExtent(const FilterImage &image)
{
    if (image.isNull())
        return {};
    const std::optional<RenderTarget> target = wholePixelTarget(image.extent());
    return target ? image.render(*target) : Bitmap();
}

namespace NSImageExtensions {

ImageRef imageWithCIImage(const FilterImage &image)
{
    const Bitmap rendered = renderExtent(image);
    if (rendered.isNull())
        return nullptr;
    // The size keeps the extent's fractions, while the bitmap holds whole pixels only, so the two
    // can differ slightly.
    const QSizeF extent = image.extent().size();
    ImageRef result = Image::initWithSize(extent);
    result->addRepresentation(ImageRep(rendered, extent));
    return result;
}

ImageRef imageWithCIFilter(const Filter &filter)
{
    return imageWithCIImage(filter.valueForKey("outputImage"));
}

ImageRef imageWithCIFilter(const Image &image, const QString &filterName)
{
    registerColorFilters();
    const FilterImage input = filterImageFromTIFF(image);
    std::unique_ptr<Filter> filter = Filter::filterWithName(filterName);
    if (!filter)
        return nullptr;
    // Defaults go in before the picture, so that they cannot replace an input set here.
    filter->setDefaults();
    filter->setValue("inputImage", input);
    const FilterImage output = filter->valueForKey("outputImage");
    if (output.isNull())
        return nullptr;
    return imageWithCIImage(output);
}

float hueAdjustAngle(float hue)
{
    // Adding a turn brings hues from -1 up into the positive range: -0.25 gives 0.75, then 1.5
    // times pi. A hue below -1 stays negative, which is still the same direction: -1.5 gives -pi.
    const float a = std::fmod(hue + 1.0f, 1.0f);
    const float twice = a + a;
    return float(double(twice) * std::numbers::pi);
}

ImageRef imageByAdjustingHue(const Image &image, float hue, float saturation)
{
    registerColorFilters();
    std::unique_ptr<Filter> hueFilter = Filter::filterWithName("CIHueAdjust");
    std::unique_ptr<Filter> controls = Filter::filterWithName("CIColorControls");
    if (!hueFilter || !controls)
        return nullptr;
    hueFilter->setDefaults();
    hueFilter->setValue("inputAngle", double(hueAdjustAngle(hue)));
    hueFilter->setValue("inputImage", filterImageFromTIFF(image));
    controls->setDefaults();
    controls->setValue("inputSaturation", double(saturation));
    controls->setValue("inputBrightness", double(0.0f));
    controls->setValue("inputContrast", double(1.0f));
    // The hue filter's output feeds the second filter, so its angle and picture must be set before
    // this line asks for it.
    controls->setValue("inputImage", hueFilter->valueForKey("outputImage"));
    return imageWithCIFilter(*controls);
}

ImageRef imageWithAlphaComponent(const Image &image, float alpha)
{
    // std::clamp hands a NaN through unchanged, and lround has no defined result for it.
    if (std::isnan(alpha))
        return nullptr;
    const float factor = std::clamp(alpha, 0.0f, 1.0f);
    ImageRef decoded = Image::initWithData(image.TIFFRepresentation());
    if (!decoded)
        return nullptr;
    ImageRef result = Image::initWithSize(decoded->size());
    for (const ImageRep &rep : decoded->representations()) {
        // Destination-in with a colour of that alpha: every premultiplied byte scaled by the factor.
        QImage pixels = rep.bitmap.toResultLayout().image();
        if (pixels.isNull())
            continue;
        for (int y = 0; y < pixels.height(); ++y) {
            // The non-const scanLine detaches the pixels, so the decoded representation keeps its
            // own. At factor 0.5 a byte of 255 becomes 127.5 and rounds to 128.
            uchar *row = pixels.scanLine(y);
            for (qsizetype i = 0; i < qsizetype(pixels.width()) * 4; ++i)
                row[i] = uchar(std::lround(float(row[i]) * factor));
        }
        ImageRep faded(Bitmap(std::move(pixels)), rep.size);
        faded.flipped = rep.flipped;
        faded.scalesWhenResized = rep.scalesWhenResized;
        result->addRepresentation(faded);
    }
    return result;
}

} // namespace NSImageExtensions

} // namespace lustrava
