#include "Resample.h"

#include "AxisResample.h"
#include "Kernels.h"
#include "Parallel.h"
#include "ResamplePlain.h"
#include "kernels/HalveRows.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#if LUSTRAVA_X86_KERNELS
#include <immintrin.h>
#endif

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace lustrava {

std::optional<RenderTarget> wholePixelTarget(const QRectF &extent)
{
    const double ew = extent.width(), eh = extent.height();
    if (!(ew >= 1 && eh >= 1 && ew < INT_MAX && eh < INT_MAX))
        return std::nullopt;
    const int width = int(ew), height = int(eh);
    if (qint64(width) * height > maxCanvasPixels)
        return std::nullopt;
    return RenderTarget { extent.x(), extent.y(), width, height };
}

namespace {

constexpr int weightBits = 14;
constexpr int weightOne = 1 << weightBits;

using Tap = RowTap;

// The taps of every output index along one axis, source indices counted from the axis' origin side.
struct AxisTaps
{
    std::vector<int> begin; // taps of output k are taps[begin[k] .. begin[k + 1])
    std::vector<Tap> taps;
    int count() const { return int(begin.size()) - 1; }
    bool isIdentityAt(int k, int *sourceIndex) const
    {
        if (begin[k + 1] - begin[k] != 1 || taps[begin[k]].weight != weightOne)
            return false;
        *sourceIndex = taps[begin[k]].index;
        return true;
    }
};

// std::floor and std::lround of the non-negative values the taps are made of, without the library calls:
// below 2^52 truncation is the floor, and x - floor(x) is exact, so comparing it with one half is the
// rounding of halves away from zero.
inline double floorOfNonNegative(double x)
{
    return x >= 0 && x < 0x1p52 ? double(int64_t(x)) : std::floor(x);
}

inline int lroundOfNonNegative(double x)
{
    if (!(x >= 0 && x < 0x1p30))
        return int(std::lround(x));
    const int t = int(x);
    return t + (x - t >= 0.5);
}

// Output index k covers plane coordinates [origin + k, origin + k + 1]; the source coordinate is
// scale * plane + offset, and the source has sourceSize pixels starting at 0. Appends the taps of k
// to taps; raw is scratch. Each index's taps depend on k alone, so they can be made on demand.
void appendTaps(double scale, double offset, double origin, int k, int sourceSize,
                std::vector<std::pair<int, double>> &raw, std::vector<Tap> &taps)
{
    const double footprint = std::abs(scale);
    raw.clear();
    if (footprint > 1 + 1e-12) {
        double lo = scale * (origin + k) + offset;
        double hi = scale * (origin + k + 1) + offset;
        if (lo > hi)
            std::swap(lo, hi);
        const double first = std::max(lo, 0.0);
        const double last = std::min(hi, double(sourceSize));
        for (double m = floorOfNonNegative(first); m < last; m += 1) {
            const double overlap = std::min(hi, m + 1) - std::max(lo, m);
            if (overlap > 0)
                raw.emplace_back(int(m), overlap / footprint);
        }
    } else if (footprint > 0) {
        const double centre = scale * (origin + k + 0.5) + offset;
        if (centre >= 0 && centre <= sourceSize) {
            const double f = std::clamp(centre - 0.5, 0.0, double(sourceSize - 1));
            const double m0 = floorOfNonNegative(f);
            const double t = f - m0;
            raw.emplace_back(int(m0), 1 - t);
            if (t > 0)
                raw.emplace_back(int(m0) + 1, t);
        }
    }
    double coverage = 0;
    int sum = 0, largest = -1;
    const int first = int(taps.size());
    for (auto [index, w] : raw) {
        coverage += w;
        const int q = lroundOfNonNegative(w * weightOne);
        if (q == 0)
            continue;
        if (largest < 0 || q > taps[largest].weight)
            largest = int(taps.size());
        taps.push_back({ index, q });
        sum += q;
    }
    if (largest >= 0)
        taps[largest].weight += lroundOfNonNegative(std::min(coverage, 1.0) * weightOne) - sum;
    if (largest >= 0 && taps[largest].weight <= 0)
        taps.resize(first);
}

AxisTaps axisTaps(double scale, double offset, double origin, int count, int sourceSize)
{
    AxisTaps axis;
    axis.begin.reserve(count + 1);
    axis.begin.push_back(0);
    std::vector<std::pair<int, double>> raw;
    for (int k = 0; k < count; ++k) {
        appendTaps(scale, offset, origin, k, sourceSize, raw, axis.taps);
        axis.begin.push_back(int(axis.taps.size()));
    }
    return axis;
}

inline int loadPixel(const uchar *p)
{
    int v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uchar roundWeighted(int sum)
{
    return uchar(std::min((sum + weightOne / 2) >> weightBits, 255));
}

// Output rows are counted from the top, the y taps from the bottom: convert once.
AxisTaps flipIndices(AxisTaps axis, int sourceSize)
{
    AxisTaps flipped;
    const int n = axis.count();
    flipped.begin.push_back(0);
    for (int k = n - 1; k >= 0; --k) {
        for (int t = axis.begin[k]; t < axis.begin[k + 1]; ++t)
            flipped.taps.push_back({ sourceSize - 1 - axis.taps[t].index, axis.taps[t].weight });
        flipped.begin.push_back(int(flipped.taps.size()));
    }
    return flipped;
}

// The taps of an axis as axisTaps makes them (flipped: with flipIndices after it), kept for the next few
// renders of the same sizes: a preview rebuild whose slider does not change a size makes the same taps
// again. Keyed by the arguments' bits; per thread, so nothing is shared.
std::shared_ptr<const AxisTaps> recentTaps(double scale, double offset, double origin, int count,
                                           int sourceSize, bool flipped)
{
    struct Entry
    {
        std::array<uint64_t, 3> bits;
        int count, sourceSize;
        bool flipped;
        std::shared_ptr<const AxisTaps> taps;
    };
    thread_local std::array<Entry, 4> recent {};
    thread_local size_t next = 0;
    const std::array<uint64_t, 3> bits { std::bit_cast<uint64_t>(scale), std::bit_cast<uint64_t>(offset),
                                         std::bit_cast<uint64_t>(origin) };
    for (const Entry &e : recent)
        if (e.taps && e.bits == bits && e.count == count && e.sourceSize == sourceSize
            && e.flipped == flipped)
            return e.taps;
    AxisTaps made = axisTaps(scale, offset, origin, count, sourceSize);
    auto taps = std::make_shared<const AxisTaps>(flipped ? flipIndices(std::move(made), sourceSize)
                                                         : std::move(made));
    recent[next] = { bits, count, sourceSize, flipped, taps };
    next = (next + 1) % recent.size();
    return taps;
}

// Bytes [from, n) of a vertical blend, one at a time: the sums down the column, then roundWeighted.
void blendRowsTail(const uchar *const *rows, const Tap *taps, int count, uchar *out, int from, int n)
{
    for (int x = from; x < n; ++x) {
        int sum = 0;
        for (int t = 0; t < count; ++t)
            sum += rows[t][x] * taps[t].weight;
        out[x] = roundWeighted(sum);
    }
}

#if LUSTRAVA_X86_KERNELS
// The two weights of a pair of taps as the 16-bit halves of each 32-bit lane (the second 0 for a lone
// tap), for one multiply-add over the two rows' bytes interleaved.
inline int pairedWeights(const Tap *taps, int t, int count)
{
    const int w1 = t + 1 < count ? taps[t + 1].weight : 0;
    return int((uint32_t(uint16_t(w1)) << 16) | uint16_t(taps[t].weight));
}

// The general vertical blend, 16 bytes at a time with every tap's sum held in registers: nothing to clear
// or store between taps. The integer sums are exact, so the bytes are blendRowsTail's.
void blendRowsSse2(const uchar *const *rows, const Tap *taps, int count, uchar *out, int from, int n)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(weightOne / 2);
    int x = from;
    for (; x + 16 <= n; x += 16) {
        __m128i acc0 = zero, acc1 = zero, acc2 = zero, acc3 = zero;
        for (int t = 0; t < count; t += 2) {
            const __m128i w = _mm_set1_epi32(pairedWeights(taps, t, count));
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[t] + x));
            const __m128i b
                = t + 1 < count ? _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[t + 1] + x)) : zero;
            const __m128i low = _mm_unpacklo_epi8(a, b), high = _mm_unpackhi_epi8(a, b);
            acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(_mm_unpacklo_epi8(low, zero), w));
            acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(_mm_unpackhi_epi8(low, zero), w));
            acc2 = _mm_add_epi32(acc2, _mm_madd_epi16(_mm_unpacklo_epi8(high, zero), w));
            acc3 = _mm_add_epi32(acc3, _mm_madd_epi16(_mm_unpackhi_epi8(high, zero), w));
        }
        // roundWeighted: (sum + half) >> bits, at most 255 (the packs saturate).
        const auto rounded = [&](__m128i v) {
            return _mm_srai_epi32(_mm_add_epi32(v, half), weightBits);
        };
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(rounded(acc0), rounded(acc1)),
                                               _mm_packs_epi32(rounded(acc2), rounded(acc3)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), bytes);
    }
    blendRowsTail(rows, taps, count, out, x, n);
}

