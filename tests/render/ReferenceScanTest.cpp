/*
 * Builds repeatable pictures, runs each through the compositor and through the float reference,
 * and measures the largest byte difference. compare copies one set of settings to both sides and
 * returns an Outcome; the scan keeps the worst of these and judges it at the end. It runs once per
 * road from the same seed, so both roads meet identical settings. A second test leaves out gap,
 * tilt and fill and checks the strip stage by itself, with a tighter limit.
 */
#include "Pictures.h"
#include "ReferenceComposite.h"

#include "render/Compositor.h"
#include "render/CompositorTesting.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace lustrava;
using namespace lustrava::testing;

// The composite against the independent reference over a seeded scan of awkward sizes and every
// control's ends: sizes exactly, every channel of every pixel within the tolerance. The reference keeps
// floats where the code makes bytes (its weights are 14-bit for resampling, 8-bit for the tilt), so a
// channel may differ by a level where a value lies near a rounding boundary; over this scan the largest
// difference is 1.

namespace {

constexpr int tolerance = 2;

// Gradients under a checker of two-pixel cells, with some translucent rows: resampling, mirroring and
// column errors all show.
Bitmap structuredPicture(int w, int h, uint32_t seed)
{
    std::mt19937 rng(seed);
    const int phase = int(rng() % 4);
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool dark = ((x + phase) / 2 + y / 2) % 2 == 0;
            // Every fifth row, from row 3 on, is translucent with alpha 128 to 254. The colours
            // below are scaled by it because the format is premultiplied and no channel may exceed
            // alpha: at alpha 128 a light cell's red is 220 * 128 / 255 = 110.
            const int a = (y % 5 == 3) ? 128 + (x * 37) % 127 : 255;
            uchar *p = image.scanLine(y) + x * 4;
            p[0] = uchar((dark ? 40 : 220) * a / 255);
            // A side of one pixel takes a constant, since w - 1 or h - 1 would be a zero divisor.
            p[1] = uchar((w > 1 ? 255 * x / (w - 1) : 128) * a / 255);
            p[2] = uchar((h > 1 ? 255 * y / (h - 1) : 64) * a / 255);
            p[3] = uchar(a);
        }
    return Bitmap(image);
}

// What one comparison found. largest means something only while sizeMatches is true, because
// compare otherwise returns before looking at pixels.
struct Outcome
{
    bool sizeMatches = true;
    int largest = 0;
    std::string where;
};

// Makes the same composite twice and reports the worst byte. where starts as the full settings and
// gains the reason for a mismatch, or the pixel of the largest difference so far, so a failing
// case can be set up again from its message.
Outcome compare(const Bitmap &picture, const reference::Settings &s)
{
    ReflectionParameters p;
    p.perspectiveWidth = s.perspectiveWidth;
    p.perspectiveHeight = s.perspectiveHeight;
    p.offset = s.offset;
    p.start = s.start;
    p.gradient = s.gradient;
    p.alpha = s.alpha;
    p.imagePerspective = s.imagePerspective;
    if (s.fill)
        p.background = Color { s.fillColor[0], s.fillColor[1], s.fillColor[2], s.fillColor[3] };
    const Bitmap made = addReflectionToCGImage(picture, p);
    const std::optional<QImage> expected = reference::composite(picture.image(), s);
    std::ostringstream what;
    what << picture.width() << "x" << picture.height() << " spread " << s.perspectiveWidth << " height "
         << s.perspectiveHeight << " gap " << s.offset << " start " << s.start << " fade " << s.gradient
         << " opacity " << s.alpha << " tilt " << s.imagePerspective << (s.fill ? " filled" : "");
    Outcome o;
    o.where = what.str();
    // Each side of the test is true when that side made nothing, so unequal means only one of them
    // did. This and the size check must come before the loops, which index expected by the
    // dimensions of made.
    if (made.isNull() != !expected.has_value()) {
        o.sizeMatches = false;
        o.where += made.isNull() ? ": none made" : ": made one where none is due";
        return o;
    }
    if (made.isNull())
        return o;
    if (made.width() != expected->width() || made.height() != expected->height()) {
        o.sizeMatches = false;
        o.where += ": " + std::to_string(made.width()) + "x" + std::to_string(made.height()) + ", want "
            + std::to_string(expected->width()) + "x" + std::to_string(expected->height());
        return o;
    }
    for (int y = 0; y < made.height(); ++y)
        for (int x = 0; x < made.width() * 4; ++x) {
            const int d = std::abs(int(made.row(y)[x]) - int(expected->constScanLine(y)[x]));
            // Strictly greater, so where keeps the first pixel that reached the maximum. x counts
            // bytes, four to a pixel: byte 9 is channel 1 of pixel 2.
            if (d > o.largest) {
                o.largest = d;
                o.where = what.str() + " at (" + std::to_string(x / 4) + ", " + std::to_string(y) + ")";
            }
        }
    return o;
}

