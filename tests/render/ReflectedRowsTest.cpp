#include "Pictures.h"

#include "platform/Kernels.h"
#include "platform/PictureIO.h"
#include "platform/PngEncoder.h"
#include "render/Compositor.h"
#include "render/CompositorTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace lustrava;
using namespace lustrava::testing;

// The composite's rows made on demand must be the whole composite's bytes however an encoder asks for
// them: a row at a time, in bands of any size, out of order, from several threads at once.

namespace {

// Rows of the composite as the consumer gets them, in an image with a spare guard column per row that
// render must leave alone.
struct Collected
{
    int width = 0, height = 0;
    // Bytes from one row to the next, guard column included: a width of 61 gives 62 * 4 = 248, of
    // which render may write 244.
    qsizetype stride = 0;
    std::vector<uchar> bytes;
};

constexpr uchar guard = 0xA5;

Collected collectorFor(const PictureRows &rows)
{
    Collected c;
    c.width = rows.width();
    c.height = rows.height();
    c.stride = qsizetype(c.width + 1) * 4;
    // The guard fills the picture part as well, so a row that was never rendered keeps 0xA5 and
    // shows up as a difference wherever the composite has another value.
    c.bytes.assign(size_t(c.stride) * size_t(c.height), guard);
    return c;
}

// Band sizes 1, then primes, cycling; the bands in a shuffled order.
std::vector<std::pair<int, int>> awkwardBands(int height, uint32_t seed)
{
    static const int sizes[] = { 1, 2, 3, 7, 13, 31, 61, 127, 5, 257, 11 };
    std::vector<std::pair<int, int>> bands;
    // The seed picks the starting size and the last band is clipped to the rows left, so the bands
    // cover each row exactly once. Seed 5 and height 100 give 31, 61 and then 8 rows instead of
    // 127, before the shuffle.
    for (int first = 0, k = int(seed % 11); first < height; ++k) {
        const int count = std::min(sizes[k % 11], height - first);
        bands.emplace_back(first, count);
        first += count;
    }
    std::shuffle(bands.begin(), bands.end(), std::mt19937(seed));
    return bands;
}

void renderBands(const PictureRows &rows, const std::vector<std::pair<int, int>> &bands, Collected &into,
                 int threads)
{
    // The counter hands each band to one thread. The bands cover separate rows of the buffer, so
    // the writes need no lock, and the joins must come before the return because the workers hold
    // references to this function's locals. With one thread no worker is started and the bands run
    // in list order.
    std::atomic<size_t> next { 0 };
    const auto work = [&] {
        for (size_t b = next++; b < bands.size(); b = next++)
            rows.render(bands[b].first, bands[b].second, into.bytes.data() + bands[b].first * into.stride,
                        into.stride);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread &t : pool)
        t.join();
}

// Where the collected rows differ from the composite, or an empty string.
std::string difference(const Collected &c, const Bitmap &whole)
{
    // The sizes must agree first, because the loops read whole by the dimensions of c.
    if (c.width != whole.width() || c.height != whole.height())
        return "size " + std::to_string(c.width) + "x" + std::to_string(c.height) + ", want "
            + std::to_string(whole.width()) + "x" + std::to_string(whole.height());
    for (int y = 0; y < c.height; ++y) {
        const uchar *row = c.bytes.data() + y * c.stride;
        for (int x = 0; x < c.width * 4; ++x)
            if (row[x] != whole.row(y)[x])
                return "pixel (" + std::to_string(x / 4) + ", " + std::to_string(y) + ") channel "
                    + std::to_string(x % 4);
        for (int x = c.width * 4; x < c.width * 4 + 4; ++x)
            if (row[x] != guard)
                return "wrote past the row end in row " + std::to_string(y);
    }
    return {};
}

// Initialised by position in the tests, so reordering the fields would silently change what they
// set.
struct Look
{
    float spread, height, gap, start, fade, opacity;
    double tilt;
    bool fill;
};

FixedEnvironment environmentOf(const Look &look)
{
    FixedEnvironment env = FixedEnvironment::defaults();
    env.setFloat("perspectiveWidth", look.spread);
    env.setFloat("perspectiveHeight", look.height);
    env.setFloat("offset", look.gap);
    env.setFloat("start", look.start);
    env.setFloat("gradient", look.fade);
    env.setFloat("alpha", look.opacity);
    env.setTiltSlider(look.tilt);
    env.setBool("applyBackgroundColor", look.fill);
    env.setBackgroundColor(Color { 0.1, 0.5, 0.9, 1 });
    return env;
}

} // namespace