// The same 32 bytes at a time; the unpacks and packs both work within 128-bit lanes, so the order holds.
[[gnu::target("avx2")]] void blendRowsAvx2(const uchar *const *rows, const Tap *taps, int count, uchar *out,
                                           int n)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i half = _mm256_set1_epi32(weightOne / 2);
    int x = 0;
    for (; x + 32 <= n; x += 32) {
        __m256i acc0 = zero, acc1 = zero, acc2 = zero, acc3 = zero;
        for (int t = 0; t < count; t += 2) {
            const __m256i w = _mm256_set1_epi32(pairedWeights(taps, t, count));
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(rows[t] + x));
            const __m256i b = t + 1 < count
                ? _mm256_loadu_si256(reinterpret_cast<const __m256i *>(rows[t + 1] + x))
                : zero;
            const __m256i low = _mm256_unpacklo_epi8(a, b), high = _mm256_unpackhi_epi8(a, b);
            acc0 = _mm256_add_epi32(acc0, _mm256_madd_epi16(_mm256_unpacklo_epi8(low, zero), w));
            acc1 = _mm256_add_epi32(acc1, _mm256_madd_epi16(_mm256_unpackhi_epi8(low, zero), w));
            acc2 = _mm256_add_epi32(acc2, _mm256_madd_epi16(_mm256_unpacklo_epi8(high, zero), w));
            acc3 = _mm256_add_epi32(acc3, _mm256_madd_epi16(_mm256_unpackhi_epi8(high, zero), w));
        }
        acc0 = _mm256_srai_epi32(_mm256_add_epi32(acc0, half), weightBits);
        acc1 = _mm256_srai_epi32(_mm256_add_epi32(acc1, half), weightBits);
        acc2 = _mm256_srai_epi32(_mm256_add_epi32(acc2, half), weightBits);
        acc3 = _mm256_srai_epi32(_mm256_add_epi32(acc3, half), weightBits);
        const __m256i bytes
            = _mm256_packus_epi16(_mm256_packs_epi32(acc0, acc1), _mm256_packs_epi32(acc2, acc3));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x), bytes);
    }
    blendRowsSse2(rows, taps, count, out, x, n);
}
#endif

