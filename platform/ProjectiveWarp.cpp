#include "Resample.h"

#include "ColumnWarp.h"
#include "Kernels.h"
#include "Parallel.h"
#include "ResamplePlain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#if LUSTRAVA_X86_KERNELS
#include <immintrin.h>
#endif

namespace lustrava {

// Whether every pixel centre of the target lands within a hair of a source pixel centre at one whole-pixel
// offset; then the bilinear weights all quantise to 0 or 256 and the warp is a copy. Gives the offset.
bool isWholePixelShift(const Homography &h, const RenderTarget &t, int sourceHeight, int *dx, int *dy)
{
    constexpr double e = 1e-7;
    auto sourceOf = [&](int i, int j) {
        const QPointF p = h.map({ t.x0 + i + 0.5, t.y0 + t.height - j - 0.5 });
        return QPointF(p.x() - 0.5, (sourceHeight - p.y()) - 0.5);
    };
    const QPointF origin = sourceOf(0, 0);
    const double rx = std::round(origin.x()), ry = std::round(origin.y());
    if (!std::isfinite(rx) || !std::isfinite(ry) || std::abs(rx) > 1e9 || std::abs(ry) > 1e9)
        return false;
    const int lastI = t.width - 1, lastJ = t.height - 1;
    const int probes[5][2]
        = { { 0, 0 }, { lastI, 0 }, { 0, lastJ }, { lastI, lastJ }, { lastI / 2, lastJ / 2 } };
    for (const auto &probe : probes) {
        const QPointF f = sourceOf(probe[0], probe[1]);
        if (!(std::abs(f.x() - (probe[0] + rx)) < e && std::abs(f.y() - (probe[1] + ry)) < e))
            return false;
    }
    *dx = int(rx);
    *dy = int(ry);
    return true;
}

#if LUSTRAVA_X86_KERNELS
namespace {

struct WarpSource
{
    const uchar *bits;
    qsizetype stride;
    int width;
    int height;
};

// Bilinear blend of a 2 x 2 block: top holds the upper left and right pixels (8 bytes), bottom the
// lower ones. Each lerp is (a (256 - w) + b w + 128) >> 8, in 16-bit lanes that cannot overflow.
inline void blend2x2(const uchar *top, const uchar *bottom, int wx, int wy, uchar *out)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(128);
    const __m128i wxv = _mm_set_epi16(short(wx), short(wx), short(wx), short(wx), short(256 - wx),
                                      short(256 - wx), short(256 - wx), short(256 - wx));
    __m128i a = _mm_mullo_epi16(
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(top)), zero), wxv);
    __m128i b = _mm_mullo_epi16(
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(bottom)), zero), wxv);
    a = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(a, _mm_srli_si128(a, 8)), half), 8);
    b = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(b, _mm_srli_si128(b, 8)), half), 8);
    const __m128i wyv = _mm_set_epi16(short(wy), short(wy), short(wy), short(wy), short(256 - wy),
                                      short(256 - wy), short(256 - wy), short(256 - wy));
    __m128i v = _mm_mullo_epi16(_mm_unpacklo_epi64(a, b), wyv);
    v = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, _mm_srli_si128(v, 8)), half), 8);
    const int packed = _mm_cvtsi128_si32(_mm_packus_epi16(v, zero));
    std::memcpy(out, &packed, 4);
}

inline void copyOrZero(const WarpSource &s, int x, int y, uchar *to)
{
    if (x < 0 || y < 0 || x >= s.width || y >= s.height)
        std::memset(to, 0, 4);
    else
        std::memcpy(to, s.bits + y * s.stride + x * 4, 4);
}

// The bilinear sample whose upper-left neighbour is (x0, y0); neighbours outside the source are
// transparent.
[[gnu::always_inline]] inline void blendAt(const WarpSource &s, int x0, int y0, int wx, int wy, uchar *out)
{
    if (x0 >= 0 && y0 >= 0 && x0 + 1 < s.width && y0 + 1 < s.height) {
        const uchar *p = s.bits + y0 * s.stride + x0 * 4;
        blend2x2(p, p + s.stride, wx, wy, out);
        return;
    }
    alignas(8) uchar top[8], bottom[8];
    copyOrZero(s, x0, y0, top);
    copyOrZero(s, x0 + 1, y0, top + 4);
    copyOrZero(s, x0, y0 + 1, bottom);
    copyOrZero(s, x0 + 1, y0 + 1, bottom + 4);
    blend2x2(top, bottom, wx, wy, out);
}

// The mapping along one output row: the source position of column centre X is
// ((a X + bu) / (g X + bw), (d X + bv) / (g X + bw)).
struct RowMapping
{
    double a, bu, d, bv, g, bw;

    RowMapping(const Homography &h, double Y)
        : a(h.m[0]), bu(h.m[1] * Y + h.m[2]), d(h.m[3]), bv(h.m[4] * Y + h.m[5]), g(h.m[6]),
          bw(h.m[7] * Y + h.m[8])
    { }
};

