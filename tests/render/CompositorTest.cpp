/*
 * Checks the composite of a picture above its fading, mirrored strip: its size, the opacity of its
 * rows, the background, and the settings it is made from. Most tests change a few settings in a
 * FixedEnvironment, call compose() and look at single pixels, four bytes each with alpha last.
 * Others call the row factor, the image filters or addReflectionToCGImage directly. The last test
 * runs a long sequence of changes on one picture, to show that earlier composites do not influence
 * later ones.
 */
#include "Pictures.h"

#include "render/Compositor.h"
#include "render/StripKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

// Settings with no tilt, so the untilted composite is what comes back.
FixedEnvironment flat()
{
    // 50 is the middle of the slider, where the picture is not tilted. Without it, the positions
    // and sizes that the tests compute would not apply.
    FixedEnvironment env = FixedEnvironment::defaults();
    env.setTiltSlider(50);
    return env;
}

Bitmap compose(const Bitmap &picture, const FixedEnvironment &env)
{
    return reflectedImage(picture, env);
}

} // namespace

TEST(Compositor, DefaultSettingsStackPictureOverFadingStrip)
{
    const Bitmap picture = solidBitmap(4, 5, 100, 60, 20, 255);
    const Bitmap out = compose(picture, flat());
    // Has to stop the test, since the rows of a null bitmap can't be read.
    ASSERT_FALSE(out.isNull());
    EXPECT_EQ(out.width(), 4);
    EXPECT_EQ(out.height(), 10);
    // The picture on top, untouched.
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(std::memcmp(out.row(y), picture.row(0), 16), 0) << "row " << y;
    // Strip row y has opacity ratio^0.7 * 200 / 255 with ratio 1 - y / 4; the last row is transparent.
    for (int y = 0; y < 5; ++y) {
        // For y = 2 the ratio is 0.5 and 0.5^0.7 * 200 is about 123, so k is 0.483. The colours
        // are multiplied by it as well as the alpha: 100 becomes 48 and 255 becomes 123, both cut,
        // not rounded.
        const float ratio = float(4 - y) / 4.0f;
        const double k = double(std::pow(ratio, 0.7f) * 200.0f) / 255;
        const uchar *p = pixel(out, 1, 5 + y);
        EXPECT_EQ(p[0], uchar(int(100 * k))) << "row " << y;
        EXPECT_EQ(p[1], uchar(int(60 * k)));
        EXPECT_EQ(p[3], uchar(int(255 * k)));
    }
    EXPECT_EQ(pixel(out, 0, 9)[3], 0);
}

// Calls the row factor without making a bitmap. Gradient 0 or a start of 100 and above switches
// the fading off. A strip of one row is a case of its own, because its first row is also its last
// and the ratio would divide by h2 - 1 = 0.
TEST(Compositor, StripRowFactorCases)
{
    struct Case
    {
        const char *name;
        float alpha, start, gradient;
        int y, h2;
        double expected;
    };
    const Case cases[] = {
        { "gradient 0: every row at alpha", 200, 0, 0, 7, 8, 200.0 / 255 },
        { "gradient 0 on the last row too", 200, 0, 0, 7, 8, 200.0 / 255 },
        { "alpha 0", 0, 0, 7, 0, 8, 0 },
        { "start 100: full strength", 255, 100, 7, 7, 8, 1 },
        { "start 150: full strength", 255, 150, 7, 5, 8, 1 },
        { "one-row strip", 180, 0, 7, 0, 1, 180.0 / 255 },
        { "first row at alpha", 200, 0, 7, 0, 100, 200.0 / 255 },
        { "last row transparent", 200, 0, 7, 99, 100, 0 },
    };
    for (const Case &c : cases) {
        ReflectionParameters p;
        p.alpha = c.alpha;
        p.start = c.start;
        p.gradient = c.gradient;
        // The factor is computed from floats, so it is compared with a small tolerance.
        EXPECT_NEAR(stripRowFactor(c.y, c.h2, p), c.expected, 1e-6) << c.name;
    }
}