// The source rows the passes read: a whole bitmap, or a band of rows [first, ...) made into a buffer.
struct SourceRows
{
    const uchar *bits;
    qsizetype stride;
    int first;
    int width;
    const uchar *row(int index) const { return bits + qsizetype(index - first) * stride; }
};

SourceRows rowsOf(const Bitmap &bitmap)
{
    return { bitmap.bits(), bitmap.bytesPerRow(), 0, bitmap.width() };
}

// Pixels [first, first + pixels) of one output row made from the source rows of taps: the vertical pass.
void blendRows(const SourceRows &src, const Tap *taps, int count, uchar *out, int first, int pixels)
{
    const int n = pixels * 4;
    const qsizetype offset = qsizetype(first) * 4;
    const auto rowOf = [&](int t) {
        return src.row(taps[t].index) + offset;
    };
    const int b = 0, e = count;
    if (count == 1 && taps[0].weight == weightOne) {
        std::memcpy(out, rowOf(0), n);
        return;
    }
    if (b == e) {
        std::memset(out, 0, n);
        return;
    }
    if (e - b == 2 && taps[b].weight == weightOne / 2 && taps[b + 1].weight == weightOne / 2) {
        // Two halves: (r0 w + r1 w + one/2) >> bits with w = one/2 is the rounded average, byte for byte.
        const uchar *r0 = rowOf(b), *r1 = rowOf(b + 1);
        int x = 0;
#if LUSTRAVA_X86_KERNELS
        for (; x + 16 <= n; x += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x),
                             _mm_avg_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(r0 + x)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i *>(r1 + x))));