const std::vector<std::pair<int, int>> sizes = {
    { 1, 1 },    { 1, 3 },    { 3, 1 },   { 2, 2 },   { 3, 2 },    { 7, 13 },
    { 31, 17 },  { 53, 59 },  { 49, 49 }, { 98, 98 }, { 103, 61 }, { 107, 31 },
    { 161, 40 }, { 13, 161 }, { 49, 50 }, { 97, 5 },  { 4, 89 },
};

// Each control's ends and a few values between.
const std::vector<float> spreads = { 0, 100, 10, 37.5f };
const std::vector<float> heights = { 0, 200, 100, 60, 33.3f, 1 };
const std::vector<float> gaps = { 0, 100, 50, 12.5f };
const std::vector<float> starts = { 0, 100, 30 };
const std::vector<float> fades = { 0, 50, 7, 23.5f };
const std::vector<float> opacities = { 0, 255, 200, 77 };
const std::vector<double> tilts = { 0, 25, 50, 75, 100, 12.5, 33.3, 61.7 };

} // namespace

// Both roads to a tilted composite: through the canvas, and without it as for large pictures.
class ReferenceScanRoads : public ::testing::TestWithParam<bool>
{
};

TEST_P(ReferenceScanRoads, CompositeMatchesTheReference)
{
    // The optional keeps the scoped object alive to the end of the test; declared inside the if,
    // it would be destroyed before the first composite was made.
    std::optional<ScopedTiltWithoutCanvasForTesting> road;
    if (GetParam())
        road.emplace(0);
    // The fixed seed makes the scan repeatable. Adding, removing or reordering a draw changes the
    // settings of the cases after it.
    std::mt19937 rng(2026);
    auto pick = [&](const auto &values) {
        return values[rng() % values.size()];
    };
    int worst = 0, compared = 0;
    std::string worstWhere;
    // Every value of every control at least once on every size; the other controls drawn at random.
    for (const auto &[w, h] : sizes) {
        const Bitmap picture = structuredPicture(w, h, uint32_t(w * 7919 + h));
        for (int control = 0; control < 7; ++control) {
            // The order of these counts must match the control numbers tested below; a swapped
            // pair could index past the end of the shorter list. The 33 values on 17 sizes make
            // 561 composites per road.
            const size_t count
                = std::vector<size_t> { spreads.size(), heights.size(),   gaps.size(), starts.size(),
                                        fades.size(),   opacities.size(), tilts.size() }[control];
            for (size_t v = 0; v < count; ++v) {
                reference::Settings s;
                // The control under test steps through its list while the others are drawn. With
                // control 1 and v 3, the height is 60 and the other six are random.
                s.perspectiveWidth = control == 0 ? spreads[v] : pick(spreads);
                s.perspectiveHeight = control == 1 ? heights[v] : pick(heights);
                s.offset = control == 2 ? gaps[v] : pick(gaps);
                s.start = control == 3 ? starts[v] : pick(starts);
                s.gradient = control == 4 ? fades[v] : pick(fades);
                s.alpha = control == 5 ? opacities[v] : pick(opacities);
                s.imagePerspective = control == 6 ? tilts[v] : pick(tilts);
                s.fill = rng() % 3 == 0;
                // Drawn even when fill is off, so each case uses eleven draws in all. A braced
                // list is evaluated left to right, which keeps the order of the draws fixed.
                const float colour[4] = { float(rng() % 256) / 255, float(rng() % 256) / 255,
                                          float(rng() % 256) / 255, rng() % 2 ? 1.0f : 0.5f };
                std::copy(colour, colour + 4, s.fillColor);
                const Outcome o = compare(picture, s);
                // A wrong size stops the scan at once, while byte differences are gathered and
                // judged after the last case.
                ASSERT_TRUE(o.sizeMatches) << o.where;
                ++compared;
                if (o.largest > worst) {
                    worst = o.largest;
                    worstWhere = o.where;
                }
            }
        }
    }
    EXPECT_LE(worst, tolerance) << "largest difference " << worst << " in " << worstWhere << " of "
                                << compared << " composites";
    std::printf("reference scan: %d composites, largest difference %d (%s)\n", compared, worst,
                worstWhere.c_str());
}

