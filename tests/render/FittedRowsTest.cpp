#include "Pictures.h"

#include "platform/Kernels.h"
#include "render/Compositor.h"
#include "render/ImageConversions.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <vector>

using namespace lustrava;
using namespace lustrava::testing;

// A picture fitted from its rows as they are made must be the fit of the whole picture, byte for byte, and
// each band of the fit may ask for no more rows than it reads.

namespace {

// The rows of a whole picture, keeping every request.
class RecordingRows final : public PictureRows
{
public:
    explicit RecordingRows(Bitmap picture) : m_picture(std::move(picture)) { }
    int width() const override { return m_picture.width(); }
    int height() const override { return m_picture.height(); }
    void render(int first, int count, uchar *out, qsizetype stride) const override
    {
        {
            std::lock_guard lock(m_mutex);
            m_asked.emplace_back(first, count);
        }
        if (first < 0 || count < 1 || first + count > height())
            return; // reported by the test
        for (int y = 0; y < count; ++y)
            std::memcpy(out + y * stride, m_picture.row(first + y), size_t(width()) * 4);
    }
    std::vector<std::pair<int, int>> asked() const
    {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }

private:
    Bitmap m_picture;
    mutable std::mutex m_mutex;
    mutable std::vector<std::pair<int, int>> m_asked;
};

// Which rows were asked for, and how often, or an empty string when every request is a band inside the
// picture and, bands sharing at most the two rows a blend reads at their edges, the rows add up to no
// more than the picture's once.
std::string requestFault(const std::vector<std::pair<int, int>> &asked, int height)
{
    qint64 rows = 0;
    for (const auto &[first, count] : asked) {
        if (first < 0 || count < 1 || first + count > height)
            return "asked rows " + std::to_string(first) + " + " + std::to_string(count) + " of "
                + std::to_string(height);
        rows += count;
    }
    if (rows > height + 2 * qint64(asked.size()))
        return "asked " + std::to_string(rows) + " rows in " + std::to_string(asked.size()) + " bands of "
            + std::to_string(height);
    return {};
}

class ThreadsForTesting
{
public:
    explicit ThreadsForTesting(int threads) : m_previous(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
    }
    ~ThreadsForTesting() { QThreadPool::globalInstance()->setMaxThreadCount(m_previous); }

private:
    int m_previous;
};

} // namespace

TEST(FittedRows, TheWholePicturesFitByteForByte)
{
    // Shrinks by less than two, two, three and more (the four-neighbour pass and the general one), just
    // either side of exact halving, growing; fitted into targets of other proportions (letterboxed);
    // primes, odd sizes and one pixel; on one to five threads, so the bands fall elsewhere.
    const double factors[] = { 1,       0.5,   1 / 3.0, 0.33332, 0.33334, 0.25,      0.4999, 0.5001,
                               2 / 3.0, 0.999, 1.5,     3,       0.1,     1 / 2.117, 0.0421, 0.75 };
    const int sizes[] = { 1, 2, 3, 7, 13, 31, 97, 211, 256 };
    std::mt19937 rng(1207);
    for (int round = 0; round < 90; ++round) {
        const int w = round < 18 ? sizes[round % 9] : (rng() % 3 ? 1 + int(rng() % 320) : sizes[rng() % 9]);
        const int h
            = round < 18 ? sizes[(round * 5) % 9] : (rng() % 3 ? 1 + int(rng() % 420) : sizes[rng() % 9]);
        const Bitmap picture = randomBitmap(w, h, rng());
        const double fx = factors[rng() % std::size(factors)];
        const double fy = rng() % 2 ? fx : factors[rng() % std::size(factors)];
        const QSizeF target(std::max(0.6, w * fx + (rng() % 4) * 0.25), std::max(0.6, h * fy));
        const int threads = 1 + round % 5;
        const std::string what = "round " + std::to_string(round) + ": " + std::to_string(w) + "x"
            + std::to_string(h) + " into " + std::to_string(target.width()) + "x"
            + std::to_string(target.height()) + " on " + std::to_string(threads) + " threads";
        ThreadsForTesting pool(threads);
        for (Kernels kernels : runnableKernels()) {
            ScopedKernelsForTesting use(kernels);
            const ImageRef whole
                = imageByScalingProportionallyToSize(*CreateImageWithBitmap(picture), target);
            const RecordingRows rows(picture);
            const ImageRef fitted = rowsByScalingProportionallyToSize(rows, target);
            ASSERT_EQ(!whole, !fitted) << what << " " << kernelsName(kernels);
            if (!whole)
                continue;
            EXPECT_EQ(fitted->size(), whole->size()) << what;
            EXPECT_TRUE(sameBytes(getCGImageRef(*fitted), getCGImageRef(*whole)))
                << what << " " << kernelsName(kernels);
            EXPECT_EQ(requestFault(rows.asked(), h), "") << what << " " << kernelsName(kernels);
        }
    }
}