#endif
        for (; x < n; ++x)
            out[x] = uchar((r0[x] + r1[x] + 1) >> 1);
        return;
    }
    thread_local std::vector<const uchar *> rows;
    rows.resize(size_t(count));
    for (int t = 0; t < count; ++t)
        rows[t] = rowOf(t);
#if LUSTRAVA_X86_KERNELS
    const Kernels kernels = activeKernels();
    if (kernels >= Kernels::Avx512 && count <= 4)
        axis::blendFewRowsAvx512(rows.data(), taps, count, out, n);
    else if (kernels >= Kernels::Avx2 && count <= 4)
        axis::blendFewRowsAvx2(rows.data(), taps, count, out, n);
    else if (kernels >= Kernels::Avx2)
        blendRowsAvx2(rows.data(), taps, count, out, n);
    else
        blendRowsSse2(rows.data(), taps, count, out, 0, n);
#else
    blendRowsTail(rows.data(), taps, count, out, 0, n);
#endif
}

void verticalPass(const SourceRows &src, const AxisTaps &ys, int row, uchar *out)
{
    const int b = ys.begin[row];
    blendRows(src, ys.taps.data() + b, ys.begin[row + 1] - b, out, 0, src.width);
}

#if LUSTRAVA_X86_KERNELS
// The horizontal taps laid out for the pass over every row: each output pixel's taps as pairs with their
// two weights packed for one multiply-add (a lone tap pairs with itself at weight 0), and the pixels that
// are the rounded average of two neighbours, four of which in a row on every other source pixel go at once.
struct HorizontalPlan
{
    struct Pair
    {
        int a, b; // byte offsets of the two source pixels
        int weights; // weight of a in the low 16 bits, of b in the high ones
    };
    std::vector<int> begin; // pairs of output i are pairs[begin[i] .. begin[i + 1])
    std::vector<Pair> pairs;
    std::vector<int> half; // byte offset of the left neighbour of an averaged pixel, or -1
    std::vector<char> fourHalves; // pixels i .. i + 3 average the neighbours of every other source pixel

    explicit HorizontalPlan(const AxisTaps &xs)
    {
        const int n = xs.count();
        begin.reserve(size_t(n) + 1);
        half.assign(size_t(n), -1);
        fourHalves.assign(size_t(n), 0);
        for (int i = 0; i < n; ++i) {
            begin.push_back(int(pairs.size()));
            int t = xs.begin[i];
            const int end = xs.begin[i + 1];
            if (end - t == 2 && xs.taps[t + 1].index == xs.taps[t].index + 1
                && xs.taps[t].weight == weightOne / 2 && xs.taps[t + 1].weight == weightOne / 2) {
                half[i] = xs.taps[t].index * 4;
                continue;
            }
            for (; t < end; t += 2) {
                const int w0 = xs.taps[t].weight, a = xs.taps[t].index * 4;
                const bool lone = t + 1 == end;
                const int w1 = lone ? 0 : xs.taps[t + 1].weight, b = lone ? a : xs.taps[t + 1].index * 4;
                pairs.push_back({ a, b, int((uint32_t(uint16_t(w1)) << 16) | uint16_t(w0)) });
            }
        }
        begin.push_back(int(pairs.size()));
        for (int i = 0; i + 4 <= n; ++i)
            fourHalves[i] = half[i] >= 0 && half[i + 1] == half[i] + 8 && half[i + 2] == half[i] + 16
                && half[i + 3] == half[i] + 24;
    }
};

