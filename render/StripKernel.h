#pragma once

#include "platform/Bitmap.h"
#include "platform/Resample.h"

#include <vector>

namespace lustrava {

// The reflection strip's per-row arithmetic, from the squashed mirror S (w x h2, four bytes a pixel).
struct StripParameters
{
    int spread = 0; // c: pixels added on each side at the far edge
    float alpha = 200; // strip opacity, 0 to 255
    float fadeStart = 0; // gs, percent
    float gradient = 7; // g, ten times the fade exponent
};

// Spreads, fades and dims S into a (w + 2c) x h2 result-layout bitmap; none when that cannot be
// allocated. The fast mode computes per pixel what the plain mode computes per byte.
// With into (a (w + 2c) x h2 result-layout image), the strip is written there instead of new memory.
Bitmap spreadAndFade(const Bitmap &squashed, const StripParameters &parameters,
                     KernelMode mode = KernelMode::Fast, QImage *into = nullptr);
// The same over S's rows made on demand, so S never exists whole.
Bitmap spreadAndFade(const RowSource &rows, const StripParameters &parameters,
                     KernelMode mode = KernelMode::Fast, QImage *into = nullptr);

// The opacity factor k of strip row y out of h2.
double stripRowFactor(int y, int h2, const StripParameters &parameters);

} // namespace lustrava