TEST(ReflectedRows, AwkwardBandsGiveTheWholeCompositesBytes)
{
    // Odd and prime sizes, from a pixel to several blocks of the tilted warp in each direction.
    const std::vector<std::pair<int, int>> sizes
        = { { 1, 1 },    { 2, 3 },     { 7, 5 },    { 13, 29 }, { 61, 37 },
            { 131, 97 }, { 263, 139 }, { 331, 59 }, { 5, 211 } };
    const std::vector<double> tilts = { 0, 25, 35, 75, 100, 12.5, 61.7, 50 };
    const std::vector<float> spreads = { 0, 10, 37.5f, 100 };
    const std::vector<float> heights = { 100, 60, 1, 200, 33.3f };
    const std::vector<float> gaps = { 0, 12.5f, 100 };
    std::mt19937 rng(1212);
    auto pick = [&](const auto &values) {
        return values[rng() % values.size()];
    };
    int compared = 0;
    for (const auto &[w, h] : sizes) {
        const Bitmap picture = randomBitmap(w, h, uint32_t(w * 31 + h), rng() % 2 == 0);
        for (double tilt : tilts) {
            // Drawn left to right in the order of Look's fields. Start, fade and opacity take
            // whole numbers up to 100, 50 and 255, and about one look in seven has a fill.
            const Look look { pick(spreads),     pick(heights),      pick(gaps), float(rng() % 101),
                              float(rng() % 51), float(rng() % 256), tilt,       rng() % 7 == 0 };
            const FixedEnvironment env = environmentOf(look);
            std::ostringstream what;
            what << w << "x" << h << " spread " << look.spread << " height " << look.height << " gap "
                 << look.gap << " start " << look.start << " fade " << look.fade << " opacity "
                 << look.opacity << " tilt " << tilt << (look.fill ? " filled" : "");
            Bitmap reference;
            {
                // Scoped so that the plain kernels apply to this one composite and not to those
                // made below.
                ScopedKernelsForTesting plain(Kernels::Plain);
                reference = reflectedImage(picture, env);
            }
            // Both roads: rows made band by band without the canvas, and the whole composite's rows.
            for (const qint64 withoutCanvasFrom : { qint64(0), qint64(LLONG_MAX) }) {
                // The two ends of the threshold fix the road whatever the size of the picture.
                // rows is declared after chosen and so is destroyed before it, which keeps the
                // choice in force for each render below.
                ScopedTiltWithoutCanvasForTesting chosen(withoutCanvasFrom);
                const Bitmap whole = reflectedImage(picture, env);
                ASSERT_EQ(whole.isNull(), reference.isNull()) << what.str();
                const std::unique_ptr<PictureRows> rows = reflectedRows(picture, env);
                // Null rows and a null composite must go together; such a case is then skipped and
                // not counted in compared.
                ASSERT_EQ(rows == nullptr, whole.isNull()) << what.str();
                if (!rows)
                    continue;
                ASSERT_TRUE(sameBytes(whole, reference)) << what.str();
                const std::string road = withoutCanvasFrom == 0 ? " without canvas" : " through canvas";
                {
                    Collected c = collectorFor(*rows);
                    std::vector<std::pair<int, int>> single;
                    // From the bottom row up, so no row can lean on the one above having been
                    // rendered just before it.
                    for (int y = c.height - 1; y >= 0; --y)
                        single.emplace_back(y, 1);
                    renderBands(*rows, single, c, 1);
                    EXPECT_EQ(difference(c, whole), "") << what.str() << road << ", a row at a time upwards";
                }
                {
                    Collected c = collectorFor(*rows);
                    renderBands(*rows, awkwardBands(c.height, rng()), c, 3);
                    EXPECT_EQ(difference(c, whole), "")
                        << what.str() << road << ", prime bands on three threads";
                }
                {
                    Collected c = collectorFor(*rows);
                    rows->render(0, c.height, c.bytes.data(), c.stride);
                    EXPECT_EQ(difference(c, whole), "") << what.str() << road << ", in one go";
                }
                ++compared;
            }
        }
    }
    // Catches a run in which every composite was null and nothing was compared.
    EXPECT_GT(compared, 0);
}

