/*
 * Makes the same strip, resampled, warped or composited picture under the plain kernels and under
 * each other runnable implementation, and requires identical bytes. The tests build a picture and
 * parameters first, then hand a callable to expectSameForEveryKernel, which switches the
 * implementation with a scoped override around each run; the test that writes into an image of its
 * own spells that loop out by hand. Two further tests check which implementation is active by
 * default, under an override and by environment variable. The last holds the implementation fixed
 * and varies the global thread pool's limit, which the whole process shares, so it is put back at
 * the end.
 */
#include "Pictures.h"

#include "platform/FilterImage.h"
#include "platform/Kernels.h"
#include "render/Compositor.h"
#include "render/CompositorTesting.h"
#include "render/Perspective.h"
#include "render/StripKernel.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <random>
#include <string>

using namespace lustrava;
using namespace lustrava::testing;

// Every implementation of the kernels the processor can run (threads, tables, vectors, shortcuts) must
// give the plain reference's bytes exactly.

namespace {

// Runs make with each runnable implementation and compares each result with the plain one's.
template<typename Make>
void expectSameForEveryKernel(const Make &make, const std::string &what)
{
    // Declared outside the inner block so that the result outlives the plain override, which ends
    // before the loop sets overrides of its own.
    Bitmap plain;
    {
        ScopedKernelsForTesting use(Kernels::Plain);
        plain = make();
    }
    for (Kernels kernels : runnableKernels()) {
        if (kernels == Kernels::Plain)
            continue;
        ScopedKernelsForTesting use(kernels);
        // The callable runs once per implementation, so it must see the same input each time.
        // Callers therefore draw random numbers before building the lambda; a draw inside it would
        // move the generator on and compare different pictures.
        const Bitmap fast = make();
        // No image is an acceptable result as long as plain gives none either. A failure here
        // returns from this helper only, so the calling test still goes on to its next round.
        ASSERT_EQ(fast.isNull(), plain.isNull()) << what << " " << kernelsName(kernels);
        if (!fast.isNull()) {
            EXPECT_TRUE(sameBytes(fast, plain)) << what << " " << kernelsName(kernels);
        }
    }
}

} // namespace

TEST(KernelEquivalence, SelectionAndProbe)
{
    const std::vector<Kernels> runnable = runnableKernels();
    // Fatal, because front() on an empty vector is undefined.
    ASSERT_FALSE(runnable.empty());
    EXPECT_EQ(runnable.front(), Kernels::Plain);
    EXPECT_TRUE(canRun(activeKernels()));
    {
        ScopedKernelsForTesting use(Kernels::Plain);
        EXPECT_EQ(activeKernels(), Kernels::Plain);
    }
#if LUSTRAVA_X86_KERNELS
    // SSE2 is part of the x86-64 baseline.
    EXPECT_TRUE(canRun(Kernels::Sse2));
#endif
}

TEST(KernelEquivalence, Strip)
{
    // The fixed seed repeats the same draws on each run, so the round number in a failure message
    // is enough to find the case again.
    std::mt19937 rng(11);
    for (int round = 0; round < 40; ++round) {
        const int w = 1 + int(rng() % 90), h = 1 + int(rng() % 70);
        const Bitmap squashed = randomBitmap(w, h, rng());
        ReflectionParameters p;
        // The draw runs from -8 to 31, so some rounds have a negative spread. Scaling by 100 / w
        // turns a draw of 10 into 20 at width 50 but into 100 at width 10.
        p.perspectiveWidth = float(int(rng() % 40) - 8) * 100 / float(w);
        p.alpha = float(rng() % 256);
        p.start = float(rng() % 120);
        p.gradient = float(rng() % 300) / 10;
        expectSameForEveryKernel([&] { return spreadAndFade(squashed, p); },
                                 "strip round " + std::to_string(round));
    }
}

// Rows wider than the chunks of columns a strip row is made in, written over a filled image so that a
// column no chunk writes shows.
TEST(KernelEquivalence, StripRowsWiderThanAChunk)
{
    const std::pair<int, float> cases[] = { { 70001, 10 }, { 65536, 0 }, { 40000, 70 }, { 131075, -20 } };
    for (const auto &[w, spread] : cases) {
        const Bitmap squashed = randomBitmap(w, 3, uint32_t(w));
        ReflectionParameters p;
        p.perspectiveWidth = spread;
        p.gradient = 12;
        // The plain result is made without a target image. Only the other implementations write
        // into a prefilled one, which is why the shared helper does not fit here.
        Bitmap plain;
        {
            ScopedKernelsForTesting use(Kernels::Plain);
            plain = spreadAndFade(squashed, p);
        }
        ASSERT_FALSE(plain.isNull());
        for (Kernels kernels : runnableKernels()) {
            if (kernels == Kernels::Plain)
                continue;
            ScopedKernelsForTesting use(kernels);
            // Made anew for each implementation, so pixels written by one run cannot pass for the
            // next one's. Its size comes from the plain result, as the spread may make that wider
            // than the squashed picture.
            QImage into(plain.width(), plain.height(), QImage::Format_RGBA8888_Premultiplied);
            // An integer fill stores the raw pixel value. With red and blue both 0xA5 the channel
            // order makes no difference, and no colour exceeds the alpha, so the pixels are valid
            // premultiplied ones.
            into.fill(qRgba(0xA5, 0x5A, 0xA5, 0xA5));
            const Bitmap fast = spreadAndFade(squashed, p, &into);
            ASSERT_FALSE(fast.isNull());
            EXPECT_TRUE(sameBytes(fast, plain)) << w << " spread " << spread << " " << kernelsName(kernels);
        }
    }
}

