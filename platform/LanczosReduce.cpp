/*
 * Makes a picture smaller, computing rows only when they are asked for. The filter weights of both
 * axes are worked out once, on construction; each request is then cut into bands, and a band
 * fetches its source rows, filters them across into a byte buffer and filters that buffer down
 * into the output. Nothing is kept between requests, so a row has the same bytes whichever band it
 * falls in. A request for the source's own size skips the filter and forwards to the source.
 */
#include "LanczosReduce.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace lustrava {

namespace lanczos {

namespace {

constexpr double lobes = 3;

double sinc(double x)
{
    // The limit at zero, where the division below would be 0 / 0 and put a NaN into every weight
    // of the pixel.
    if (x == 0)
        return 1;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

double kernel(double t)
{
    return std::abs(t) < lobes ? sinc(t) * sinc(t / lobes) : 0;
}

} // namespace

AxisTaps axisTaps(int sourceSize, int targetSize)
{
    AxisTaps taps;
    taps.first.resize(size_t(targetSize));
    taps.count.resize(size_t(targetSize));
    taps.offset.resize(size_t(targetSize));
    const double scale = double(sourceSize) / targetSize; // at least 1
    // The filter widens with the reduction so that every source pixel counts: 1000 to 250 gives
    // scale 4 and support 12, about 24 taps per output pixel.
    const double support = lobes * scale;
    std::vector<double> w;
    for (int i = 0; i < targetSize; ++i) {
        const double centre = (i + 0.5) * scale;
        // lo is included and hi is not. For 100 to 50 and i = 10 the centre is 21 and the support
        // 6, giving 15 to 27: twelve pixels whose centres, 15.5 to 26.5, lie evenly about 21. Near
        // the picture's edges the range is cut short.
        const int lo = std::max(0, int(std::floor(centre - support + 0.5)));
        const int hi = std::min(sourceSize, int(std::floor(centre + support + 0.5)));
        w.clear();
        double sum = 0;
        for (int x = lo; x < hi; ++x) {
            w.push_back(kernel((x + 0.5 - centre) / scale));
            sum += w.back();
        }
        taps.first[size_t(i)] = lo;
        taps.count[size_t(i)] = hi - lo;
        // The weights of all output pixels lie end to end in one array; this is where those of
        // pixel i begin.
        taps.offset[size_t(i)] = int(taps.weights.size());
        int64_t total = 0;
        // Starts as the index the first weight will get, so the size test below accepts that
        // weight without reading past the end. Of equal weights the first is kept.
        size_t largest = taps.weights.size();
        for (const double v : w) {
            // Dividing by the sum makes up for taps cut off at the edges, which is why all the
            // weights are computed before any is rounded.
            const int q = int(std::lround(v / sum * double(1 << weightBits)));
            if (taps.weights.size() == largest || q > taps.weights[largest])
                largest = taps.weights.size();
            taps.weights.push_back(q);
            total += q;
        }
        // The rounding error goes to the largest weight, where it matters least: a total of
        // 4194301 adds 3 to reach 4194304.
        taps.weights[largest] += int((int64_t(1) << weightBits) - total);
    }
    return taps;
}

} // namespace lanczos

namespace {

inline uchar roundedByte(int64_t sum)
{
    // Adding half a unit before the shift rounds to nearest: 2.5 units become 3. Negative lobes
    // can take the sum below 0 or above 255, hence the clamp.
    const int64_t v = (sum + (int64_t(1) << (lanczos::weightBits - 1))) >> lanczos::weightBits;
    return uchar(std::clamp<int64_t>(v, 0, 255));
}

class ReducedRows final : public PictureRows
{
public:
    ReducedRows(const PictureRows &source, QSize size)
        : m_source(source), m_width(size.width()), m_height(size.height()),
          m_across(lanczos::axisTaps(source.width(), size.width())),
          m_down(lanczos::axisTaps(source.height(), size.height()))
    { }
    int width() const override { return m_width; }
    int height() const override { return m_height; }

