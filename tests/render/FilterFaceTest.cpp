/*
 * Builds an affine and a perspective transform twice each, once through a filter looked up by name
 * and fed by string keys, once through FilterImage's own methods, and compares extents and
 * rendered bytes. Misspelled names must give an empty result.
 */
#include "Pictures.h"

#include "platform/Filter.h"
#include "render/Compositor.h"

#include <gtest/gtest.h>

using namespace lustrava;
using namespace lustrava::testing;

// The by-name filters give what the typed calls give: the same extent and the same pixels.

TEST(FilterFace, NamedTransformsMatchTheTypedCalls)
{
    const FilterImage image = FilterImage::imageWithCGImage(randomBitmap(13, 9, 4));
    // On a 9-row picture 0.37 gives 3.33 rows, so the extents are compared on a height that isn't
    // whole.
    const QTransform squash = QTransform::fromScale(1, 0.37);
    auto affine = Filter::filterWithName("CIAffineTransform");
    ASSERT_TRUE(affine);
    affine->setDefaults();
    affine->setValue("inputImage", image);
    affine->setValue("inputTransform", squash);
    const FilterImage named = affine->valueForKey("outputImage");
    const FilterImage typed = image.affineTransform(squash);
    EXPECT_EQ(named.extent(), typed.extent());
    EXPECT_TRUE(sameBytes(CreateRenderedImage(named), CreateRenderedImage(typed)));

    // The right edge is 11 tall and the left 8, so the mapping isn't affine.
    const QPointF tl(2, 8.5), tr(11, 10), bl(2.5, 0.5), br(11, -1);
    auto perspective = Filter::filterWithName("CIPerspectiveTransform");
    ASSERT_TRUE(perspective);
    perspective->setDefaults();
    perspective->setValue("inputImage", image);
    perspective->setValue("inputTopLeft", tl);
    perspective->setValue("inputTopRight", tr);
    perspective->setValue("inputBottomLeft", bl);
    perspective->setValue("inputBottomRight", br);
    const FilterImage namedTilt = perspective->valueForKey("outputImage");
    const FilterImage typedTilt = image.perspectiveTransform(tl, tr, bl, br);
    EXPECT_EQ(namedTilt.extent(), typedTilt.extent());
    EXPECT_TRUE(sameBytes(CreateRenderedImage(namedTilt), CreateRenderedImage(typedTilt)));

    // The misspellings must stay: an unknown filter name has to give something false, an unknown
    // key a null value.
    EXPECT_FALSE(Filter::filterWithName("CIAffineTransfrom"));
    EXPECT_TRUE(perspective->valueForKey("outputImag").isNull());
}
