#include "Pictures.h"

#include "render/ImageConversions.h"

#include <gtest/gtest.h>

using namespace lustrava;
using namespace lustrava::testing;

// Preview sizing on fits that are not exact in 32-bit floats: the scaled picture fills exactly the
// fitted pixels, with no transparent row or column along an edge.
TEST(ImageConversions, ScaledPictureFillsTheFittedSize)
{
    struct Case
    {
        int w, h;
        double viewerW, viewerH;
        int width, height;
    };
    const Case cases[] = {
        { 4000, 3000, 900, 600, 800, 600 }, // fits to 800.000012 x 600.000009
        { 3264, 2448, 1076, 640, 853, 640 }, // 853.33 x 640.0000x
        { 1000, 800, 600, 400, 500, 400 },
        { 640, 480, 2000, 2000, 640, 480 }, // never enlarged
        { 7, 3, 5, 5, 5, 2 }, // 5 x 2.142857
        { 3000, 1, 900, 600, 900, 1 }, // 900 x 0.3: still one row
    };
    for (const Case &c : cases) {
        const ImageRef image = CreateImageWithBitmap(solidBitmap(c.w, c.h, 40, 90, 160, 255));
        const QSizeF fitted = FitSizeInRect(image->size(), QRectF(0, 0, c.viewerW, c.viewerH));
        const ImageRef scaled = imageByScalingProportionallyToSize(*image, fitted);
        ASSERT_TRUE(scaled) << c.w << "x" << c.h;
        const Bitmap pixels = getCGImageRef(*scaled);
        ASSERT_EQ(pixels.width(), c.width) << c.w << "x" << c.h << " fitted " << fitted.width();
        ASSERT_EQ(pixels.height(), c.height) << c.w << "x" << c.h << " fitted " << fitted.height();
        for (int x = 0; x < pixels.width(); ++x) {
            ASSERT_EQ(pixel(pixels, x, 0)[3], 255) << "top row, x " << x;
            ASSERT_EQ(pixel(pixels, x, pixels.height() - 1)[3], 255) << "bottom row, x " << x;
        }
        for (int y = 0; y < pixels.height(); ++y) {
            ASSERT_EQ(pixel(pixels, 0, y)[3], 255) << "left column, y " << y;
            ASSERT_EQ(pixel(pixels, pixels.width() - 1, y)[3], 255) << "right column, y " << y;
        }
        EXPECT_EQ(pixel(pixels, pixels.width() / 2, pixels.height() / 2)[2], 160);
    }
}