INSTANTIATE_TEST_SUITE_P(Roads, ReferenceScanRoads, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "WithoutCanvas" : "ThroughCanvas";
                         });

namespace {

// Red rises and green falls along a row, and blue steps by 7 per row, so a wrong column and a
// wrong row show in different channels. In a row of 7, x = 3 gives red 255 * 3 / 6 = 127 and green
// 128.
Bitmap horizontalGradient(int w, int h)
{
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uchar *p = image.scanLine(y) + x * 4;
            p[0] = uchar(255 * x / std::max(1, w - 1));
            p[1] = uchar(255 - p[0]);
            p[2] = uchar(7 * y % 256);
            p[3] = 255;
        }
    return Bitmap(image);
}

// Hard edges for the blending. The blue stripe in every third column lengthens the pattern: with
// cell 1, red and green repeat every 2 columns but all channels together only every 6.
Bitmap checker(int w, int h, int cell)
{
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uchar *p = image.scanLine(y) + x * 4;
            const bool on = (x / cell + y / cell) % 2 == 0;
            p[0] = on ? 250 : 10;
            p[1] = uchar(on ? 30 : 200);
            p[2] = uchar(x % 3 == 0 ? 90 : 0);
            p[3] = 255;
        }
    return Bitmap(image);
}

} // namespace

// The strip alone on pictures with structure, where a wrong column, row or blend weight shows: at height
// 100 the squash is a copy, so the strip's own arithmetic must give the reference's bytes exactly.
TEST(ReferenceScan, StripOnStructuredPictures)
{
    struct Picture
    {
        const char *name;
        Bitmap bitmap;
    };
    const Picture pictures[] = {
        { "gradient 64x20", horizontalGradient(64, 20) },     { "gradient 7x5", horizontalGradient(7, 5) },
        { "checker 1 of 33x17", checker(33, 17, 1) },         { "checker 3 of 50x24", checker(50, 24, 3) },
        { "structured 49x49", structuredPicture(49, 49, 9) }, { "one column 1x9", horizontalGradient(1, 9) },
    };
    for (const Picture &picture : pictures) {
        for (float spread : { 0.0f, 10.0f, 37.5f, 100.0f }) {
            for (float height : { 100.0f, 60.0f, 170.0f }) {
                reference::Settings s;
                s.perspectiveWidth = spread;
                s.perspectiveHeight = height;
                // Start, fade and opacity follow the loop values instead of having loops of their
                // own: spread 10 brings start 25, height 60 brings fade 0, and spread 100 brings
                // opacity 255.
                s.start = spread == 10 ? 25 : 0;
                s.gradient = height == 60 ? 0 : 13;
                s.alpha = spread == 100 ? 255 : 180;
                ReflectionParameters p;
                p.perspectiveWidth = s.perspectiveWidth;
                p.perspectiveHeight = s.perspectiveHeight;
                p.start = s.start;
                p.gradient = s.gradient;
                p.alpha = s.alpha;
                // MakeReflectionStrip is given the picture already flipped, whereas
                // reference::strip takes it as it stands.
                const FilterImage mirrored
                    = FlipImageVertically(FilterImage::imageWithCGImage(picture.bitmap));
                const Bitmap made = CreateRenderedImage(MakeReflectionStrip(mirrored, p));
                const std::optional<QImage> expected = reference::strip(picture.bitmap.image(), s);
                ASSERT_TRUE(expected.has_value()) << picture.name;
                ASSERT_EQ(made.width(), expected->width()) << picture.name << " spread " << spread;
                ASSERT_EQ(made.height(), expected->height()) << picture.name << " height " << height;
                const int allowed = height == 100 ? 0 : 1;
                for (int y = 0; y < made.height(); ++y)
                    for (int x = 0; x < made.width() * 4; ++x)
                        ASSERT_LE(std::abs(int(made.row(y)[x]) - int(expected->constScanLine(y)[x])), allowed)
                            << picture.name << " spread " << spread << " height " << height << " at ("
                            << x / 4 << ", " << y << ") channel " << x % 4;
            }
        }
    }
}
