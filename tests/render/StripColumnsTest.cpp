#include "Pictures.h"

#include "platform/Kernels.h"
#include "platform/Resample.h"
#include "render/StripColumns.h"
#include "render/StripKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

// A row's span R over w pixels, the columns j0 .. j0 + count - 1 of it.
struct SpanCase
{
    int w, span, j0, count;
};

// Awkward widths and spans: equal (no spread), one apart, sharing large factors, primes, powers of two
// and the bounds of the integer form; then a seeded scan.
std::vector<SpanCase> spanCases()
{
    std::vector<SpanCase> cases = {
        { 1600, 1600, 0, 1601 },
        { 1601, 1600, 0, 1601 },
        { 1600, 1760, 0, 1761 },
        { 1, 7, 0, 8 },
        { 2, 1, 0, 2 },
        { 2, 2, 0, 3 },
        { 257, 256, 0, 257 },
        { 256, 255, 0, 256 },
        { 1009, 2003, 0, 2004 },
        { 4097, 4096, 0, 4097 },
        { 3001, 3000, 0, 3001 },
        { 601, 7200, 0, 7201 },
        { 1 << 20, 16384, 0, 600 },
        { 1 << 20, 16383, 15000, 1384 },
        { 1048573, 16381, 8000, 400 },
        { 65536, 510, 0, 511 },
        { 511, 16384, 16000, 385 },
        { 1600, 1500, 60, 1380 },
    };
    std::mt19937 rng(31);
    for (int i = 0; i < 24; ++i) {
        const int w = 1 + int(rng() % (i % 3 == 0 ? (1u << 20) : 5000u));
        const int span = 1 + int(rng() % maxFixedStripSpan);
        const int j0 = int(rng() % unsigned(span));
        cases.push_back({ w, span, j0, std::min(span + 1 - j0, 300) });
    }
    return cases;
}

// Column j's sample point as the strip's rules make it, for a row whose left end is 0.
struct Column
{
    int i0, i1;
    double t;
};

Column column(int w, int span, int j)
{
    const double sx = double(j) * (double(w - 1) / double(span));
    double whole;
    const double t = std::modf(sx, &whole);
    return { std::clamp(int(std::floor(sx)), 0, w - 1), std::clamp(int(std::ceil(sx)), 0, w - 1), t };
}

// The doubles' interpolation, as the plain kernel states it.
int doubleValue(int a, int b, double t)
{
    return int(t * (b - a) + a);
}

} // namespace

// Each column's threshold is the reduced denominator of j (w - 1) / R when that is at most 255.
TEST(StripColumns, ThresholdsAreTheSamplePointsDenominators)
{
    for (const SpanCase &c : spanCases()) {
        std::vector<int32_t> thresholds(size_t(c.count));
        stripColumnThresholds(c.w, c.span, c.j0, c.count, thresholds.data());
        for (int k = 0; k < c.count; ++k) {
            const long long j = c.j0 + k;
            const long long q = c.span / std::gcd(j * (c.w - 1), (long long)c.span);
            ASSERT_EQ(thresholds[size_t(k)], q <= 255 ? q : alwaysFixed)
                << "w " << c.w << " span " << c.span << " j " << j;
        }
    }
}

