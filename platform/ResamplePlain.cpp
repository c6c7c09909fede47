#include "ResamplePlain.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lustrava::plain {

namespace {

// 14-bit fixed-point weights: 1.0 is 16384.
constexpr double one = 16384;

struct Weight
{
    int index; // source pixel along the axis, counted from the axis' origin side
    int q; // weight in 1/16384
};

// The weights output cell [lo, hi] of the plane (one pixel wide) gives the source pixels of an axis of
// n pixels mapped by source = scale * plane + offset.
std::vector<Weight> cellWeights(double scale, double offset, double lo, int n)
{
    std::vector<std::pair<int, double>> exact;
    const double footprint = std::abs(scale);
    if (footprint > 1 + 1e-12) {
        // Shrinking: each source pixel weighs by how much of the cell's image it covers.
        double a = scale * lo + offset;
        double b = scale * (lo + 1) + offset;
        if (a > b)
            std::swap(a, b);
        for (double m = std::floor(std::max(a, 0.0)); m < std::min(b, double(n)); m += 1) {
            const double covered = std::min(b, m + 1) - std::max(a, m);
            if (covered > 0)
                exact.push_back({ int(m), covered / footprint });
        }
    } else if (footprint > 0) {
        // Growing (or keeping the size): linear between the two pixel centres around the cell's centre.
        const double centre = scale * (lo + 0.5) + offset;
        if (centre >= 0 && centre <= n) {
            const double f = std::clamp(centre - 0.5, 0.0, double(n - 1));
            const double left = std::floor(f);
            exact.push_back({ int(left), 1 - (f - left) });
            if (f - left > 0)
                exact.push_back({ int(left) + 1, f - left });
        }
    }
    // Quantise each weight; the heaviest (the first of equals) takes what makes the sum the rounded
    // coverage, so a fully covered cell sums to exactly 1.
    std::vector<Weight> weights;
    double coverage = 0;
    int sum = 0;
    for (const auto &[index, w] : exact) {
        coverage += w;
        const int q = int(std::lround(w * one));
        if (q != 0) {
            weights.push_back({ index, q });
            sum += q;
        }
    }
    if (weights.empty())
        return weights;
    Weight *heaviest = &weights[0];
    for (Weight &w : weights)
        if (w.q > heaviest->q)
            heaviest = &w;
    heaviest->q += int(std::lround(std::min(coverage, 1.0) * one)) - sum;
    if (heaviest->q <= 0)
        weights.clear();
    return weights;
}

uchar roundedByte(long long weighted)
{
    return uchar(std::min<long long>((weighted + 8192) / 16384, 255));
}

} // namespace

Bitmap resampleAxisAligned(const Bitmap &source, const Homography &planeToSource, const RenderTarget &target)
{
    const Bitmap src = source.toResultLayout();
    if (src.isNull() || !planeToSource.isAxisAligned())
        return {};
    QImage out = allocateResultImage(target.width, target.height);
    if (out.isNull())
        return {};
    const auto &m = planeToSource.m;
    for (int j = 0; j < target.height; ++j) {
        // Row j from the top is cell target.height - 1 - j from the bottom; source rows likewise.
        const std::vector<Weight> ys
            = cellWeights(m[4], m[5], target.y0 + (target.height - 1 - j), src.height());
        uchar *row = out.scanLine(j);
        for (int i = 0; i < target.width; ++i) {
            const std::vector<Weight> xs = cellWeights(m[0], m[2], target.x0 + i, src.width());
            for (int c = 0; c < 4; ++c) {
                // Down the columns first, each rounded to a byte, then across.
                long long across = 0;
                for (const Weight &x : xs) {
                    long long down = 0;
                    for (const Weight &y : ys)
                        down += src.row(src.height() - 1 - y.index)[x.index * 4 + c] * y.q;
                    across += roundedByte(down) * x.q;
                }
                row[i * 4 + c] = roundedByte(across);
            }
        }
    }
    return Bitmap(std::move(out));
}

Bitmap warpProjective(const Bitmap &source, const Homography &planeToSource, const RenderTarget &target)
{
    const Bitmap src = source.toResultLayout();
    if (src.isNull())
        return {};
    QImage out = allocateResultImage(target.width, target.height);
    if (out.isNull())
        return {};
    const auto &m = planeToSource.m;
    const int sw = src.width(), sh = src.height();
    const auto texel = [&](int x, int y, int c) -> int {
        return x < 0 || y < 0 || x >= sw || y >= sh ? 0 : src.row(y)[x * 4 + c];
    };
    const auto lerp = [](int a, int b, int w) {
        return (a * (256 - w) + b * w + 128) >> 8;
    };
    for (int j = 0; j < target.height; ++j) {
        const double Y = target.y0 + double(target.height) - j - 0.5;
        uchar *row = out.scanLine(j);
        for (int i = 0; i < target.width; ++i) {
            const double X = target.x0 + i + 0.5;
            // The pixel centre's source point, with the source's rows counted from the top.
            const double r = 1.0 / (m[6] * X + (m[7] * Y + m[8]));
            const double sx = (m[0] * X + (m[1] * Y + m[2])) * r - 0.5;
            const double sy = (sh - (m[3] * X + (m[4] * Y + m[5])) * r) - 0.5;
            if (!(sx > -1 && sx < sw && sy > -1 && sy < sh))
                continue; // transparent
            const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
            const int wx = std::clamp(int((sx - x0) * 256 + 0.5), 0, 256);
            const int wy = std::clamp(int((sy - y0) * 256 + 0.5), 0, 256);
            for (int c = 0; c < 4; ++c) {
                const int top = lerp(texel(x0, y0, c), texel(x0 + 1, y0, c), wx);
                const int bottom = lerp(texel(x0, y0 + 1, c), texel(x0 + 1, y0 + 1, c), wx);
                row[i * 4 + c] = uchar(lerp(top, bottom, wy));
            }
        }
    }
    return Bitmap(std::move(out));
}

} // namespace lustrava::plain