// Spread, height and gap are percentages of the picture. A spread of 10 on a width of 200 adds 20
// on each side, hence 240; a gap of 50 on a height of 100 adds 50 rows. A negative spread narrows
// the strip but not the canvas.
TEST(Compositor, Geometry)
{
    struct Case
    {
        const char *name;
        int w, h;
        float spread, height, gap;
        int canvasW, canvasH, stripW, stripH;
    };
    const Case cases[] = {
        { "defaults", 200, 100, 0, 100, 0, 200, 200, 200, 100 },
        { "spread 10", 200, 100, 10, 100, 0, 240, 200, 240, 100 },
        { "gap 50", 200, 100, 0, 100, 50, 200, 250, 200, 100 },
        { "height 30", 200, 100, 0, 30, 0, 200, 130, 200, 30 },
        { "negative spread keeps the picture's width", 200, 100, -10, 100, 0, 200, 200, 160, 100 },
    };
    for (const Case &c : cases) {
        // A new environment for each case, so no setting carries over from the one before.
        FixedEnvironment env = flat();
        env.setFloat("perspectiveWidth", c.spread);
        env.setFloat("perspectiveHeight", c.height);
        env.setFloat("offset", c.gap);
        const Bitmap out = compose(solidBitmap(c.w, c.h, 0, 0, 200, 255), env);
        ASSERT_FALSE(out.isNull()) << c.name;
        EXPECT_EQ(out.width(), c.canvasW) << c.name;
        EXPECT_EQ(out.height(), c.canvasH) << c.name;
    }
}

TEST(Compositor, SpreadPlacesPictureOverNarrowestStripRow)
{
    FixedEnvironment env = flat();
    env.setFloat("perspectiveWidth", 10);
    // Full alpha and no fading make the strip's pixels opaque, so an alpha of 0 or 255 shows
    // exactly where its edge lies.
    env.setFloat("alpha", 255);
    env.setFloat("gradient", 0);
    const Bitmap out = compose(solidBitmap(200, 100, 0, 0, 255, 255), env);
    ASSERT_EQ(out.width(), 240);
    // The picture stands at x = 20 .. 219.
    EXPECT_EQ(pixel(out, 19, 50)[3], 0);
    EXPECT_EQ(pixel(out, 20, 50)[3], 255);
    EXPECT_EQ(pixel(out, 219, 50)[3], 255);
    EXPECT_EQ(pixel(out, 220, 50)[3], 0);
    // The strip's top row spans columns 20 to 220.
    EXPECT_EQ(pixel(out, 19, 100)[3], 0);
    EXPECT_EQ(pixel(out, 20, 100)[3], 255);
    EXPECT_EQ(pixel(out, 220, 100)[3], 255);
    EXPECT_EQ(pixel(out, 221, 100)[3], 0);
    // The last row spans nearly the whole width.
    EXPECT_EQ(pixel(out, 0, 199)[3], 255);
    EXPECT_EQ(pixel(out, 239, 199)[3], 255);
}

TEST(Compositor, GapLeavesEmptyRows)
{
    FixedEnvironment env = flat();
    env.setFloat("offset", 50);
    env.setFloat("start", 100);
    const Bitmap out = compose(solidBitmap(10, 100, 255, 0, 0, 255), env);
    // 100 rows of picture, 50 of gap and 100 of strip.
    ASSERT_EQ(out.height(), 250);
    EXPECT_EQ(pixel(out, 5, 99)[3], 255); // the picture's last row
    EXPECT_EQ(pixel(out, 5, 100)[3], 0); // the gap
    EXPECT_EQ(pixel(out, 5, 149)[3], 0);
    EXPECT_EQ(pixel(out, 5, 150)[3], 200); // the strip's first row
}

