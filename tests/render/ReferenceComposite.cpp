#include "ReferenceComposite.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace lustrava::reference {

namespace {

// Pixels as floats, 0 to 255, premultiplied.
struct Plane
{
    int w = 0, h = 0;
    std::vector<std::array<float, 4>> p;
    Plane(int width, int height) : w(width), h(height), p(size_t(width) * height, { 0, 0, 0, 0 }) { }
    std::array<float, 4> &at(int x, int y) { return p[size_t(y) * w + x]; }
    std::array<float, 4> get(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return { 0, 0, 0, 0 };
        return p[size_t(y) * w + x];
    }
};

Plane fromImage(const QImage &image)
{
    const QImage in = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    Plane plane(in.width(), in.height());
    for (int y = 0; y < in.height(); ++y)
        for (int x = 0; x < in.width(); ++x)
            for (int c = 0; c < 4; ++c)
                plane.at(x, y)[c] = in.constScanLine(y)[x * 4 + c];
    return plane;
}

QImage toImage(const Plane &plane)
{
    QImage out(plane.w, plane.h, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < plane.h; ++y)
        for (int x = 0; x < plane.w; ++x)
            for (int c = 0; c < 4; ++c)
                out.scanLine(y)[x * 4 + c] = uchar(std::clamp(std::lround(plane.get(x, y)[c]), 0L, 255L));
    return out;
}

// Bytes, as every step's result is a bitmap.
void quantise(Plane &plane)
{
    for (auto &px : plane.p)
        for (float &v : px)
            v = float(std::clamp(std::lround(v), 0L, 255L));
}

// One output pixel along an axis of n source pixels, covering source coordinates [a, b]: the mean over
// the interval when it is wider than a pixel (beyond the source counts as transparent), else the linear
// value at its centre between pixel centres, held at the edge pixels, none beyond the source.
template<typename Sample>
std::array<float, 4> alongAxis(double a, double b, int n, const Sample &sample)
{
    std::array<float, 4> sum { 0, 0, 0, 0 };
    if (b - a > 1 + 1e-9) {
        for (int m = std::max(0, int(std::floor(a))); m < n && m < b; ++m) {
            const double part = std::min(b, double(m + 1)) - std::max(a, double(m));
            if (part <= 0)
                continue;
            const auto v = sample(m);
            for (int c = 0; c < 4; ++c)
                sum[c] += float(v[c] * part / (b - a));
        }
        return sum;
    }
    const double centre = (a + b) / 2;
    if (centre < 0 || centre > n)
        return sum;
    const double f = std::clamp(centre - 0.5, 0.0, double(n - 1));
    const int i = int(std::floor(f));
    const double t = f - i;
    const auto lo = sample(i);
    const auto hi = sample(std::min(i + 1, n - 1));
    for (int c = 0; c < 4; ++c)
        sum[c] = float(lo[c] * (1 - t) + hi[c] * t);
    return sum;
}

void over(std::array<float, 4> &dst, const std::array<float, 4> &src)
{
    const float keep = 1 - src[3] / 255;
    for (int c = 0; c < 4; ++c)
        dst[c] = std::min(255.0f, src[c] + dst[c] * keep);
}

std::optional<Plane> stripPlane(const Plane &picture, const Settings &s)
{
    const int w = picture.w, h = picture.h;
    // The mirror squashed: h2 rows; the rendered rows start at the bottom, so a fraction of a row is lost
    // on the side nearest the picture.
    const double scale = double(s.perspectiveHeight) / 100;
    const double exact = h * scale;
    if (!(exact >= 1))
        return std::nullopt;
    const int h2 = int(exact);
    Plane S(w, h2);
    for (int j = 0; j < h2; ++j) {
        // Row j from the top covers [exact - h2 + j, exact - h2 + j + 1] of the squashed mirror, measured
        // downwards from the picture's bottom edge; divided by the scale, the picture's rows from its bottom.
        const double a = (exact - h2 + j) / scale, b = (exact - h2 + j + 1) / scale;
        for (int x = 0; x < w; ++x)
            S.at(x, j)
                = alongAxis(a, b, h, [&](int fromBottom) { return picture.get(x, h - 1 - fromBottom); });
    }
    quantise(S);

    // Spread, fade and dim, in the reflection's own arithmetic.
    const int c = int(double(s.perspectiveWidth) / 100 * w);
    const int W2 = w + 2 * c;
    if (W2 <= 0)
        return std::nullopt;
    Plane out(W2, h2);
    const double F = double(s.start * float(h2 - 1)) / 100;
    const float e = s.gradient / 10.0f;
    for (int y = 0; y < h2; ++y) {
        const int u = int(double(h2 - y) * double(c) / double(h2));
        const double left = u, right = double(W2 - u);
        const double step = double(w - 1) / (right - left);
        float ratio = 1;
        if (h2 > 1) {
            const double v = std::clamp(double(h2 - 1 - y) + F, 0.0, double(h2 - 1));
            ratio = float(v) / float(h2 - 1);
        }
        const double k = double(std::pow(ratio, e) * s.alpha) / 255;
        for (int x = 0; x < W2; ++x) {
            if (x < left || x > right)
                continue;
            const double sx = (x - left) * step;
            const int i0 = std::clamp(int(std::floor(sx)), 0, w - 1);
            const int i1 = std::clamp(int(std::ceil(sx)), 0, w - 1);
            const double t = sx - std::floor(sx);
            for (int ch = 0; ch < 4; ++ch) {
                const double a = S.get(i0, y)[ch], b = S.get(i1, y)[ch];
                const int value = int(t * (b - a) + a);
                out.at(x, y)[ch] = float(std::clamp(int(value * k), 0, 255));
            }
        }
    }
    return out;
}

// Solves the 8 x 8 system of the projective mapping that carries (0, 0), (W, 0), (W, H), (0, H) onto
// the four points; the matrix row-major with its last entry 1.
std::array<double, 9> rectangleOnto(double W, double H, const double to[4][2])
{
    const double from[4][2] = { { 0, 0 }, { W, 0 }, { W, H }, { 0, H } };
    double A[8][9] = {};
    for (int k = 0; k < 4; ++k) {
        const double x = from[k][0], y = from[k][1], X = to[k][0], Y = to[k][1];
        double *r = A[2 * k];
        r[0] = x, r[1] = y, r[2] = 1, r[6] = -x * X, r[7] = -y * X, r[8] = X;
        r = A[2 * k + 1];
        r[3] = x, r[4] = y, r[5] = 1, r[6] = -x * Y, r[7] = -y * Y, r[8] = Y;
    }
    for (int col = 0; col < 8; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 8; ++r)
            if (std::abs(A[r][col]) > std::abs(A[pivot][col]))
                pivot = r;
        std::swap(A[col], A[pivot]);
        for (int r = 0; r < 8; ++r) {
            if (r == col || A[col][col] == 0)
                continue;
            const double f = A[r][col] / A[col][col];
            for (int k = col; k < 9; ++k)
                A[r][k] -= f * A[col][k];
        }
    }
    std::array<double, 9> m {};
    for (int k = 0; k < 8; ++k)
        m[k] = A[k][8] / A[k][k];
    m[8] = 1;
    return m;
}

