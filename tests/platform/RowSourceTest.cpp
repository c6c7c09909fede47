#include "Pictures.h"

#include "platform/Homography.h"
#include "platform/Resample.h"
#include "platform/ResamplePlain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace lustrava;
using lustrava::testing::randomBitmap;

namespace {

struct RowSourceCase
{
    int w, h;
    double factor; // the rows' height over the source's
    bool mirrored;
};

// Either side of the width from which the rows' taps are kept as a table, each shrunk, kept and grown,
// upright and mirrored as the strip reads its source.
const RowSourceCase rowSourceCases[] = {
    { 1, 3000, 1, true },     { 1, 3000, 0.37, true },  { 1, 3000, 1.6, false }, { 1, 2999, 0.5, false },
    { 3, 1000, 2, true },     { 63, 200, 0.61, true },  { 63, 200, 1, false },   { 64, 200, 0.61, true },
    { 64, 200, 1.37, false }, { 300, 120, 0.25, true }, { 300, 120, 1, true },   { 700, 9, 1.9, false },
};

} // namespace

// Rows made on demand or from the table are the rows the plain resample makes of the whole picture, and
// no table of rows outweighs a quarter of the source's pixels: a narrow picture's rows keep none.
TEST(RowSource, RowsAreThePlainResampleAndTheirTableStaysWithinThePixels)
{
    for (const RowSourceCase &c : rowSourceCases) {
        SCOPED_TRACE(::testing::Message()
                     << c.w << " x " << c.h << " at " << c.factor << (c.mirrored ? " mirrored" : ""));
        const Bitmap source = randomBitmap(c.w, c.h, uint32_t(c.w * 7 + c.h));
        const double height = c.h * c.factor;
        // The plane's y maps to the source's by y / factor (mirrored: -y / factor, the rows below the axis).
        const Homography planeToSource = Homography::scale(1, (c.mirrored ? -1 : 1) / c.factor);
        const RenderTarget target { 0, c.mirrored ? -height : 0, c.w, int(height) };
        const std::optional<RowSource> rows = RowSource::make(source, planeToSource, target);
        ASSERT_TRUE(rows.has_value());
        ASSERT_EQ(rows->height(), target.height);
        const Bitmap expected = plain::resampleAxisAligned(source, planeToSource, target);
        ASSERT_FALSE(expected.isNull());

        std::vector<uchar> scratch(size_t(c.w) * 4);
        int differing = -1;
        for (int j = 0; j < rows->height() && differing < 0; ++j)
            if (std::memcmp(rows->row(j, scratch.data()), expected.row(j), size_t(c.w) * 4) != 0)
                differing = j;
        EXPECT_EQ(differing, -1) << "first differing row";

        const qsizetype pixelBytes = qsizetype(c.w) * c.h * 4;
        if (c.w < RowSource::narrowestTabled) {
            EXPECT_EQ(rows->tableBytes(), 0);
        }
        EXPECT_LE(rows->tableBytes(), pixelBytes / 4);
    }
}
