// The vector kernel families one by one, at each level this processor runs: a 3000 × 2000 picture's
// rows through each family's public face.

#include "BenchSupport.h"

#include "adapters/viewer/ViewerPixels.h"
#include "platform/Kernels.h"
#include "platform/PngRowFilter.h"

#include <QImage>

#include <string>
#include <vector>

using namespace lustrava;

namespace {

// Row buffers, loops and the fade all derive from these two; height must stay above 1, since the
// fade divides by height - 1.
constexpr int width = 3000, height = 2000;

// The photo fading out downwards, as a reflection does: every alpha from opaque to clear.
const QImage &fadingPicture()
{
    // Built on the first call and kept, so every kernel level is measured on the same pixels.
    static const QImage picture = [] {
        QImage image = bench::photoLikeBitmap(width, height).image();
        for (int y = 0; y < height; ++y) {
            uchar *row = image.scanLine(y);
            // Integer steps from 255 in row 0, through 128 in row 1000 (255 - 127), to 0 in row
            // 1999.
            const int alpha = 255 - y * 255 / (height - 1);
            // Colour is scaled along with alpha because the format is premultiplied: no colour
            // byte may exceed its alpha. A 200 at alpha 128 becomes 100.
            for (int x = 0; x < width * 4; ++x)
                row[x] = uchar(row[x] * alpha / 255);
            for (int x = 0; x < width; ++x)
                row[x * 4 + 3] = uchar(alpha);
        }
        return image;
    }();
    return picture;
}

void viewerOverBoard(benchmark::State &state, Kernels kernels)
{
    // Must be a named object: an unnamed temporary would be destroyed before the loop starts.
    const ScopedKernelsForTesting use(kernels);
    const Checkerboard board { 0xffccccccu, 0xfff2f2f2u, 8 };
    QImage target;
    for (auto _ : state) {
        convertForDrawingOver(fadingPicture(), board, QPoint(0, 0), target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

void viewerConvert(benchmark::State &state, Kernels kernels)
{
    const ScopedKernelsForTesting use(kernels);
    // Lives outside the loop, so each pass is handed the image the previous one left.
    QImage target;
    for (auto _ : state) {
        convertForDrawing(fadingPicture(), target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

void pngRows(benchmark::State &state, Kernels kernels)
{
    const ScopedKernelsForTesting use(kernels);
    const QImage &picture = fadingPicture();
    const qsizetype rowBytes = qsizetype(width) * 4;
    // Two buffers take turns: at y = 5, row 5 goes into rows[1] while rows[0] still holds row 4,
    // the row above that the filter needs.
    std::vector<uint8_t> rows[2] = { std::vector<uint8_t>(size_t(rowBytes + PngRows::rowPadding)),
                                     std::vector<uint8_t>(size_t(rowBytes + PngRows::rowPadding)) };
    // One byte more than the pixels, since a filtered PNG row starts with its filter type.
    std::vector<uint8_t> out(size_t(rowBytes + 1));
    for (auto _ : state) {
        for (int y = 0; y < height; ++y) {
            // Pixels start after the padding, which the vector sets to zero; PNG counts bytes left
            // of the first pixel as zero.
            uint8_t *cur = rows[y % 2].data() + PngRows::rowPadding;
            PngRows::straightRow(picture.constScanLine(y), width, true, cur);
            PngRows::filterRow(cur, rows[(y + 1) % 2].data() + PngRows::rowPadding, rowBytes, out.data());
        }
        benchmark::DoNotOptimize(out.data());
    }
}

// The filters alone, on rows already straight: a whole photo's rows, each against the one above.
void pngFilter(benchmark::State &state, Kernels kernels)
{
    const ScopedKernelsForTesting use(kernels);
    const qsizetype rowBytes = qsizetype(width) * 4, stride = rowBytes + PngRows::rowPadding;
    static const std::vector<uint8_t> rows = [&] {
        const QImage photo = bench::photoLikeBitmap(width, height).image();
        // One slot more than the picture has rows: photo row y sits in slot y + 1, and slot 0
        // stays zero as the row above the first. Filled before the loop, so straightening is not
        // timed.
        std::vector<uint8_t> straight(size_t(stride * (height + 1)));
        for (int y = 0; y < height; ++y)
            PngRows::straightRow(photo.constScanLine(y), width, true,
                                 straight.data() + (y + 1) * stride + PngRows::rowPadding);
        return straight;
    }();
    std::vector<uint8_t> out(size_t(rowBytes + 1));
    for (auto _ : state) {
        for (int y = 0; y < height; ++y)
            PngRows::filterRow(rows.data() + (y + 1) * stride + PngRows::rowPadding,
                               rows.data() + y * stride + PngRows::rowPadding, rowBytes, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Registration has to come before runBenchmarks, which runs only what is registered by then.
    for (const Kernels kernels : runnableKernels()) {
        const std::string level = kernelsName(kernels);
        benchmark::RegisterBenchmark(("viewer_over_board/" + level).c_str(), viewerOverBoard, kernels)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("viewer_convert/" + level).c_str(), viewerConvert, kernels)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("png_filter/" + level).c_str(), pngFilter, kernels)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("png_rows/" + level).c_str(), pngRows, kernels)
            ->Unit(benchmark::kMillisecond);
    }
    return bench::runBenchmarks(argc, argv);
}