TEST(KernelEquivalence, AxisAlignedResample)
{
    std::mt19937 rng(12);
    for (int round = 0; round < 40; ++round) {
        const Bitmap src = randomBitmap(1 + int(rng() % 60), 1 + int(rng() % 60), rng());
        // Each third round keeps the width exactly, the others scale it by 0.1 to 3.09.
        const double sx = (round % 3 == 0) ? 1 : 0.1 + (rng() % 300) / 100.0;
        // Each fourth round flips the picture vertically; the size of the factor runs from 0.05 to
        // 3.04. Round 0 therefore has a flip at unchanged width, round 4 a flip with both axes
        // scaled.
        const double sy = (round % 4 == 0 ? -1 : 1) * (0.05 + (rng() % 300) / 100.0);
        const FilterImage image = FilterImage::imageWithCGImage(src).transformed(Homography::scale(sx, sy));
        expectSameForEveryKernel([&] { return CreateRenderedImage(image); },
                                 "resample round " + std::to_string(round));
    }
}

TEST(KernelEquivalence, HalvingAndOtherExactScales)
{
    // Halving takes a shortcut of its own (rounded averages); so does a plain shift.
    const double scales[][2]
        = { { 0.5, 0.5 }, { 0.5, 1 }, { 1, 0.5 }, { 0.5, -0.5 }, { 0.25, 0.25 }, { 2, 0.5 } };
    int round = 0;
    for (const auto &scale : scales) {
        // Halving takes 64 x 40 to a whole 32 x 20 and 33 x 17 to 16.5 x 8.5, which leaves part
        // pixels at the edge; a quarter of 2 x 2 is less than one pixel.
        for (const auto &size : { std::pair { 64, 40 }, std::pair { 33, 17 }, std::pair { 2, 2 } }) {
            const Bitmap src = randomBitmap(size.first, size.second, uint32_t(100 + round));
            const FilterImage image
                = FilterImage::imageWithCGImage(src).transformed(Homography::scale(scale[0], scale[1]));
            // The counter moves on here, after it has seeded this round's picture, so round n
            // always means seed 100 + n.
            expectSameForEveryKernel([&] { return CreateRenderedImage(image); },
                                     "exact scale round " + std::to_string(round++));
        }
    }
}

TEST(KernelEquivalence, PerspectiveWarp)
{
    std::mt19937 rng(13);
    for (int round = 0; round < 30; ++round) {
        const Bitmap src = randomBitmap(2 + int(rng() % 80), 2 + int(rng() % 80), rng());
        const double tilt = double(rng() % 1000) / 10;
        expectSameForEveryKernel([&] { return perspectiveImage(src, tilt); },
                                 "warp round " + std::to_string(round));
    }
}

TEST(KernelEquivalence, PerspectiveWarpAcrossBlocks)
{
    // Pictures spanning several of the warp's blocks each way, narrow and tall ones (whose rows slant
    // steeply across a few columns), single rows and columns, at the strongest tilts either way and
    // near none.
    const int sizes[][2] = { { 1, 1 },     { 1, 300 },   { 300, 1 },  { 2, 3 },   { 131, 389 },
                             { 389, 131 }, { 257, 256 }, { 13, 700 }, { 600, 37 } };
    // 0 and 100 are the ends of the range, 0.1 and 99.9 lie just inside them.
    const double tilts[] = { 0, 0.1, 12.5, 25, 35, 61.7, 75, 99.9, 100 };
    uint32_t seed = 200;
    for (const auto &size : sizes) {
        const Bitmap src = randomBitmap(size[0], size[1], seed++);
        for (double tilt : tilts)
            expectSameForEveryKernel([&] { return perspectiveImage(src, tilt); },
                                     std::to_string(size[0]) + "x" + std::to_string(size[1]) + " at tilt "
                                         + std::to_string(tilt));
    }
}