std::optional<Plane> tiltPlane(const Plane &in, double p)
{
    const float q = float(p) / 100.0f;
    const float sn = float(std::sin(double(q) * 6.283185307179586));
    const float W = float(in.w), H = float(in.h);
    const float dx = std::abs(0.2f * W * (-sn));
    const float dy = (-sn) * (0.2f * H);
    // Bottom left, bottom right, top right, top left.
    const double to[4][2] = { { dx, (0.2f * H) * sn }, { W - dx, dy }, { W - dx, H - dy }, { dx, H + dy } };
    double x0 = to[0][0], x1 = x0, y0 = to[0][1], y1 = y0;
    for (const auto &pt : to) {
        x0 = std::min(x0, pt[0]), x1 = std::max(x1, pt[0]);
        y0 = std::min(y0, pt[1]), y1 = std::max(y1, pt[1]);
    }
    const int Wr = int(x1 - x0 + 1e-9), Hr = int(y1 - y0 + 1e-9);
    if (Wr < 1 || Hr < 1)
        return std::nullopt;
    const auto m = rectangleOnto(in.w, in.h, to);
    Plane out(Wr, Hr);
    for (int j = 0; j < Hr; ++j) {
        for (int i = 0; i < Wr; ++i) {
            const double X = x0 + i + 0.5, Y = y0 + Hr - j - 0.5;
            // The source point (u, v) that the mapping carries onto (X, Y): two linear equations.
            const double a11 = m[0] - X * m[6], a12 = m[1] - X * m[7], b1 = X * m[8] - m[2];
            const double a21 = m[3] - Y * m[6], a22 = m[4] - Y * m[7], b2 = Y * m[8] - m[5];
            const double det = a11 * a22 - a12 * a21;
            if (det == 0)
                continue;
            const double u = (b1 * a22 - a12 * b2) / det, v = (a11 * b2 - b1 * a21) / det;
            // Bilinear between pixel centres; beyond the picture is transparent.
            const double fx = u - 0.5, fy = (in.h - v) - 0.5;
            const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
            const double tx = fx - ix, ty = fy - iy;
            for (int c = 0; c < 4; ++c) {
                const double top = in.get(ix, iy)[c] * (1 - tx) + in.get(ix + 1, iy)[c] * tx;
                const double bottom = in.get(ix, iy + 1)[c] * (1 - tx) + in.get(ix + 1, iy + 1)[c] * tx;
                out.at(i, j)[c] = float(top * (1 - ty) + bottom * ty);
            }
        }
    }
    return out;
}

} // namespace