// A strip that can't be seen still takes up its rows: the height stays 6 + 6, so moving alpha to 0
// does not make the composite jump.
TEST(Compositor, AlphaZeroKeepsTheStripsPlace)
{
    FixedEnvironment env = flat();
    env.setFloat("alpha", 0);
    const Bitmap out = compose(solidBitmap(8, 6, 9, 9, 9, 255), env);
    ASSERT_EQ(out.height(), 12);
    for (int y = 6; y < 12; ++y)
        EXPECT_EQ(pixel(out, 3, y)[3], 0);
}

TEST(Compositor, NoCompositeWithoutAWholeStripRow)
{
    FixedEnvironment env = flat();
    env.setFloat("perspectiveHeight", 0.5f); // 100 * 0.005 = 0.5 rows
    // Half a row is not rounded up to one, and then there is no composite at all, not even the
    // picture alone.
    EXPECT_TRUE(compose(solidBitmap(10, 100, 1, 2, 3, 255), env).isNull());
    env.setFloat("perspectiveHeight", 1); // exactly one row: opacity alpha / 255
    const Bitmap one = compose(solidBitmap(10, 100, 255, 255, 255, 255), env);
    ASSERT_EQ(one.height(), 101);
    EXPECT_EQ(pixel(one, 4, 100)[3], 200);
    // The height still allows one strip row here, so it is the null picture that gives a null
    // result.
    EXPECT_TRUE(compose(Bitmap(), env).isNull());
}

TEST(Compositor, BackgroundFillShowsEverywhereButThePicture)
{
    FixedEnvironment env = flat();
    env.setBool("applyBackgroundColor", true);
    env.setBackgroundColor({ 0, 0.5, 1, 1 });
    env.setFloat("perspectiveWidth", 10);
    // The picture is fully transparent, and so is its strip, which leaves the background visible
    // over the whole canvas.
    const Bitmap out = compose(solidBitmap(20, 10, 0, 0, 0, 0), env);
    ASSERT_FALSE(out.isNull());
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const uchar *p = pixel(out, x, y);
            // 0.5 * 255 = 127.5 is rounded up.
            ASSERT_EQ(p[1], 128);
            ASSERT_EQ(p[2], 255);
            ASSERT_EQ(p[3], 255);
        }
    // Off, the same picture leaves the canvas transparent.
    env.setBool("applyBackgroundColor", false);
    // pixel() points into the bitmap's bytes. The temporary composite lives until the end of this
    // statement, so the byte has to be read right here.
    EXPECT_EQ(pixel(compose(solidBitmap(20, 10, 0, 0, 0, 0), env), 0, 0)[3], 0);
    // A clear colour leaves it transparent too.
    env.setBool("applyBackgroundColor", true);
    env.setBackgroundColor(Color::clear());
    EXPECT_EQ(pixel(compose(solidBitmap(20, 10, 0, 0, 0, 0), env), 0, 0)[3], 0);
}

TEST(Compositor, AbsentAlphaMeansTwoHundred)
{
    FixedEnvironment env = flat();
    env.removeKey("alpha");
    // Without fading the first strip row shows the alpha as it is.
    env.setFloat("gradient", 0);
    const Bitmap out = compose(solidBitmap(4, 4, 255, 255, 255, 255), env);
    EXPECT_EQ(pixel(out, 1, 4)[3], 200);
}