    void render(int first, int count, uchar *out, qsizetype stride) const override
    {
        // Bands of up to 256 source rows and about 64 MB of them: the rows the filter shares between
        // bands are made twice, a few per cent, and a band's memory stays small whatever is asked.
        const int sourceRows = std::clamp((1 << 24) / std::max(1, m_source.width()), 16, 256);
        // The output rows that match the source rows above: 3000 rows reduced to 750 with 256
        // source rows give 64. The filter's reach comes on top, here 276 source rows read. The
        // minimum of 4 keeps the loop advancing under strong reductions.
        const int band = std::max(4, int(double(sourceRows) * m_height / m_source.height()));
        for (int begin = first; begin < first + count; begin += band)
            renderBand(begin, std::min(band, first + count - begin), out + qsizetype(begin - first) * stride,
                       stride);
    }

private:
    void renderBand(int first, int count, uchar *out, qsizetype stride) const
    {
        // Both ends of the tap ranges never move back as the output row grows, so the first row's
        // start and the last row's end enclose all that the band reads.
        const int top = m_down.first[size_t(first)];
        const int last = first + count - 1;
        const int bottom = m_down.first[size_t(last)] + m_down.count[size_t(last)];
        const int sourceRows = bottom - top;
        const size_t sourceBytes = size_t(m_source.width()) * 4, rowBytes = size_t(m_width) * 4;
        std::vector<uchar> source(sourceBytes * size_t(sourceRows));
        m_source.render(top, sourceRows, source.data(), qsizetype(sourceBytes));
        // Across: every source row of the band to the output's width.
        std::vector<uchar> across(rowBytes * size_t(sourceRows));
        for (int y = 0; y < sourceRows; ++y) {
            const uchar *in = source.data() + sourceBytes * size_t(y);
            uchar *to = across.data() + rowBytes * size_t(y);
            for (int i = 0; i < m_width; ++i) {
                const int *w = m_across.weights.data() + m_across.offset[size_t(i)];
                const uchar *p = in + size_t(m_across.first[size_t(i)]) * 4;
                int64_t s[4] = {};
                for (int k = 0; k < m_across.count[size_t(i)]; ++k, p += 4)
                    for (int c = 0; c < 4; ++c)
                        s[c] += int64_t(p[c]) * w[k];
                for (int c = 0; c < 4; ++c)
                    to[i * 4 + c] = roundedByte(s[c]);
            }
        }
        // Down: each output row from the rows across gave.
        for (int j = first; j <= last; ++j) {
            const int *w = m_down.weights.data() + m_down.offset[size_t(j)];
            const int n = m_down.count[size_t(j)];
            // Row 0 of the buffer is source row top, so the tap's row number is shifted by it.
            const uchar *rows = across.data() + rowBytes * size_t(m_down.first[size_t(j)] - top);
            uchar *to = out + qsizetype(j - first) * stride;
            for (size_t x = 0; x < rowBytes; x += 4) {
                int64_t s[4] = {};
                for (int k = 0; k < n; ++k)
                    for (int c = 0; c < 4; ++c)
                        s[c] += int64_t(rows[rowBytes * size_t(k) + x + size_t(c)]) * w[k];
                // Alpha comes first because it caps the colours: with alpha 100, a colour that
                // comes out at 103 is stored as 100, keeping the pixel validly premultiplied.
                const uchar alpha = roundedByte(s[3]);
                for (int c = 0; c < 3; ++c)
                    to[x + size_t(c)] = std::min(roundedByte(s[c]), alpha);
                to[x + 3] = alpha;
            }
        }
    }

    const PictureRows &m_source;
    int m_width, m_height;
    lanczos::AxisTaps m_across, m_down;
};

// The source's own rows, for a size that is the source's.
class SameRows final : public PictureRows
{
public:
    explicit SameRows(const PictureRows &source) : m_source(source) { }
    int width() const override { return m_source.width(); }
    int height() const override { return m_source.height(); }
    void render(int first, int count, uchar *out, qsizetype stride) const override
    {
        m_source.render(first, count, out, stride);
    }
    // The source's own spans: a very wide row's encoder asks for pieces of it, and the whole row each
    // time would cost a row of memory per piece and time as the square of the width.
    void renderSpan(int y, int first, int count, uchar *out) const override
    {
        m_source.renderSpan(y, first, count, out);
    }

private:
    const PictureRows &m_source;
};

} // namespace

std::unique_ptr<PictureRows> reducedRows(const PictureRows &source, QSize size)
{
    // Keeps axisTaps within its precondition: 0 becomes 1, and 1000 x 300 asked of an 800 x 600
    // source becomes 800 x 300. The inner max keeps the clamp's bounds in order for an empty
    // source.
    const QSize bounded(std::clamp(size.width(), 1, std::max(1, source.width())),
                        std::clamp(size.height(), 1, std::max(1, source.height())));
    if (bounded == QSize(source.width(), source.height()))
        return std::make_unique<SameRows>(source);
    return std::make_unique<ReducedRows>(source, bounded);
}

} // namespace lustrava