std::optional<QImage> strip(const QImage &picture, const Settings &settings)
{
    const auto s = stripPlane(fromImage(picture), settings);
    if (!s)
        return std::nullopt;
    return toImage(*s);
}

std::optional<QImage> tilt(const QImage &image, double imagePerspective)
{
    const auto t = tiltPlane(fromImage(image), imagePerspective);
    if (!t)
        return std::nullopt;
    return toImage(*t);
}

std::optional<QImage> composite(const QImage &pictureImage, const Settings &s)
{
    const Plane picture = fromImage(pictureImage);
    if (picture.w < 1 || picture.h < 1)
        return std::nullopt;
    const auto stripped = stripPlane(picture, s);
    if (!stripped)
        return std::nullopt;
    const int w = picture.w, h = picture.h, W2 = stripped->w, h2 = stripped->h;
    const int canvasW = std::max(w, W2);
    const double yPicture = (double(s.offset) / 100 + 1) * h2;
    const int canvasH = int(yPicture + h);
    Plane canvas(canvasW, canvasH);
    if (s.fill) {
        const float a = std::clamp(s.fillColor[3], 0.0f, 1.0f);
        const std::array<float, 4> colour
            = { float(std::lround(s.fillColor[0] * a * 255)), float(std::lround(s.fillColor[1] * a * 255)),
                float(std::lround(s.fillColor[2] * a * 255)), float(std::lround(a * 255)) };
        for (auto &px : canvas.p)
            over(px, colour);
    }
    // The strip along the bottom, stretched to the canvas's width when narrower.
    for (int y = 0; y < h2; ++y) {
        const int row = canvasH - h2 + y;
        for (int x = 0; x < canvasW; ++x) {
            const double a = double(x) * W2 / canvasW, b = double(x + 1) * W2 / canvasW;
            const auto v = alongAxis(a, b, W2, [&](int m) { return stripped->get(m, y); });
            std::array<float, 4> rounded;
            for (int c = 0; c < 4; ++c)
                rounded[c] = float(std::lround(v[c]));
            over(canvas.at(x, row), W2 == canvasW ? stripped->get(x, y) : rounded);
        }
    }
    // The picture above it, on whole pixels.
    const int xPicture = W2 / 2 - w / 2;
    const int top = canvasH - int(std::floor(yPicture)) - h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x + xPicture >= 0 && x + xPicture < canvasW && y + top >= 0 && y + top < canvasH)
                over(canvas.at(x + xPicture, y + top), picture.get(x, y));
    quantise(canvas);
    const auto tilted = tiltPlane(canvas, s.imagePerspective);
    return toImage(tilted ? *tilted : canvas);
}

} // namespace lustrava::reference