TEST(RenderedImage, MirroredAndFractionalExtents)
{
    const Bitmap picture = randomBitmap(7, 5, 1);
    const FilterImage mirrored = FlipImageVertically(FilterImage::imageWithCGImage(picture));
    // Mirroring negates y, so rows 0..5 move to -5..0. Rendering has to start from the extent's
    // own origin, or it would find nothing there.
    EXPECT_EQ(mirrored.extent(), QRectF(0, -5, 7, 5));
    const Bitmap rendered = CreateRenderedImage(mirrored);
    ASSERT_EQ(rendered.width(), 7);
    ASSERT_EQ(rendered.height(), 5);
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(std::memcmp(rendered.row(y), picture.row(4 - y), 28), 0) << "row " << y;

    const Bitmap big = randomBitmap(20, 20, 2);
    const FilterImage scaled
        = FilterImage::imageWithCGImage(big).transformed(Homography::scale(10.7 / 20, 5.2 / 20));
    const Bitmap fractional = CreateRenderedImage(scaled);
    EXPECT_EQ(fractional.width(), 10);
    EXPECT_EQ(fractional.height(), 5);
    // 20 * 0.04 = 0.8 columns leaves no whole one, so the result is null.
    const FilterImage tiny = FilterImage::imageWithCGImage(big).transformed(Homography::scale(0.04, 1));
    EXPECT_TRUE(CreateRenderedImage(tiny).isNull());
}

TEST(Compositor, ParametersReadFromTheEnvironment)
{
    FixedEnvironment env;
    ReflectionParameters expected;
    // A new ReflectionParameters holds the table's defaults, as the last check shows, so the
    // fields have to be zeroed for an empty store.
    expected.perspectiveWidth = expected.perspectiveHeight = expected.offset = 0;
    expected.start = expected.gradient = 0;
    expected.alpha = 200; // absent alpha
    expected.imagePerspective = 0; // no slider
    EXPECT_EQ(reflectionParameters(env), expected) << "an empty store";

    env.setFloat("perspectiveWidth", 12.5f);
    env.setFloat("perspectiveHeight", 60);
    env.setFloat("offset", 3);
    env.setFloat("start", 4);
    env.setFloat("gradient", 5);
    // A stored 0 has to stay 0; the 200 stands in for a missing key alone.
    env.setFloat("alpha", 0);
    env.setFloat("imagePerspective", 80); // the stored tilt is not read: the slider is
    env.setTiltSlider(35.5);
    env.setBackgroundColor({ 1, 0, 0, 1 });
    // The colour is already stored, but no background is expected until its switch is on.
    expected = { 12.5f, 60, 3, 4, 5, 0, 35.5, std::nullopt };
    EXPECT_EQ(reflectionParameters(env), expected) << "every key, background off";
    env.setBool("applyBackgroundColor", false);
    EXPECT_EQ(reflectionParameters(env), expected) << "background stored off";
    env.setBool("applyBackgroundColor", true);
    expected.background = Color { 1, 0, 0, 1 };
    EXPECT_EQ(reflectionParameters(env), expected) << "background on";
    EXPECT_EQ(reflectionParameters(FixedEnvironment::defaults()), ReflectionParameters())
        << "the table's defaults";
}

TEST(Compositor, UntiltedSizesAtSizesWhoseReciprocalRoundsDown)
{
    // n * (1.0 / n) < 1 for these n: the composite must still be the picture's width by twice its height.
    for (int n : { 49, 98, 103, 107, 161, 187, 196, 197 }) {
        // Both ends of the slider are expected to give the same size as the middle.
        for (double p : { 0.0, 50.0, 100.0 }) {
            ReflectionParameters parameters;
            parameters.imagePerspective = p;
            // For n = 49 the product is just under 1, so a size computed through it and then cut
            // to whole pixels would come out as 48.
            const Bitmap out = addReflectionToCGImage(randomBitmap(n, n, uint32_t(n), true), parameters);
            EXPECT_EQ(out.width(), n) << n << " at tilt " << p;
            EXPECT_EQ(out.height(), 2 * n) << n << " at tilt " << p;
        }
    }
    ReflectionParameters parameters;
    parameters.imagePerspective = 25;
    const Bitmap tilted = addReflectionToCGImage(randomBitmap(49, 50, 3, true), parameters);
    // A tilt in between does change the size: narrower than the picture's 49 columns and taller
    // than twice its 50 rows.
    EXPECT_EQ(tilted.width(), 29);
    EXPECT_EQ(tilted.height(), 140);
}

