/*
 * Halves two rows of RGBA pixels into one, averaging vertically first and then horizontally.
 * Highway includes the file again for each target, so the vector loop and its pixel-by-pixel tail
 * are compiled per target, while the HWY_ONCE part is built once and picks the compiled form by
 * level.
 */
#include "kernels/HalveRows.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "kernels/HalveRows.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace lustrava::kernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The reference for the pixels under a vector's width (and the whole row on the scalar target).
HWY_INLINE void halvePixels(const uint8_t *upper, const uint8_t *lower, uint8_t *out, int from, int to)
{
    for (int i = from; i < to; ++i)
        for (int c = 0; c < 4; ++c) {
            // Rounding up twice differs from one mean of four: 1, 0, 0, 0 gives left 1, right 0
            // and result 1, not 0. The vector loop must keep this order to match.
            const int left = (upper[i * 8 + c] + lower[i * 8 + c] + 1) >> 1;
            const int right = (upper[i * 8 + 4 + c] + lower[i * 8 + 4 + c] + 1) >> 1;
            out[i * 4 + c] = uint8_t((left + right + 1) >> 1);
        }
}

void HalveRows(const uint8_t *upper, const uint8_t *lower, uint8_t *out, int pixels)
{
    int i = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint8_t> d8;
    const hn::Repartition<uint32_t, decltype(d8)> d32;
    const int lanes = int(hn::Lanes(d32));
    // Each step reads lanes * 8 bytes per row; with 4 lanes and 10 pixels, the tail does pixels 8
    // and 9.
    for (; i + lanes <= pixels; i += lanes) {
        const uint8_t *p = upper + i * 8, *q = lower + i * 8;
        // Averaged as bytes, then viewed as 32-bit lanes so that whole pixels are separated.
        const auto v0 = hn::BitCast(d32, hn::AverageRound(hn::LoadU(d8, p), hn::LoadU(d8, q)));
        const auto v1
            = hn::BitCast(d32, hn::AverageRound(hn::LoadU(d8, p + lanes * 4), hn::LoadU(d8, q + lanes * 4)));
        // Left pixels and right ones, each in order.
        const auto left = hn::BitCast(d8, hn::ConcatEven(d32, v1, v0));
        const auto right = hn::BitCast(d8, hn::ConcatOdd(d32, v1, v0));
        hn::StoreU(hn::AverageRound(left, right), d8, out + i * 4);
    }
#endif
    halvePixels(upper, lower, out, i, pixels);
}

} // namespace lustrava::kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "kernels/TargetTable.h"

namespace lustrava::kernels {

HWY_EXPORT(HalveRows);

bool halveRows(Kernels level, const uint8_t *upper, const uint8_t *lower, uint8_t *out, int pixels)
{
    // Checked first because targetFor would otherwise fall back to the baseline and not report
    // false.
    if (!runsOnHighway(level))
        return false;
    targetFor(HWY_DISPATCH_TABLE(HalveRows), level)(upper, lower, out, pixels);
    return true;
}

} // namespace lustrava::kernels
#endif