void horizontalPass(const uchar *in, const HorizontalPlan &plan, uchar *out)
{
    // Taps go in pairs through one multiply-add: the two pixels' channels interleaved as 16-bit
    // values, times the two weights (which fit 16 bits), give each channel's two products summed.
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(weightOne / 2);
    const int n = int(plan.half.size());
    for (int i = 0; i < n; ++i) {
        if (plan.fourHalves[i]) {
            // Eight source pixels: the even ones and the odd ones averaged, as verticalPass does.
            const uchar *p = in + plan.half[i];
            const __m128 lo = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
            const __m128 hi = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16)));
            const __m128i even = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
            const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i * 4), _mm_avg_epu8(even, odd));
            i += 3;
            continue;
        }
        if (plan.half[i] >= 0) {
            // Two neighbours at half weight each: their rounded average.
            const __m128i both = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(in + plan.half[i]));
            const int bytes = _mm_cvtsi128_si32(_mm_avg_epu8(both, _mm_srli_si128(both, 4)));
            std::memcpy(out + i * 4, &bytes, 4);
            continue;
        }
        __m128i acc = zero;
        for (int t = plan.begin[i]; t < plan.begin[i + 1]; ++t) {
            const HorizontalPlan::Pair &q = plan.pairs[size_t(t)];
            const __m128i a = _mm_cvtsi32_si128(loadPixel(in + q.a));
            const __m128i b = _mm_cvtsi32_si128(loadPixel(in + q.b));
            const __m128i pair = _mm_unpacklo_epi8(_mm_unpacklo_epi8(a, b), zero);
            acc = _mm_add_epi32(acc, _mm_madd_epi16(pair, _mm_set1_epi32(q.weights)));
        }
        // roundWeighted on all four: (sum + half) >> bits, at most 255.
        const __m128i v = _mm_srai_epi32(_mm_add_epi32(acc, half), weightBits);
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(v, zero), zero);
        const int bytes = _mm_cvtsi128_si32(packed);
        std::memcpy(out + i * 4, &bytes, 4);
    }
}

#endif

bool horizontalIsShift(const AxisTaps &xs, int *shift)
{
    int first;
    if (xs.count() == 0 || !xs.isIdentityAt(0, &first))
        return false;
    for (int i = 1; i < xs.count(); ++i) {
        int index;
        if (!xs.isIdentityAt(i, &index) || index != first + i)
            return false;
    }
    *shift = first;
    return true;
}

} // namespace

namespace {

// Whether every output column is the source column of the same index, checked a column at a time.
bool keepsColumns(double scale, double offset, double origin, int count, int sourceSize)
{
    std::vector<std::pair<int, double>> raw;
    std::vector<Tap> taps;
    for (int k = 0; k < count; ++k) {
        taps.clear();
        appendTaps(scale, offset, origin, k, sourceSize, raw, taps);
        if (taps.size() != 1 || taps[0].weight != weightOne || taps[0].index != k)
            return false;
    }
    return true;
}

} // namespace

std::optional<RowSource> RowSource::make(const Bitmap &source, const Homography &planeToSource,
                                         const RenderTarget &target)
{
    if (!source.isResultLayout() || !planeToSource.isAxisAligned() || target.width != source.width())
        return std::nullopt;
    const auto &m = planeToSource.m;
    if (!keepsColumns(m[0], m[2], target.x0, target.width, source.width()))
        return std::nullopt;
    RowSource rows;
    rows.m_source = source;
    rows.m_height = target.height;
    rows.m_scale = m[4];
    rows.m_offset = m[5];
    rows.m_origin = target.y0;
    if (source.width() >= narrowestTabled) {
        const std::shared_ptr<const AxisTaps> ys
            = recentTaps(m[4], m[5], target.y0, target.height, source.height(), true);
        rows.m_begin = ys->begin;
        rows.m_taps = ys->taps;
    }
    return rows;
}

RowSource::Taps RowSource::tapsOf(int j) const
{
    if (!m_begin.empty())
        return { m_taps.data() + m_begin[j], m_begin[j + 1] - m_begin[j] };
    // Rows are counted from the top, the axis from the bottom: row j is the axis' index height - 1 - j,
    // its source rows counted from the other end, as flipIndices gives them.
    thread_local std::vector<std::pair<int, double>> raw;
    thread_local std::vector<Tap> made;
    made.clear();
    const int sourceHeight = m_source.height();
    appendTaps(m_scale, m_offset, m_origin, m_height - 1 - j, sourceHeight, raw, made);
    for (Tap &t : made)
        t.index = sourceHeight - 1 - t.index;
    return { made.data(), int(made.size()) };
}