TEST(Compositor, ASequenceOfCompositesOfOnePictureIsEachAsMadeAfresh)
{
    // As slider moves make them: one picture, the settings changed one at a time, sometimes back to the
    // layout of an earlier one, the last composite sometimes still held. Each must be the composite a
    // fresh copy of the picture gives, and a held one must never change.
    struct Step
    {
        // Steps add up: each changes the parameters left by the one before. The steps named
        // "again" keep the layout just set and change another value, which is where a reused
        // layout would show a stale strip.
        const char *name;
        void (*change)(ReflectionParameters &);
        bool hold;
    };
    const Step steps[] = {
        { "defaults", [](ReflectionParameters &) {}, false },
        { "alpha", [](ReflectionParameters &p) { p.alpha = 90; }, false },
        { "gradient", [](ReflectionParameters &p) { p.gradient = 23; }, true },
        { "start", [](ReflectionParameters &p) { p.start = 41; }, false },
        { "alpha 0", [](ReflectionParameters &p) { p.alpha = 0; }, false },
        { "alpha 255", [](ReflectionParameters &p) { p.alpha = 255; }, false },
        { "offset", [](ReflectionParameters &p) { p.offset = 13; }, false },
        { "offset again", [](ReflectionParameters &p) { p.gradient = 4; }, false },
        { "negative offset", [](ReflectionParameters &p) { p.offset = -30; }, false },
        { "height", [](ReflectionParameters &p) { p.perspectiveHeight = 37; }, false },
        { "spread", [](ReflectionParameters &p) { p.perspectiveWidth = 9; }, false },
        { "spread again", [](ReflectionParameters &p) { p.alpha = 140; }, false },
        { "tilt", [](ReflectionParameters &p) { p.imagePerspective = 31; }, false },
        { "tilt again", [](ReflectionParameters &p) { p.start = 5; }, false },
        { "background",
          [](ReflectionParameters &p) {
              p.background = Color { 0.2, 0.4, 0.6, 0.5 };
          },
          false },
        { "no background", [](ReflectionParameters &p) { p.background.reset(); }, false },
    };
    for (const QSize size : { QSize(1, 1), QSize(7, 3), QSize(61, 47) }) {
        const Bitmap picture = randomBitmap(size.width(), size.height(), uint32_t(size.width() + 5));
        ReflectionParameters p;
        p.imagePerspective = 50;
        // Made afresh first, each from a copy of its own.
        std::vector<Bitmap> fresh;
        // Every step gets a deep copy of the picture, so nothing remembered about one bitmap can
        // serve the next. The order matches the second pass, which lets the results be compared by
        // index.
        for (const Step &step : steps) {
            step.change(p);
            fresh.push_back(addReflectionToCGImage(Bitmap(picture.image().copy()), p));
        }
        // Back to the starting values, or the second pass would begin with the settings the first
        // one ended on.
        p = ReflectionParameters();
        p.imagePerspective = 50;
        std::vector<std::pair<Bitmap, QImage>> held; // each held composite with a copy of its bytes
        for (size_t i = 0; i < std::size(steps); ++i) {
            steps[i].change(p);
            const Bitmap made = addReflectionToCGImage(picture, p);
            // Some composites are rightly null: at 1 × 1 a height of 37 percent is 0.37 rows, and
            // it stays so for the steps that follow.
            ASSERT_EQ(made.isNull(), fresh[i].isNull()) << steps[i].name;
            EXPECT_EQ(made.image(), fresh[i].image())
                << size.width() << "x" << size.height() << " " << steps[i].name;
            // The copy has bytes of its own. Without it, both halves of the pair would share one
            // buffer and the final comparison could not fail.
            if (steps[i].hold)
                held.emplace_back(made, made.image().copy());
        }
        // Checked after all the steps, so that any later composite drawn into the held one's
        // memory would be noticed.
        for (const auto &[composite, bytes] : held)
            EXPECT_EQ(composite.image(), bytes);
    }
}