TEST(ReflectedRows, PictureFarTallerThanWide)
{
    // Neighbouring output columns then read source rows tens of thousands of rows apart.
    const Bitmap picture = randomBitmap(21, 20011, 77, true);
    const Look look { 10, 100, 0, 0, 7, 200, 35, false };
    const FixedEnvironment env = environmentOf(look);
    Bitmap reference;
    {
        ScopedKernelsForTesting plain(Kernels::Plain);
        reference = reflectedImage(picture, env);
    }
    ASSERT_FALSE(reference.isNull());
    ScopedTiltWithoutCanvasForTesting withoutCanvas(0);
    EXPECT_TRUE(sameBytes(reflectedImage(picture, env), reference));
    const std::unique_ptr<PictureRows> rows = reflectedRows(picture, env);
    ASSERT_NE(rows, nullptr);
    Collected c = collectorFor(*rows);
    renderBands(*rows, awkwardBands(c.height, 5), c, 2);
    EXPECT_EQ(difference(c, reference), "");
}

// A consumer of rows too wide to hold (the PNG encoder's pieces) asks for spans of a row: each is the
// row's own bytes, wherever it starts and ends against the warp's tiles.
TEST(ReflectedRows, SpansOfARowAreThatRowsBytes)
{
    ScopedTiltWithoutCanvasForTesting withoutCanvas(0);
    const std::pair<int, int> sizes[] = { { 1, 3 }, { 300, 7 }, { 1031, 5 } };
    for (const auto &[w, h] : sizes)
        for (double tilt : { 50.0, 35.0, 80.0 }) {
            SCOPED_TRACE(::testing::Message() << w << "x" << h << " tilt " << tilt);
            FixedEnvironment env = FixedEnvironment::defaults();
            env.setTiltSlider(tilt);
            const std::unique_ptr<PictureRows> rows = reflectedRows(randomBitmap(w, h, uint32_t(w + h)), env);
            ASSERT_TRUE(rows);
            const int W = rows->width();
            std::vector<uchar> row(size_t(W) * 4), span(size_t(W) * 4 + 4);
            std::string fault;
            for (int y = 0; y < rows->height() && fault.empty(); ++y) {
                rows->render(y, 1, row.data(), qsizetype(row.size()));
                for (int first : { 0, 1, 3, 255, 256, 257, 511, 700, W - 2 })
                    for (int count : { 1, 2, 5, 300, W }) {
                        const int from = std::clamp(first, 0, W - 1), n = std::min(count, W - from);
                        span[size_t(n) * 4] = guard;
                        rows->renderSpan(y, from, n, span.data());
                        if (std::memcmp(span.data(), row.data() + size_t(from) * 4, size_t(n) * 4) != 0
                            || span[size_t(n) * 4] != guard)
                            fault = "row " + std::to_string(y) + " span " + std::to_string(from) + "+"
                                + std::to_string(n);
                    }
            }
            EXPECT_EQ(fault, "");
        }
}

// A composite wider than the encoder's band is written in pieces of its rows; streamed from its rows
// made on demand it is the file of the whole composite, and its pixels come back.
TEST(ReflectedRows, ACompositeWiderThanABandIsTheFileOfItsWholeImage)
{
    ScopedTiltWithoutCanvasForTesting withoutCanvas(0);
    for (double tilt : { 50.0, 35.0 }) {
        SCOPED_TRACE(tilt);
        FixedEnvironment env = FixedEnvironment::defaults();
        env.setTiltSlider(tilt);
        const std::unique_ptr<PictureRows> rows = reflectedRows(randomBitmap(400'009, 2, 5), env);
        ASSERT_TRUE(rows);
        ASSERT_GT(qsizetype(rows->width()) * 4, qsizetype(1) << 20);
        const QImage whole = renderAllRows(*rows);
        ASSERT_FALSE(whole.isNull());
        const Result<QByteArray> streamed = PngEncoder::encode(*rows);
        const Result<QByteArray> fromImage = PngEncoder::encode(whole);
        ASSERT_TRUE(streamed);
        ASSERT_TRUE(fromImage);
        EXPECT_TRUE(*streamed == *fromImage);
        // Premultiplied again on reading, the file's straight pixels give the composite's bytes.
        const Result<QImage> back = PictureIO::readData(*streamed);
        ASSERT_TRUE(back) << back.reason().toStdString();
        EXPECT_TRUE(sameBytes(Bitmap(*back), Bitmap(whole)));
    }
}
