#include "Pictures.h"

#include "platform/FilterImage.h"
#include "platform/Kernels.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace lustrava;
using namespace lustrava::testing;

// Fitting a picture into the viewer resamples it along each axis alone; the wide forms (four neighbours a
// pixel, halving straight from two rows) must give the plain reference's bytes at any scale and offset.

namespace {

// The picture drawn at (left, bottom) scaled to width x height plane units, rendered to a tw x th grid.
Bitmap fitted(const Bitmap &src, double left, double bottom, double width, double height, int tw, int th)
{
    const Homography place = Homography::translate(left, bottom)
                                 .after(Homography::scale(width / src.width(), height / src.height()));
    return FilterImage::imageWithCGImage(src).transformed(place).render({ 0, 0, tw, th });
}

void expectPlainBytes(const Bitmap &src, double left, double bottom, double width, double height, int tw,
                      int th, const std::string &what)
{
    Bitmap plain;
    {
        ScopedKernelsForTesting use(Kernels::Plain);
        plain = fitted(src, left, bottom, width, height, tw, th);
    }
    ASSERT_FALSE(plain.isNull()) << what;
    for (Kernels kernels : runnableKernels()) {
        if (kernels == Kernels::Plain)
            continue;
        ScopedKernelsForTesting use(kernels);
        const Bitmap fast = fitted(src, left, bottom, width, height, tw, th);
        ASSERT_FALSE(fast.isNull()) << what << " " << kernelsName(kernels);
        EXPECT_TRUE(sameBytes(fast, plain)) << what << " " << kernelsName(kernels);
    }
}

} // namespace

TEST(AxisResample, AwkwardScalesAndSizes)
{
    // Shrinking by less than two, two and three (up to four source pixels an output pixel, and more),
    // exact halving, growing; widths past the eight-pixel groups with odd tails, primes and 1 pixel.
    const double factors[]
        = { 0.5, 1 / 3.0, 0.47237, 0.4999, 0.5001, 0.25, 2 / 3.0, 0.999, 1.5, 3, 1 / 2.117 };
    const int sizes[] = { 1, 2, 3, 7, 13, 31, 97, 211 };
    std::mt19937 rng(1212);
    for (int round = 0; round < 80; ++round) {
        const int w = round < 16 ? sizes[round % 8] : (rng() % 3 ? 1 + int(rng() % 300) : sizes[rng() % 8]);
        const int h = round < 16 ? sizes[(round / 2) % 8] : 1 + int(rng() % 120);
        const Bitmap src = randomBitmap(w, h, rng());
        const double fx = factors[rng() % std::size(factors)], fy = factors[rng() % std::size(factors)];
        const double width = w * fx, height = h * fy;
        // Whole-pixel, half-pixel and arbitrary offsets; the grid one pixel wider than the drawing at times.
        const double offsets[] = { 0, 1, 0.5, (rng() % 1000) / 1000.0 };
        const double left = offsets[rng() % 4], bottom = offsets[rng() % 4];
        const int tw = std::max(1, int(std::ceil(left + width)) + int(rng() % 2));
        const int th = std::max(1, int(std::ceil(bottom + height)) + int(rng() % 2));
        expectPlainBytes(src, left, bottom, width, height, tw, th,
                         "round " + std::to_string(round) + ": " + std::to_string(w) + "x" + std::to_string(h)
                             + " by " + std::to_string(fx) + ", " + std::to_string(fy));
    }
}

TEST(AxisResample, ExactHalvingInEveryPlace)
{
    // Halving both axes goes straight from two source rows; it must hold with the picture letterboxed
    // by whole pixels, with an odd source, and with only one axis halved.
    const struct
    {
        int w, h;
        double left, bottom, fx, fy;
    } cases[] = {
        { 1600, 20, 0, 0, 0.5, 0.5 },
        { 66, 34, 3, 0, 0.5, 0.5 },
        { 67, 35, 0, 2, 0.5, 0.5 },
        { 2, 2, 0, 0, 0.5, 0.5 },
        { 18, 2, 1, 1, 0.5, 0.5 },
        { 64, 40, 0, 0, 0.5, 1 },
        { 64, 40, 0, 0, 1, 0.5 },
        { 64, 40, 0, 0, 0.5, 0.25 },
        { 62, 22, 0.5, 0, 0.5, 0.5 },
        { 34, 6, 0, 0, 0.5, 0.5 },
        { 1, 2, 0, 0, 1, 0.5 },
        { 2, 1, 0, 0, 0.5, 1 },
        // Rows that end in a partial group of sixteen output pixels, more than half of one among them.
        { 30, 4, 0, 0, 0.5, 0.5 },
        { 50, 6, 0, 0, 0.5, 0.5 },
        { 94, 8, 0, 0, 0.5, 0.5 },
        { 64, 2, 0, 0, 0.5, 0.5 },
    };
    for (const auto &c : cases) {
        const Bitmap src = randomBitmap(c.w, c.h, uint32_t(c.w * 131 + c.h));
        const double width = c.w * c.fx, height = c.h * c.fy;
        expectPlainBytes(src, c.left, c.bottom, width, height, int(std::ceil(c.left + width)),
                         int(std::ceil(c.bottom + height)),
                         std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.left));
    }
}
