#pragma once

#include "platform/FilterImage.h"

#include <array>
#include <memory>

namespace lustrava {

// Registers "CIHueAdjust" ("inputAngle", radians) and "CIColorControls" ("inputSaturation",
// "inputBrightness", "inputContrast") with the filter layer. Safe to call any number of times; call it
// before asking for these filters by name.
void registerColorFilters();

// The colour operations behind the filters, on premultiplied RGBA8888 pixels. Colours stay within
// what their alpha allows; alpha itself never changes.

// Turns every colour about the grey axis of RGB by the angle (counter-clockwise seen from white, so a
// positive angle moves red towards green). Greys stay as they are.
class HueRotation : public PixelOp
{
public:
    explicit HueRotation(double radians);
    void apply(uchar *pixels, int count) const override;

private:
    std::array<float, 9> m_matrix;
};

// Saturation (0 grey, 1 unchanged), then brightness (added), then contrast (about middle grey).
class ColorControls : public PixelOp
{
public:
    ColorControls(double saturation, double brightness, double contrast);
    bool isIdentity() const { return m_saturation == 1 && m_brightness == 0 && m_contrast == 1; }
    void apply(uchar *pixels, int count) const override;

private:
    float m_saturation;
    float m_brightness;
    float m_contrast;
};

} // namespace lustrava