// For every column of the scan and every pair of bytes whose difference is below the column's threshold,
// the integer form gives the doubles' value; beyond the thresholds it does not always.
TEST(StripColumns, IntegerFormAgreesWithTheDoublesBelowEveryThreshold)
{
    std::mt19937 rng(32);
    long long checked = 0, disagreeBeyond = 0;
    for (const SpanCase &c : spanCases()) {
        ASSERT_TRUE(stripRowFitsFixedPoint(c.w, c.span));
        std::vector<int32_t> thresholds(size_t(c.count));
        stripColumnThresholds(c.w, c.span, c.j0, c.count, thresholds.data());
        // Every column of a short row; of a long one, those of denominator at most 255 and a sample.
        for (int k = 0; k < c.count; ++k) {
            if (c.count > 400 && thresholds[size_t(k)] == alwaysFixed && rng() % 8 != 0)
                continue;
            const int j = c.j0 + k;
            const Column col = column(c.w, c.span, j);
            const int32_t threshold = stripColumnThreshold(thresholds[size_t(k)], col.t, col.i0, col.i1);
            const int32_t weight = stripWeight(col.t);
            for (int a = 0; a < 256; ++a)
                for (int b = 0; b < 256; ++b) {
                    const bool same = stripFixedValue(a, b, weight) == doubleValue(a, b, col.t);
                    if (std::abs(b - a) >= threshold) {
                        disagreeBeyond += !same;
                        continue;
                    }
                    ++checked;
                    if (!same)
                        FAIL() << "w " << c.w << " span " << c.span << " j " << j << " a " << a << " b " << b;
                }
        }
    }
    EXPECT_GT(checked, 0);
    EXPECT_GT(disagreeBeyond, 0); // the thresholds are needed
}

namespace {

Bitmap plainStrip(const Bitmap &squashed, const ReflectionParameters &p)
{
    ScopedKernelsForTesting use(Kernels::Plain);
    return spreadAndFade(squashed, p);
}

struct StripCase
{
    int w, h;
    float spread, alpha, start, gradient;
};

// Wide rows (where the columns' denominators pass 255 and the span works in groups of sixteen), narrow
// ones, spreads of none, a little, past the integer form's span and below zero, every control's ends.
std::vector<StripCase> stripCases()
{
    std::vector<StripCase> cases = {
        { 1600, 7, 0, 200, 0, 7 },
        { 1601, 5, 10, 200, 0, 7 },
        { 1009, 9, 3, 255, 100, 0 },
        { 2003, 4, 0, 255, 0, 0 },
        { 257, 33, 25, 1, 50, 30 },
        { 256, 3, 100, 0, 0, 7 },
        { 4099, 3, 150, 200, 0, 7 },
        { 1, 6, 50, 255, 0, 7 },
        { 2, 2, 0, 255, 0, 7 },
        { 17, 40, 0, 255, 120, 0 },
        { 1600, 4, -8, 128, 20, 15 },
        { 999, 3, -30, 255, 0, 7 },
        { 3, 1, 40, 255, 0, 7 },
        { 1000, 2, 0.05f, 77, 0, 7 },
        { 5003, 2, 1, 255, 0, 7 },
        // Rows whose factor 147 / 255 no 16-bit multiplier reproduces (the doubles round some v k up to
        // an integer): the AVX2 span falls back to the doubles.
        { 1601, 6, 4, 147, 100, 7 },
    };
    std::mt19937 rng(33);
    for (int i = 0; i < 16; ++i)
        cases.push_back({ 1 + int(rng() % 2500), 1 + int(rng() % 12), float(rng() % 300) / 10 - 2,
                          float(rng() % 256), float(rng() % 120), float(rng() % 300) / 10 });
    return cases;
}

ReflectionParameters parametersOf(const StripCase &c)
{
    ReflectionParameters p;
    p.perspectiveWidth = c.spread;
    p.alpha = c.alpha;
    p.start = c.start;
    p.gradient = c.gradient;
    return p;
}

std::string nameOf(const StripCase &c)
{
    return std::to_string(c.w) + "x" + std::to_string(c.h) + " spread " + std::to_string(c.spread) + " alpha "
        + std::to_string(c.alpha);
}

// Smooth rows (small differences, where the integer form serves) with sharp edges (large ones, where
// the doubles take over) and noise.
Bitmap structuredBitmap(int w, int h, uint32_t seed)
{
    Bitmap noise = randomBitmap(w, h, seed);
    QImage image = noise.image().copy();
    for (int y = 0; y < h; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < w * 3 / 4; ++x) {
            const int a = 255 - (x / 97) % 2 * 200;
            row[x * 4 + 3] = uchar(a);
            for (int c = 0; c < 3; ++c)
                row[x * 4 + c] = uchar(std::min(a, (x * (c + 1) + y * 7) % 256));
        }
    }
    return Bitmap(image);
}

} // namespace