const uchar *RowSource::row(int j, uchar *scratch) const
{
    const Taps t = tapsOf(j);
    if (t.count == 1 && t.taps[0].weight == weightOne)
        return m_source.row(t.taps[0].index);
    blendRows(rowsOf(m_source), t.taps, t.count, scratch, 0, width());
    return scratch;
}

void RowSource::span(int j, int first, int count, uchar *out) const
{
    const Taps t = tapsOf(j);
    blendRows(rowsOf(m_source), t.taps, t.count, out, first, count);
}

const uchar *RowSource::spanAt(int j, int first, int count, uchar *scratch) const
{
    const Taps t = tapsOf(j);
    if (t.count == 1 && t.taps[0].weight == weightOne)
        return m_source.row(t.taps[0].index) + qsizetype(first) * 4;
    blendRows(rowsOf(m_source), t.taps, t.count, scratch, first, count);
    return scratch;
}

void RowSource::prefetch(int j, int first, int count) const
{
    if (j < 0 || j >= m_height || count <= 0)
        return;
    const Taps t = tapsOf(j);
    for (int k = 0; k < t.count; ++k) {
        const uchar *row = m_source.row(t.taps[k].index);
        const uchar *last = row + qsizetype(first + count) * 4 - 1;
        for (const uchar *p = row + qsizetype(first) * 4; p <= last + 63; p += 64)
            __builtin_prefetch(p);
    }
}

#if LUSTRAVA_X86_KERNELS
namespace {

// Everything the passes of one resample need besides the source rows: the taps of both axes and which
// fast forms they take.
struct AxisPlan
{
    std::shared_ptr<const AxisTaps> xsHeld, ysHeld;
    int shift = 0;
    bool xShift = false, fourTaps = false, xHalves = false, widest = false;
    axis::FourTaps four;
    std::optional<HorizontalPlan> horizontal;
    int sourceWidth = 0, sourceHeight = 0;
    // The vertical mapping, for the y taps of a narrow resample, made a band at a time (ysHeld empty).
    double yScale = 0, yOffset = 0, yOrigin = 0;
    int height = 0;

    AxisPlan(int sourceWidth, int sourceHeight, const Homography &planeToSource, const RenderTarget &target)
        : sourceWidth(sourceWidth), sourceHeight(sourceHeight), yScale(planeToSource.m[4]),
          yOffset(planeToSource.m[5]), yOrigin(target.y0), height(target.height)
    {
        const auto &m = planeToSource.m;
        xsHeld = recentTaps(m[0], m[2], target.x0, target.width, sourceWidth, false);
        // A table of every row's taps would outweigh a narrow picture's rows.
        if (std::min(sourceWidth, target.width) >= RowSource::narrowestTabled)
            ysHeld = recentTaps(m[4], m[5], target.y0, target.height, sourceHeight, true);
        const AxisTaps &xs = *xsHeld;
        xShift = horizontalIsShift(xs, &shift);
        // With AVX2: a horizontal pass of at most four neighbours a pixel in one wide form, and an exact
        // halving of both axes straight from the two source rows.
        const bool wide = activeKernels() >= Kernels::Avx2;
        widest = activeKernels() >= Kernels::Avx512;
        fourTaps = wide && !xShift && axis::makeFourTaps(xs.begin.data(), xs.taps.data(), xs.count(), four);
        // The halving is written on Highway too, for the levels below AVX2.
        xHalves = (fourTaps || (!xShift && activeKernels() >= Kernels::Ssse3)) && xs.count() > 0
            && !xs.taps.empty();
        for (int i = 0; i < xs.count() && xHalves; ++i) {
            const int t = xs.begin[i];
            xHalves = xs.begin[i + 1] - t == 2 && xs.taps[t].weight == weightOne / 2
                && xs.taps[t + 1].weight == weightOne / 2 && xs.taps[t].index == xs.taps[0].index + 2 * i
                && xs.taps[t + 1].index == xs.taps[t].index + 1;
        }
        horizontal.emplace(xShift || fourTaps ? AxisTaps { { 0 }, {} } : xs);
    }
    const AxisTaps &xs() const { return *xsHeld; }