TEST(KernelEquivalence, TiltedCompositeAcrossBlocks)
{
    // Both roads to a tilted composite with pictures larger than a block, over the spreads and tilts.
    struct Case
    {
        int w, h;
        float spread, height;
        double tilt;
    };
    const Case cases[] = { { 211, 149, 10, 60, 35 },
                           { 211, 149, 0, 100, 25 },
                           { 149, 211, 30, 150, 75 },
                           { 300, 7, 10, 60, 35 },
                           { 1, 170, 10, 60, 35 },
                           { 170, 1, 20, 200, 61.7 },
                           { 257, 130, 29, 10, 100 },
                           { 257, 130, 5, 120, 0 },
                           { 211, 149, 100, 200, 61.7 },
                           // Strip rows wider than the chunks of columns a row is made in.
                           { 70001, 2, 10, 100, 50 },
                           { 65531, 3, 30, 150, 35 } };
    uint32_t seed = 300;
    for (const Case &c : cases) {
        // The last argument follows the seed's parity, so both settings are met: true for seed
        // 300, false for 301.
        const Bitmap src = randomBitmap(c.w, c.h, seed, seed % 2 == 0);
        ++seed;
        ReflectionParameters p;
        p.perspectiveWidth = c.spread;
        p.perspectiveHeight = c.height;
        p.imagePerspective = c.tilt;
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " spread "
            + std::to_string(c.spread) + " height " + std::to_string(c.height) + " tilt "
            + std::to_string(c.tilt);
        expectSameForEveryKernel([&] { return addReflectionToCGImage(src, p); }, what);
        // Declared after the first comparison, which must run at the default setting, and gone at
        // the end of the iteration, before the next case. The helper makes a new plain reference
        // under it, so each road is compared with plain at the same setting, not with the other
        // road.
        ScopedTiltWithoutCanvasForTesting withoutCanvas(0);
        expectSameForEveryKernel([&] { return addReflectionToCGImage(src, p); }, what + " without canvas");
    }
}

TEST(KernelEquivalence, WholeComposite)
{
    std::mt19937 rng(14);
    for (int round = 0; round < 20; ++round) {
        const Bitmap src = randomBitmap(1 + int(rng() % 120), 1 + int(rng() % 90), rng(), round % 2 == 0);
        ReflectionParameters p;
        p.alpha = float(rng() % 256);
        p.imagePerspective = double(rng() % 100);
        p.perspectiveWidth = float(rng() % 30);
        // Starts at 10 because a strip height of 0 gives no composite to compare.
        p.perspectiveHeight = float(10 + rng() % 150);
        p.offset = float(rng() % 60);
        p.start = float(rng() % 100);
        p.gradient = float(rng() % 30);
        expectSameForEveryKernel([&] { return addReflectionToCGImage(src, p); },
                                 "composite round " + std::to_string(round));
        ScopedTiltWithoutCanvasForTesting withoutCanvas(0);
        expectSameForEveryKernel([&] { return addReflectionToCGImage(src, p); },
                                 "composite without canvas, round " + std::to_string(round));
    }
}

TEST(KernelEquivalence, EnvironmentChoosesTheKernels)
{
    // ctest also runs this binary with LUSTRAVA_KERNELS set to each implementation.
    const QByteArray chosen = qgetenv("LUSTRAVA_KERNELS");
    // When the variable names something that is not runnable here, no name matches and nothing is
    // expected of the choice.
    for (Kernels kernels : runnableKernels()) {
        if (chosen == kernelsName(kernels)) {
            EXPECT_EQ(activeKernels(), kernels);
        }
    }
    if (chosen.isEmpty()) {
        // Relies on the order of the list: plain comes first and the best implementation last.
        EXPECT_EQ(activeKernels(), runnableKernels().back()) << "the best this processor runs";
    }
}

TEST(KernelEquivalence, SameBytesForAnyNumberOfThreads)
{
    // 131 rows do not divide evenly by 2, 3 or 7.
    const Bitmap picture = randomBitmap(203, 131, 77, true);
    ReflectionParameters tilted;
    tilted.perspectiveWidth = 10;
    tilted.perspectiveHeight = 60;
    tilted.imagePerspective = 35;
    ReflectionParameters filled = tilted;
    filled.background = Color { 0.2, 0.4, 0.6, 1 };
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    // Outside the loop, so the single-thread reference and the runs compared with it share one
    // setting.
    ScopedTiltWithoutCanvasForTesting withoutCanvas(0);
    for (const ReflectionParameters &p : { tilted, filled, ReflectionParameters() }) {
        pool->setMaxThreadCount(1);
        // The reference is the active implementation on one thread, not the plain one, so a
        // difference can come only from how the work is divided.
        const Bitmap one = addReflectionToCGImage(picture, p);
        for (int n : { 2, 3, 7 }) {
            pool->setMaxThreadCount(n);
            // Not fatal on purpose of the line after the loop: an early return would leave the
            // pool's limit changed for later tests.
            EXPECT_TRUE(sameBytes(addReflectionToCGImage(picture, p), one)) << n << " threads";
        }
    }
    pool->setMaxThreadCount(threads);
}
