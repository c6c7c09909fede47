// A tall JPEG of one scan is decoded in parts on several threads; the pixels, and the refusal of a
// damaged or short file, are the same as one thread's for every kind of file.

#include "ThreadCount.h"

#include "platform/JpegScaledDecoder.h"
#include "platform/PictureIO.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include <jpeglib.h>

using namespace lustrava;

namespace {

// One way of encoding the test picture; jpegOf turns these fields into libjpeg settings.
struct Kind
{
    const char *name;
    J_COLOR_SPACE space;
    int components;
    int h0, v0; // the first component's sampling; the others are 1 x 1
    // Rows of MCUs between restart markers; 0 writes none.
    int restartRows = 0;
    bool progressive = false;
};

// The damage test takes the first entry, so the order matters there.
const Kind kinds[] = {
    { "4:2:0", JCS_YCbCr, 3, 2, 2 },
    { "4:2:2", JCS_YCbCr, 3, 2, 1 },
    { "4:4:0", JCS_YCbCr, 3, 1, 2 },
    { "4:4:4 with restarts", JCS_YCbCr, 3, 1, 1, 3 },
    { "grey", JCS_GRAYSCALE, 1, 1, 1 },
    { "CMYK", JCS_CMYK, 4, 1, 1 },
    { "progressive", JCS_YCbCr, 3, 2, 2, 0, true },
};

// Smooth shading with grain, so that every block has detail and the chroma varies.
QByteArray jpegOf(const Kind &kind, int w, int h, uint32_t seed)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // A null buffer of size 0 makes jpeg_mem_dest allocate the memory itself, growing it as
    // needed; it stays the caller's to free.
    unsigned char *out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(w);
    info.image_height = JDIMENSION(h);
    info.input_components = kind.components;
    // Colour pictures are fed as RGB and converted by libjpeg; grey and CMYK go in as they are.
    // This has to come before jpeg_set_defaults, which picks the file's colour space from it.
    info.in_color_space = kind.space == JCS_YCbCr ? JCS_RGB : kind.space;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 88, TRUE);
    // Sampling is set after jpeg_set_defaults, which would overwrite it with its own factors.
    info.comp_info[0].h_samp_factor = kind.h0;
    info.comp_info[0].v_samp_factor = kind.v0;
    for (int c = 1; c < info.num_components; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    info.restart_in_rows = kind.restartRows;
    if (kind.progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::mt19937 rng(seed);
    std::vector<JSAMPLE> row(size_t(w) * size_t(kind.components));
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        // Each component gets its own slope plus grain of 0 to 23, wrapped at 256: at x = 10, y =
        // 4 the second one is 10 * 2 + 4 * 2 = 28 before the grain. The fourth component of CMYK
        // does not depend on y.
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < kind.components; ++c)
                row[size_t(x * kind.components + c)]
                    = JSAMPLE((x * (c + 1) + y * (3 - c) + int(rng() % 24)) & 255);
        JSAMPROW rows[1] = { row.data() };
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // QByteArray copies the data here, so the buffer can be freed next; jpeg_destroy_compress does
    // not free it.
    QByteArray bytes(reinterpret_cast<const char *>(out), qsizetype(size));
    std::free(out);
    return bytes;
}

using lustrava::testing::ThreadCount;

DecodedPicture decodedWith(int threads, const QByteArray &jpeg, QSize atLeast = {})
{
    // A named local, so that it lives until the decode has returned.
    const ThreadCount count(threads);
    return JpegScaledDecoder::decode(jpeg, PictureIO::maxPicturePixels, atLeast);
}

bool sameRows(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    // Only the pixels' bytes are compared, not the padding that may end a scan line, whose content
    // is undefined.
    const size_t bytes = size_t(a.width()) * size_t(a.depth() / 8);
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), bytes) != 0)
            return false;
    return true;
}

// Tall enough for two, three and four parts of at least 512 rows; odd widths and heights, and a
// reduced size that halves the rows.
struct Size
{
    int w, h;
    QSize atLeast;
};
// Of parts of 512 rows, 1031 rows hold two, 1543 three and 2053 four. For the last size, half
// scale gives 151 x 1156, just above the 150 x 1150 asked for, while a quarter would be too small.
const Size sizes[]
    = { { 37, 1031, {} }, { 640, 1543, {} }, { 17, 2053, {} }, { 301, 2311, QSize(150, 1150) } };

TEST(JpegParts, SamePixelsForAnyThreadCount)
{
    for (const Kind &kind : kinds)
        for (const Size &s : sizes) {
            SCOPED_TRACE(::testing::Message() << kind.name << " " << s.w << "x" << s.h);
            const QByteArray jpeg = jpegOf(kind, s.w, s.h, uint32_t(s.w + s.h));
            // One thread's result is the reference, and it must succeed, or the comparisons would
            // prove nothing.
            const DecodedPicture one = decodedWith(1, jpeg, s.atLeast);
            ASSERT_TRUE(one.ok()) << one.error.toStdString();
            // Seven threads are more than the parts of 512 rows in any of the sizes.
            for (const int threads : { 2, 3, 4, 7 }) {
                const DecodedPicture many = decodedWith(threads, jpeg, s.atLeast);
                ASSERT_TRUE(many.ok()) << threads << ": " << many.error.toStdString();
                EXPECT_TRUE(sameRows(many.image, one.image)) << threads << " threads";
            }
        }
}

TEST(JpegParts, ShortAndDamagedFilesAreRefusedAsByOneThread)
{
    const QByteArray jpeg = jpegOf(kinds[0], 640, 2053, 4);
    std::vector<std::pair<const char *, QByteArray>> spoilt;
    // Each position spoils the file twice: once cut off there, once overwritten for up to 64 bytes
    // from there.
    for (const double at : { 0.1, 0.5, 0.8, 0.97 }) {
        spoilt.push_back({ "short", jpeg.left(qsizetype(jpeg.size() * at)) });
        QByteArray garbled = jpeg;
        const qsizetype from = qsizetype(jpeg.size() * at);
        // The bytes run from 0xff down to 0xf0 and start over at every multiple of 16, so each
        // 0xff inside the stretch is followed by 0xfe, which reads as a marker. The last two
        // bytes, the end-of-image marker, are left intact.
        for (qsizetype i = from; i < from + 64 && i < garbled.size() - 2; ++i)
            garbled[i] = char(0xff - (i & 0x0f)); // markers inside the entropy data
        spoilt.push_back({ "garbled", garbled });
    }
    for (const auto &[what, bytes] : spoilt) {
        SCOPED_TRACE(::testing::Message() << what << " " << bytes.size() << " of " << jpeg.size());
        // Whether one thread accepts or refuses the file is not prescribed; the other thread
        // counts must agree with it, down to the error text.
        const DecodedPicture one = decodedWith(1, bytes);
        for (const int threads : { 2, 4 }) {
            const DecodedPicture many = decodedWith(threads, bytes);
            EXPECT_EQ(many.ok(), one.ok()) << threads;
            EXPECT_EQ(many.error, one.error) << threads;
            if (one.ok() && many.ok()) {
                EXPECT_TRUE(sameRows(many.image, one.image)) << threads;
            }
        }
    }
}

} // namespace