    // The y taps of output rows [begin, end), the first at *base: the table's, or made for these rows
    // alone into own (as flipIndices turns them: row j is the axis' index height - 1 - j).
    const AxisTaps &ysOf(int begin, int end, AxisTaps &own, int *base) const
    {
        if (ysHeld) {
            *base = 0;
            return *ysHeld;
        }
        *base = begin;
        own.begin.assign(1, 0);
        own.taps.clear();
        std::vector<std::pair<int, double>> raw;
        for (int j = begin; j < end; ++j) {
            const size_t first = own.taps.size();
            appendTaps(yScale, yOffset, yOrigin, height - 1 - j, sourceHeight, raw, own.taps);
            for (size_t t = first; t < own.taps.size(); ++t)
                own.taps[t].index = sourceHeight - 1 - own.taps[t].index;
            own.begin.push_back(int(own.taps.size()));
        }
        return own;
    }

    // Whether nothing moves: the output is the source.
    bool isIdentity(int targetWidth, int sourceHeight) const
    {
        if (!xShift || shift != 0 || targetWidth != sourceWidth || height != sourceHeight)
            return false;
        // Every row its own source row: the flip maps index k to k when both counts agree.
        if (!ysHeld)
            return keepsColumns(yScale, yOffset, yOrigin, height, sourceHeight);
        for (int j = 0; j < ysHeld->count(); ++j) {
            int index;
            if (!ysHeld->isIdentityAt(j, &index) || index != j)
                return false;
        }
        return true;
    }

    // Output rows [begin, end), each written whole; line holds a vertical pass's row and sixteen bytes of
    // room past it for the four-neighbour loads.
    void rows(const SourceRows &src, int begin, int end, uchar *outBits, qsizetype outStride,
              std::vector<uchar> &line) const
    {
        const AxisTaps &xs = this->xs();
        AxisTaps own;
        int base = 0;
        const AxisTaps &ys = ysOf(begin, end, own, &base);
        const int width = xs.count();
        line.resize(size_t(sourceWidth) * 4 + 16);
        for (int j = begin; j < end; ++j) {
            uchar *dst = outBits + j * outStride;
            const int b = ys.begin[j - base];
            if (xHalves && ys.begin[j - base + 1] - b == 2 && ys.taps[b].weight == weightOne / 2
                && ys.taps[b + 1].weight == weightOne / 2) {
                const qsizetype left = qsizetype(xs.taps[0].index) * 4;
                const uchar *upper = src.row(ys.taps[b].index) + left,
                            *lower = src.row(ys.taps[b + 1].index) + left;
                if (widest)
                    axis::halveRowsAvx512(upper, lower, dst, width);
                else
                    kernels::halveRows(activeKernels(), upper, lower, dst, width);
                continue;
            }
            verticalPass(src, ys, j - base, line.data());
            if (xShift)
                std::memcpy(dst, line.data() + size_t(shift) * 4, size_t(width) * 4);
            else if (fourTaps && widest)
                axis::horizontalFourTapsAvx512(line.data(), four, dst);
            else if (fourTaps)
                axis::horizontalFourTapsAvx2(line.data(), four, dst);
            else
                horizontalPass(line.data(), *horizontal, dst);
        }
    }

    // The source rows output rows [begin, end) read: [*first, *last], empty when *last < *first.
    void sourceRowsOf(int begin, int end, int *first, int *last) const
    {
        AxisTaps own;
        int base = 0;
        const AxisTaps &ys = ysOf(begin, end, own, &base);
        int lo = INT_MAX, hi = INT_MIN;
        for (int t = ys.begin[begin - base]; t < ys.begin[end - base]; ++t) {
            lo = std::min(lo, ys.taps[size_t(t)].index);
            hi = std::max(hi, ys.taps[size_t(t)].index);
        }
        *first = lo;
        *last = hi;
    }
};

} // namespace
#endif

