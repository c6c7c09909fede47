// The whole reflection job done with libvips, for bench/compare: the picture with an alpha band, its
// mirror squashed to the strip's height, faded along a power curve and dimmed, joined below it, then
// tilted by a projective mapim and written as PNG. Built and run by bench/compare only:
//   vips-reflection IN.jpg OUT.png HEIGHT% EXPONENT OPACITY  sx sy dx dy  (four source/destination pairs)
#include <vips/vips8>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

using vips::VImage;

namespace {

// The 3 x 3 projective map (h33 = 1) taking each of the four points from to its partner in to.
std::array<double, 9> homography(const std::array<std::pair<double, double>, 4> &from,
                                 const std::array<std::pair<double, double>, 4> &to)
{
    double m[8][9] = {};
    for (int i = 0; i < 4; ++i) {
        const auto [x, y] = from[size_t(i)];
        const auto [u, v] = to[size_t(i)];
        const double a[9] = { x, y, 1, 0, 0, 0, -u * x, -u * y, u };
        const double b[9] = { 0, 0, 0, x, y, 1, -v * x, -v * y, v };
        for (int k = 0; k < 9; ++k) {
            m[2 * i][k] = a[k];
            m[2 * i + 1][k] = b[k];
        }
    }
    for (int c = 0; c < 8; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 8; ++r)
            if (std::fabs(m[r][c]) > std::fabs(m[pivot][c]))
                pivot = r;
        for (int k = 0; k < 9; ++k)
            std::swap(m[c][k], m[pivot][k]);
        for (int r = 0; r < 8; ++r) {
            if (r == c)
                continue;
            const double f = m[r][c] / m[c][c];
            for (int k = c; k < 9; ++k)
                m[r][k] -= f * m[c][k];
        }
    }
    std::array<double, 9> h {};
    for (int i = 0; i < 8; ++i)
        h[size_t(i)] = m[i][8] / m[i][i];
    h[8] = 1;
    return h;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 22) {
        std::fprintf(stderr, "usage: %s IN OUT HEIGHT%% EXPONENT OPACITY then 4 x (sx sy dx dy)\n", argv[0]);
        return 2;
    }
    if (VIPS_INIT(argv[0]))
        vips_error_exit(nullptr);
    const double height = std::atof(argv[3]) / 100, exponent = std::atof(argv[4]),
                 opacity = std::atof(argv[5]);
    std::array<std::pair<double, double>, 4> source, destination;
    for (int i = 0; i < 4; ++i) {
        source[size_t(i)] = { std::atof(argv[6 + 4 * i]), std::atof(argv[7 + 4 * i]) };
        destination[size_t(i)] = { std::atof(argv[8 + 4 * i]), std::atof(argv[9 + 4 * i]) };
    }

    VImage picture = VImage::new_from_file(argv[1]).colourspace(VIPS_INTERPRETATION_sRGB);
    if (!picture.has_alpha())
        picture = picture.bandjoin(255);
    const int w = picture.width(), h = picture.height();

    // Flip, squash, fade and dim.
    VImage strip = picture.flip(VIPS_DIRECTION_VERTICAL)
                       .resize(1, VImage::option()->set("vscale", height)->set("kernel", VIPS_KERNEL_LINEAR));
    const int sh = strip.height();
    VImage fade = (1 - VImage::xyz(1, sh)[1] / double(sh)).pow(exponent) * opacity;
    fade = fade.embed(0, 0, w, sh, VImage::option()->set("extend", VIPS_EXTEND_COPY));
    strip = strip.extract_band(0, VImage::option()->set("n", 3))
                .bandjoin(strip[3] * fade / 255)
                .cast(VIPS_FORMAT_UCHAR);

    // Join, then tilt: every pixel of the result looks up its place on the flat canvas.
    const VImage canvas = picture.join(strip, VIPS_DIRECTION_VERTICAL).premultiply();
    double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
    for (const auto &[x, y] : destination) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
    }
    const int ow = int(std::ceil(right - left)), oh = int(std::ceil(bottom - top));
    for (auto &[x, y] : destination)
        x -= left, y -= top;
    const std::array<double, 9> m = homography(destination, source);
    const VImage xy = VImage::xyz(ow, oh);
    const VImage x = xy[0], y = xy[1];
    const VImage d = x * m[6] + y * m[7] + m[8];
    const VImage index = ((x * m[0] + y * m[1] + m[2]) / d).bandjoin((x * m[3] + y * m[4] + m[5]) / d);
    const VImage tilted
        = canvas
              .mapim(index,
                     VImage::option()->set("interpolate", vips::VInterpolate::new_from_name("bilinear")))
              .unpremultiply()
              .cast(VIPS_FORMAT_UCHAR);
    tilted.pngsave(argv[2], VImage::option()->set("compression", 1));
    vips_shutdown();
    return 0;
}
