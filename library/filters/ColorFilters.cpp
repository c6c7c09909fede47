/*
 * Provides hue and colour-control filters for premultiplied pixels. A filter reads its named
 * parameters, gives an empty image for a null input or a non-finite number, hands the input back
 * when the parameters are neutral, and otherwise attaches a pixel operation to it. The operation
 * holds values already reduced to floats, so its loop does only arithmetic.
 */
#include "ColorFilters.h"

#include "platform/Filter.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace lustrava {

namespace {

// Rec. 709 luma weights: the grey that a colour keeps when its saturation goes.
constexpr float lumaRed = 0.2126f, lumaGreen = 0.7152f, lumaBlue = 0.0722f;

// The upper limit is alpha, not 255, because a premultiplied colour may not exceed it: 300 with
// alpha 128 gives 128.
uchar toByte(float v, float alpha)
{
    return uchar(std::lround(std::clamp(v, 0.0f, alpha)));
}

class HueAdjustFilter : public Filter
{
public:
    void setDefaults() override { m_values["inputAngle"] = 0.0; }

protected:
    FilterImage outputImage() const override
    {
        const FilterImage in = inputImage();
        const double angle = number("inputAngle", 0.0);
        if (in.isNull() || !std::isfinite(angle))
            return {};
        // Only an exact zero takes this shortcut; a full turn of 2 pi still runs the operation.
        if (angle == 0)
            return in;
        return in.withPixelOp(std::make_shared<HueRotation>(angle));
    }
};

class ColorControlsFilter : public Filter
{
public:
    void setDefaults() override
    {
        m_values["inputSaturation"] = 1.0;
        m_values["inputBrightness"] = 0.0;
        m_values["inputContrast"] = 1.0;
    }

protected:
    FilterImage outputImage() const override
    {
        const FilterImage in = inputImage();
        const double s = number("inputSaturation", 1.0), b = number("inputBrightness", 0.0),
                     c = number("inputContrast", 1.0);
        if (in.isNull() || !std::isfinite(s) || !std::isfinite(b) || !std::isfinite(c))
            return {};
        auto op = std::make_shared<ColorControls>(s, b, c);
        // Asked of the operation rather than of s, b and c, so the comparison uses the values
        // after narrowing to float.
        if (op->isIdentity())
            return in;
        return in.withPixelOp(std::move(op));
    }
};

} // namespace

void registerColorFilters()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Filter::registerFilter("CIHueAdjust", [] { return std::make_unique<HueAdjustFilter>(); });
        Filter::registerFilter("CIColorControls", [] { return std::make_unique<ColorControlsFilter>(); });
    });
}

HueRotation::HueRotation(double radians)
{
    // Rotation about the unit vector (1, 1, 1) / sqrt(3).
    const double c = std::cos(radians), s = std::sin(radians);
    const double a = c + (1 - c) / 3;
    const double b = (1 - c) / 3 - s / std::sqrt(3.0);
    const double d = (1 - c) / 3 + s / std::sqrt(3.0);
    // Each row sums to 1, which keeps greys fixed. At 120 degrees a and b are 0 and d is 1, so red
    // (255, 0, 0) becomes green (0, 255, 0).
    m_matrix = { float(a), float(b), float(d), float(d), float(a), float(b), float(b), float(d), float(a) };
}

void HueRotation::apply(uchar *pixels, int count) const
{
    const auto &m = m_matrix;
    for (int i = 0; i < count; ++i) {
        uchar *p = pixels + i * 4;
        // Copied first, because p[0] is overwritten before the other two rows read red.
        const float r = p[0], g = p[1], b = p[2], alpha = p[3];
        p[0] = toByte(m[0] * r + m[1] * g + m[2] * b, alpha);
        p[1] = toByte(m[3] * r + m[4] * g + m[5] * b, alpha);
        p[2] = toByte(m[6] * r + m[7] * g + m[8] * b, alpha);
    }
}

ColorControls::ColorControls(double saturation, double brightness, double contrast)
    : m_saturation(float(saturation)), m_brightness(float(brightness)), m_contrast(float(contrast))
{ }

void ColorControls::apply(uchar *pixels, int count) const
{
    for (int i = 0; i < count; ++i) {
        uchar *p = pixels + i * 4;
        const float alpha = p[3];
        const float luma = lumaRed * p[0] + lumaGreen * p[1] + lumaBlue * p[2];
        // Premultiplied throughout: the added brightness and the middle grey scale with alpha.
        const float grey = 0.5f * alpha;
        for (int k = 0; k < 3; ++k) {
            // Bytes of 100 with alpha 200, saturation 1, brightness 0.1 and contrast 2: v starts
            // at 100, rises to 120, then (120 - 100) * 2 + 100 gives 140.
            float v = luma + m_saturation * (p[k] - luma);
            v += m_brightness * alpha;
            v = (v - grey) * m_contrast + grey;
            p[k] = toByte(v, alpha);
        }
    }
}

} // namespace lustrava
