#pragma once

// An independent statement of the composite for the tests: plain float code, one pixel at a time, from
// the reflection's own rules and the resampling this program chose (box average when shrinking, linear
// between pixel centres when growing, bilinear for the tilt with transparent beyond the picture, the
// picture on whole pixels). It shares no taps, weights or mappings with the code it checks.

#include <QImage>

#include <optional>

namespace lustrava::reference {

struct Settings
{
    float perspectiveWidth = 0;
    float perspectiveHeight = 100;
    float offset = 0;
    float start = 0;
    float gradient = 7;
    float alpha = 200;
    double imagePerspective = 50;
    bool fill = false;
    float fillColor[4] = { 0, 0, 0, 1 }; // straight red, green, blue, alpha, 0 to 1
};

// Premultiplied RGBA8888 in and out; none where the composite cannot be made.
std::optional<QImage> composite(const QImage &picture, const Settings &settings);

// The strip alone, before any drawing: W2 x h2.
std::optional<QImage> strip(const QImage &picture, const Settings &settings);

// The tilt alone.
std::optional<QImage> tilt(const QImage &image, double imagePerspective);

} // namespace lustrava::reference