Bitmap resampleAxisAligned(const Bitmap &source, const Homography &planeToSource, const RenderTarget &target)
{
#if LUSTRAVA_X86_KERNELS
    if (activeKernels() == Kernels::Plain)
        return plain::resampleAxisAligned(source, planeToSource, target);
    const Bitmap src = source.toResultLayout();
    if (src.isNull() || !planeToSource.isAxisAligned())
        return {};
    const AxisPlan plan(src.width(), src.height(), planeToSource, target);
    if (plan.isIdentity(target.width, src.height()) && target.height == src.height())
        return src; // nothing moves: share the pixels

    // Every pixel of every row is written below.
    QImage out = allocateResultImage(target.width, target.height, Contents::Uninitialized);
    if (out.isNull())
        return {};
    uchar *outBits = out.bits();
    const qsizetype outStride = out.bytesPerLine();
    const SourceRows rows = rowsOf(src);
    parallelRows(target.height, [&](int begin, int end) {
        std::vector<uchar> line;
        plan.rows(rows, begin, end, outBits, outStride, line);
    });
    return Bitmap(std::move(out));
#else
    return plain::resampleAxisAligned(source, planeToSource, target);
#endif
}

Bitmap resampleAxisAligned(const PictureRows &source, const Homography &planeToSource,
                           const RenderTarget &target)
{
#if LUSTRAVA_X86_KERNELS
    // A band's buffer at most, and what a thread keeps of it for the next resample.
    constexpr qint64 maxBandBytes = qint64(64) << 20, keptBandBytes = qint64(4) << 20;
    if (activeKernels() != Kernels::Plain && planeToSource.isAxisAligned() && source.width() > 0
        && source.height() > 0) {
        const AxisPlan plan(source.width(), source.height(), planeToSource, target);
        if (!plan.isIdentity(target.width, source.height()) || target.height != source.height()) {
            QImage out = allocateResultImage(target.width, target.height, Contents::Uninitialized);
            if (out.isNull())
                return {};
            uchar *outBits = out.bits();
            const qsizetype outStride = out.bytesPerLine();
            const qsizetype rowBytes = qsizetype(source.width()) * 4;
            // Output rows go a handful at a time, each from the source rows it reads made into a buffer
            // that stays in cache; rows at the handfuls' edges are made twice. A warp makes rows best
            // some hundred at a time: as many output rows as read about 128 source rows.
            const int sourceRows = std::clamp(int((1 << 20) / rowBytes), 8, 128);
            const int handful = std::clamp(int(qint64(sourceRows) * target.height / source.height()), 2, 128);
            // Any handful lies within one of these windows: past a bound on its buffer, the whole source.
            bool bounded = true;
            for (int j = 0; j < target.height && bounded; j += handful) {
                int first = 0, last = -1;
                plan.sourceRowsOf(j, std::min(target.height, j + 2 * handful), &first, &last);
                // An empty range's ends are far apart the wrong way round: no subtraction in int.
                bounded = last < first || (qint64(last) - first + 1) * rowBytes <= maxBandBytes;
            }
            if (bounded) {
                parallelRows(target.height, [&](int begin, int end) {
                    // Kept per thread: fresh buffers of this size would be fresh pages on every rebuild.
                    thread_local std::vector<uchar> line, buffer;
                    const int handfuls = (end - begin + handful - 1) / handful;
                    for (int k = 0; k < handfuls; ++k) {
                        const int j = begin + int(qint64(end - begin) * k / handfuls);
                        const int next = begin + int(qint64(end - begin) * (k + 1) / handfuls);
                        int first = 0, last = -1;
                        plan.sourceRowsOf(j, next, &first, &last);
                        if (last >= first) {
                            buffer.resize(size_t(last - first + 1) * size_t(rowBytes));
                            source.render(first, last - first + 1, buffer.data(), rowBytes);
                        }
                        const SourceRows rows { buffer.data(), rowBytes, first, source.width() };
                        plan.rows(rows, j, next, outBits, outStride, line);
                    }
                    if (buffer.capacity() > size_t(keptBandBytes))
                        std::vector<uchar>().swap(buffer);
                });
                return Bitmap(std::move(out));
            }
        }
    }
#endif
    const QImage whole = renderAllRows(source);
    if (whole.isNull())
        return {};
    return resampleAxisAligned(Bitmap(whole), planeToSource, target);
}

} // namespace lustrava
