#include "StripKernel.h"

#include "platform/Parallel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace lustrava {

namespace {

inline uchar storeByte(double v)
{
    // Only settings outside the controls' ranges leave 0..255; clamp rather than wrap.
    if (!(v > 0))
        return 0;
    return v >= 255 ? 255 : uchar(int(v));
}

struct RowGeometry
{
    double left;
    double right;
    double step;
};

inline RowGeometry rowGeometry(int y, int h2, int c, int w, int W2)
{
    const int u = int((double(h2 - y) * double(c)) / double(h2));
    const double left = u;
    const double right = double(W2 - u);
    return {left, right, double(w - 1) / (right - left)};
}

inline int clampIndex(double v, int w)
{
    const int i = int(v);
    return i < 0 ? 0 : (i >= w ? w - 1 : i);
}

void plainRow(const uchar *s, uchar *out, int y, int h2, int w, int W2, const StripParameters &p, int n)
{
    const RowGeometry g = rowGeometry(y, h2, p.spread, w, W2);
    const double k = stripRowFactor(y, h2, p);
    for (int x = 0; x < W2; ++x) {
        if (!(g.left <= x && x <= g.right))
            continue;
        const double sx = (x - g.left) * g.step;
        if (sx < 0)
            continue;
        for (int j = 0; j < n; ++j) {
            const int i0 = clampIndex(std::floor(sx), w);
            const int i1 = clampIndex(std::ceil(sx), w);
            double whole;
            const double t = std::modf(sx, &whole);
            const int a = s[i0 * n + j], b = s[i1 * n + j];
            const int value = int(t * (b - a) + a);
            out[x * n + j] = storeByte(value * k);
        }
    }
}

void fastRow(const uchar *s, uchar *out, int y, int h2, int w, int W2, const StripParameters &p)
{
    const double k = stripRowFactor(y, h2, p);
    std::array<uchar, 256> lut;
    uchar any = 0;
    for (int v = 0; v < 256; ++v) {
        lut[v] = storeByte(v * k);
        any |= lut[v];
    }
    if (!any)
        return; // the row stays transparent
    const RowGeometry g = rowGeometry(y, h2, p.spread, w, W2);
    const int first = std::max(0, int(std::ceil(g.left)));
    const int last = std::min(W2 - 1, int(std::floor(g.right)));
    for (int x = first; x <= last; ++x) {
        const double sx = (x - g.left) * g.step;
        if (sx < 0)
            continue;
        const int i0 = clampIndex(std::floor(sx), w);
        const int i1 = clampIndex(std::ceil(sx), w);
        const double t = sx - std::floor(sx);
        const uchar *a = s + i0 * 4;
        const uchar *b = s + i1 * 4;
        uchar *o = out + x * 4;
        for (int j = 0; j < 4; ++j)
            o[j] = lut[int(t * (b[j] - a[j]) + a[j])];
    }
}

} // namespace

double stripRowFactor(int y, int h2, const StripParameters &p)
{
    const double F = double(p.fadeStart * float(h2 - 1)) / 100;
    const float e = p.gradient / 10.0f;
    float ratio = 1;
    if (h2 > 1) {
        const double v = std::clamp(double(h2 - 1 - y) + F, 0.0, double(h2 - 1));
        ratio = float(v) / float(h2 - 1);
    }
    return double(std::pow(ratio, e) * p.alpha) / 255;
}

Bitmap spreadAndFade(const Bitmap &squashedInput, const StripParameters &p, KernelMode mode)
{
    const Bitmap squashed = squashedInput.toResultLayout();
    if (squashed.isNull())
        return {};
    const int w = squashed.width(), h2 = squashed.height();
    const int n = squashed.bitsPerPixel() / squashed.bitsPerComponent();
    const qint64 wide = qint64(w) + 2 * qint64(p.spread);
    if (wide <= 0 || wide > maxCanvasPixels / h2)
        return {};
    const int W2 = int(wide);
    QImage out = allocateResultImage(W2, h2);
    if (out.isNull())
        return {};
    uchar *bits = out.bits();
    const qsizetype stride = out.bytesPerLine();
    if (mode == KernelMode::Plain) {
        for (int y = 0; y < h2; ++y)
            plainRow(squashed.row(y), bits + y * stride, y, h2, w, W2, p, n);
    } else {
        parallelRows(h2, [&](int begin, int end) {
            for (int y = begin; y < end; ++y)
                fastRow(squashed.row(y), bits + y * stride, y, h2, w, W2, p);
        });
    }
    return Bitmap(std::move(out));
}

} // namespace lustrava