// One output pixel of the warp: the arithmetic every path shares.
[[gnu::always_inline]] inline void warpPixel(const WarpSource &s, const RowMapping &m, double X, uchar *out)
{
    const double r = 1.0 / (m.g * X + m.bw);
    const double fx = (m.a * X + m.bu) * r - 0.5;
    const double fy = (s.height - (m.d * X + m.bv) * r) - 0.5;
    if (!(fx > -1 && fx < s.width && fy > -1 && fy < s.height)) {
        std::memset(out, 0, 4);
        return;
    }
    // fx, fy > -1, so truncating after adding one is the floor.
    const int x0 = int(fx + 1) - 1, y0 = int(fy + 1) - 1;
    const int wx = std::clamp(int((fx - x0) * 256 + 0.5), 0, 256);
    const int wy = std::clamp(int((fy - y0) * 256 + 0.5), 0, 256);
    blendAt(s, x0, y0, wx, wy, out);
}

// The fast form of a run of warpPixel calls: the coordinates of the whole run first, in loops the
// compiler vectorises (with AVX2 where the processor has it), then the blends. Same arithmetic.
struct RowScratch
{
    std::vector<double> fx, fy;
};

template<int Variant>
[[gnu::always_inline]] inline void warpCoordinatesOf(const RowMapping &m, double originX, int first,
                                                     int count, double height, double *fx, double *fy)
{
    for (int k = 0; k < count; ++k) {
        const double X = originX + (first + k) + 0.5;
        const double r = 1.0 / (m.g * X + m.bw);
        fx[k] = (m.a * X + m.bu) * r - 0.5;
        fy[k] = (height - (m.d * X + m.bv) * r) - 0.5;
    }
}

// The same loop compiled for AVX2 (wider registers, the same IEEE operations).
[[gnu::target("avx2")]] void warpCoordinatesAvx2(const RowMapping &m, double originX, int first, int count,
                                                 double height, double *fx, double *fy)
{
    warpCoordinatesOf<2>(m, originX, first, count, height, fx, fy);
}

void warpCoordinates(const RowMapping &m, double originX, int first, int count, double height, double *fx,
                     double *fy)
{
    if (activeKernels() >= Kernels::Avx2)
        warpCoordinatesAvx2(m, originX, first, count, height, fx, fy);
    else
        warpCoordinatesOf<1>(m, originX, first, count, height, fx, fy);
}

void warpRow(const WarpSource &s, const RowMapping &m, double originX, int first, int last, uchar *row,
             RowScratch &scratch)
{
    const int count = last - first;
    if (count <= 0)
        return;
    scratch.fx.resize(size_t(count));
    scratch.fy.resize(size_t(count));
    warpCoordinates(m, originX, first, count, s.height, scratch.fx.data(), scratch.fy.data());
    uchar *out = row + first * 4;
    constexpr int ahead = 24;
    for (int k = 0; k < count; ++k, out += 4) {
        if (k + ahead < count) {
            // The rows a tilted row reads change every few pixels; fetch them before they are needed.
            const double px = scratch.fx[k + ahead], py = scratch.fy[k + ahead];
            if (px > -1 && px < s.width - 1 && py > -1 && py < s.height - 1) {
                const uchar *p = s.bits + (int(py + 1) - 1) * s.stride + (int(px + 1) - 1) * 4;
                _mm_prefetch(reinterpret_cast<const char *>(p), _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char *>(p + s.stride), _MM_HINT_T0);
            }
        }
        const double fx = scratch.fx[k], fy = scratch.fy[k];
        if (!(fx > -1 && fx < s.width && fy > -1 && fy < s.height)) {
            std::memset(out, 0, 4);
            continue;
        }
        const int x0 = int(fx + 1) - 1, y0 = int(fy + 1) - 1;
        const int wx = std::clamp(int((fx - x0) * 256 + 0.5), 0, 256);
        const int wy = std::clamp(int((fy - y0) * 256 + 0.5), 0, 256);
        blendAt(s, x0, y0, wx, wy, out);
    }
}

// The columns of row Y that the mapped source (grown by a pixel for the soft edge) can touch.
std::pair<int, int> rowSpan(const QPointF quad[4], double Y, const RenderTarget &t)
{
    double lo = INFINITY, hi = -INFINITY;
    for (int k = 0; k < 4; ++k) {
        const QPointF a = quad[k], b = quad[(k + 1) % 4];
        if ((a.y() <= Y && b.y() >= Y) || (b.y() <= Y && a.y() >= Y)) {
            const double x = a.y() == b.y() ? a.x() : a.x() + (Y - a.y()) / (b.y() - a.y()) * (b.x() - a.x());
            lo = std::min({ lo, x, a.y() == b.y() ? b.x() : x });
            hi = std::max({ hi, x, a.y() == b.y() ? b.x() : x });
        }
    }
    if (!(lo <= hi))
        return { 0, 0 };
    const int first = int(std::max(std::floor(lo - t.x0) - 2, 0.0));
    const int last = int(std::min(std::ceil(hi - t.x0) + 2, double(t.width)));
    return { first, std::max(first, last) };
}

} // namespace