TEST(FittedRows, NothingToFitIsNoImage)
{
    const RecordingRows rows(randomBitmap(5, 4, 3));
    for (const QSizeF target :
         { QSizeF(0, 4), QSizeF(5, 0), QSizeF(-1, 3), QSizeF(NAN, 2), QSizeF(2e9, 3) }) {
        EXPECT_FALSE(rowsByScalingProportionallyToSize(rows, target))
            << target.width() << "x" << target.height();
        EXPECT_FALSE(
            imageByScalingProportionallyToSize(*CreateImageWithBitmap(randomBitmap(5, 4, 3)), target));
    }
    EXPECT_TRUE(rows.asked().empty());
}

TEST(FittedRows, TheCompositeForFittingIsTheComposite)
{
    // Tilted and not (tilt 50 is none), a background fill, a strip that is the whole height; whatever the
    // road, its rows or its whole image are the composite's bytes, and a tilt gives rows to fit.
    struct Look
    {
        float spread, height, tilt;
        bool fill;
    };
    const Look looks[] = { { 10, 60, 35, false },  { 0, 100, 50, false }, { 0, 30, 35, true },
                           { 25, 100, 10, false }, { 5, 1, 90, false },   { 0, 60, 0, false } };
    const int sizes[][2] = { { 60, 40 }, { 1, 1 }, { 97, 13 }, { 3, 71 } };
    std::mt19937 rng(3535);
    for (const Look &look : looks)
        for (const auto &size : sizes) {
            FixedEnvironment env = FixedEnvironment::defaults();
            env.setFloat("perspectiveWidth", look.spread);
            env.setFloat("perspectiveHeight", look.height);
            env.setTiltSlider(look.tilt);
            env.setBool("applyBackgroundColor", look.fill);
            env.setBackgroundColor(Color { 0.1, 0.5, 0.9, 1 });
            const Bitmap picture = randomBitmap(size[0], size[1], rng());
            const std::string what = std::to_string(size[0]) + "x" + std::to_string(size[1]) + " tilt "
                + std::to_string(look.tilt) + " spread " + std::to_string(look.spread) + " height "
                + std::to_string(look.height) + (look.fill ? " filled" : "");
            for (Kernels kernels : runnableKernels()) {
                ScopedKernelsForTesting use(kernels);
                const Bitmap whole = reflectedImage(picture, env);
                const CompositeForFitting made = reflectedForFitting(picture, env);
                if (whole.isNull()) {
                    EXPECT_TRUE(!made.rows && made.composite.isNull()) << what; // a strip of no rows
                    continue;
                }
                const Bitmap got = made.rows ? Bitmap(renderAllRows(*made.rows)) : made.composite;
                EXPECT_TRUE(sameBytes(got, whole)) << what << " " << kernelsName(kernels);
                const bool tilted = look.tilt != 50 && look.tilt != 0 && look.tilt != 100;
                if (kernels != Kernels::Plain && tilted && size[0] > 1) {
                    EXPECT_TRUE(made.rows) << what << " " << kernelsName(kernels);
                }
                if (!tilted) {
                    EXPECT_FALSE(made.rows) << what << " " << kernelsName(kernels);
                }
            }
        }
}