TEST(StripSpan, EveryKernelMakesThePlainStripOfWideAndNarrowRows)
{
    uint32_t seed = 40;
    for (const StripCase &c : stripCases()) {
        const Bitmap squashed = structuredBitmap(c.w, c.h, seed++);
        const ReflectionParameters p = parametersOf(c);
        const Bitmap plain = plainStrip(squashed, p);
        for (Kernels kernels : runnableKernels()) {
            ScopedKernelsForTesting use(kernels);
            const Bitmap made = spreadAndFade(squashed, p);
            ASSERT_EQ(made.isNull(), plain.isNull()) << nameOf(c);
            EXPECT_TRUE(made.isNull() || sameBytes(made, plain)) << nameOf(c) << " " << kernelsName(kernels);
        }
    }
}

// The strip a block at a time, with and without spans (empty ones, ones past the block's ends), gives the
// whole strip's bytes inside each span and leaves the rest as it was.
TEST(StripSpan, BlocksOfEveryKernelMatchTheWholeStrip)
{
    std::mt19937 rng(41);
    uint32_t seed = 60;
    for (const StripCase &c : stripCases()) {
        const Bitmap squashed = structuredBitmap(c.w, c.h, seed++);
        const std::optional<RowSource> rows
            = RowSource::make(squashed, Homography::identity(), RenderTarget { 0, 0, c.w, c.h });
        ASSERT_TRUE(rows.has_value());
        const ReflectionParameters p = parametersOf(c);
        const Bitmap whole = plainStrip(squashed, p);
        if (whole.isNull())
            continue;
        const int W2 = whole.width(), h2 = whole.height();
        for (Kernels kernels : runnableKernels()) {
            ScopedKernelsForTesting use(kernels);
            const StripBlocks blocks(*rows, p);
            for (int round = 0; round < 6; ++round) {
                const int first = int(rng() % unsigned(W2)), count = 1 + int(rng() % unsigned(W2 - first));
                const int firstRow = int(rng() % unsigned(h2)),
                          rowCount = 1 + int(rng() % unsigned(h2 - firstRow));
                std::vector<std::pair<int, int>> spans;
                for (int y = 0; y < rowCount; ++y) {
                    const int lo = int(rng() % unsigned(W2 + 20)) - 10,
                              hi = int(rng() % unsigned(W2 + 20)) - 10;
                    spans.push_back(rng() % 4 == 0 ? std::pair { hi, lo }
                                                   : std::pair { std::min(lo, hi), std::max(lo, hi) });
                }
                const bool withSpans = round % 2 == 1;
                const qsizetype stride = qsizetype(count) * 4 + 12;
                std::vector<uchar> out(size_t(stride) * size_t(rowCount), 0xA5);
                if (round < 4)
                    blocks.block(first, count, firstRow, rowCount, out.data(), stride,
                                 withSpans ? spans.data() : nullptr);
                else
                    spreadAndFadeBlock(*rows, p, first, count, firstRow, rowCount, out.data(), stride,
                                       withSpans ? spans.data() : nullptr);
                for (int y = 0; y < rowCount; ++y) {
                    const int lo = withSpans ? std::max(spans[size_t(y)].first, first) : first;
                    const int hi
                        = withSpans ? std::min(spans[size_t(y)].second, first + count) : first + count;
                    for (int x = first; x < first + count; ++x) {
                        const uchar *got = out.data() + y * stride + (x - first) * 4;
                        const bool inside = x >= lo && x < hi;
                        const uchar untouched[4] = { 0xA5, 0xA5, 0xA5, 0xA5 };
                        const uchar *want = inside ? pixel(whole, x, firstRow + y) : untouched;
                        ASSERT_EQ(std::memcmp(got, want, 4), 0)
                            << nameOf(c) << " " << kernelsName(kernels) << " round " << round << " x " << x
                            << " row " << firstRow + y;
                    }
                }
            }
        }
    }
}