Bitmap warpProjective(const Bitmap &source, const Homography &planeToSource, const RenderTarget &target)
{
    if (activeKernels() == Kernels::Plain)
        return plain::warpProjective(source, planeToSource, target);
    const Bitmap src = source.toResultLayout();
    if (src.isNull())
        return {};
    const WarpSource s { src.bits(), src.bytesPerRow(), src.width(), src.height() };

    int dx = 0, dy = 0;
    if (isWholePixelShift(planeToSource, target, src.height(), &dx, &dy)) {
        if (dx == 0 && dy == 0 && target.width == src.width() && target.height == src.height())
            return src;
        QImage out = allocateResultImage(target.width, target.height);
        if (out.isNull())
            return {};
        for (int j = 0; j < target.height; ++j) {
            const int sy = j + dy;
            if (sy < 0 || sy >= src.height())
                continue;
            const int first = std::max(0, -dx), last = std::min(target.width, src.width() - dx);
            if (first < last)
                std::memcpy(out.scanLine(j) + first * 4, src.row(sy) + (first + dx) * 4,
                            size_t(last - first) * 4);
        }
        return Bitmap(std::move(out));
    }

    // A tilt about a vertical axis keeps vertical lines vertical: warped by columns, a block at a time.
    if (planeToSource.m[1] == 0 && planeToSource.m[7] == 0) {
        ComposedCanvas canvas;
        canvas.width = src.width();
        canvas.height = src.height();
        canvas.top = src;
        if (const std::optional<ColumnWarp> warp = ColumnWarp::make(canvas, planeToSource, target))
            return warp->image();
    }

    // Each row's span is warped below and the rest of the row cleared there: no pixel is written twice.
    QImage out = allocateResultImage(target.width, target.height, Contents::Uninitialized);
    if (out.isNull())
        return {};
    uchar *outBits = out.bits();
    const qsizetype stride = out.bytesPerLine();
    const double Hr = target.height;

    const auto forward = planeToSource.inverted();
    QPointF quad[4];
    bool haveQuad = false;
    if (forward) {
        const QRectF grown(-1, -1, src.width() + 2, src.height() + 2);
        quad[0] = forward->map(grown.bottomLeft());
        quad[1] = forward->map(grown.bottomRight());
        quad[2] = forward->map(grown.topRight());
        quad[3] = forward->map(grown.topLeft());
        // A mapping that sends part of the source to infinity has no bounded quad; scan whole rows then.
        haveQuad = true;
        for (const QPointF &q : quad)
            haveQuad = haveQuad && std::isfinite(q.x()) && std::isfinite(q.y());
        const QPointF c = forward->map({ src.width() / 2.0, src.height() / 2.0 });
        const double w0 = planeToSource.m[6] * c.x() + planeToSource.m[7] * c.y() + planeToSource.m[8];
        for (const QPointF &q : quad) {
            const double w = planeToSource.m[6] * q.x() + planeToSource.m[7] * q.y() + planeToSource.m[8];
            haveQuad = haveQuad && (w > 0) == (w0 > 0);
        }
    }

    // Tiles keep the source rows a block of output reads close together, which spares the TLB: a row
    // of a tilted picture reads a slanted line across hundreds of source rows.
    constexpr int tileWidth = 64;
    parallelRows(
        target.height,
        [&](int begin, int end) {
            RowScratch scratch;
            std::vector<std::pair<int, int>> spans(size_t(end - begin));
            int left = target.width, right = 0;
            for (int j = begin; j < end; ++j) {
                const double Y = target.y0 + Hr - j - 0.5;
                spans[j - begin]
                    = haveQuad ? rowSpan(quad, Y, target) : std::pair<int, int> { 0, target.width };
                left = std::min(left, spans[j - begin].first);
                right = std::max(right, spans[j - begin].second);
                uchar *row = outBits + j * stride;
                const int first = std::min(spans[j - begin].first, target.width);
                const int last = std::clamp(spans[j - begin].second, first, target.width);
                std::memset(row, 0, size_t(first) * 4);
                std::memset(row + size_t(last) * 4, 0, size_t(target.width - last) * 4);
            }
            for (int tile = left; tile < right; tile += tileWidth) {
                for (int j = begin; j < end; ++j) {
                    const double Y = target.y0 + Hr - j - 0.5;
                    const int first = std::max(tile, spans[j - begin].first);
                    const int last = std::min(tile + tileWidth, spans[j - begin].second);
                    const RowMapping mapping(planeToSource, Y);
                    warpRow(s, mapping, target.x0, first, last, outBits + j * stride, scratch);
                }
            }
        },
        256);
    return Bitmap(std::move(out));
}

#else

Bitmap warpProjective(const Bitmap &source, const Homography &planeToSource, const RenderTarget &target)
{
    return plain::warpProjective(source, planeToSource, target);
}

#endif

} // namespace lustrava
