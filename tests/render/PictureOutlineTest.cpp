// Where the picture lies in its composite, checked against composites made with a strip that cannot
// be seen (opacity 0): what is opaque there is the picture (and the filled canvas), nothing else.
#include "Pictures.h"

#include "render/Compositor.h"
#include "render/PictureOutline.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

// Shortest distance from p to the polygon's edges, the same whether p lies inside or outside; an
// empty outline gives infinity.
double distanceToOutline(const QPolygonF &outline, QPointF p)
{
    double best = INFINITY;
    for (qsizetype i = 0; i < outline.size(); ++i) {
        // The remainder joins the last corner to the first, closing the outline.
        const QPointF a = outline[i], b = outline[(i + 1) % outline.size()];
        const QPointF ab = b - a;
        // How far along the edge p projects, held to 0 to 1 so that past an end the corner is
        // nearest. For an edge from (0, 0) to (10, 0) and p at (13, 4), 130 / 100 is cut to 1 and
        // the distance to (10, 0) is 5.
        const double t = std::clamp(QPointF::dotProduct(p - a, ab) / QPointF::dotProduct(ab, ab), 0.0, 1.0);
        const QPointF nearest = a + t * ab;
        best = std::min(best, std::hypot(p.x() - nearest.x(), p.y() - nearest.y()));
    }
    return best;
}

struct Case
{
    const char *name;
    float spread, height, gap;
    double tilt;
    bool background;
};

// Tilts 50 and 0 both leave the picture upright. The exact test takes those four cases, the tilted
// test runs all eight.
const Case cases[] = {
    { "defaults", 0, 100, 0, 50, false },
    { "spread and short strip", 20, 60, 10, 50, false },
    { "tall strip, wide gap, filled", 35, 150, 40, 50, true },
    { "no tilt at the slider's start", 10, 60, 0, 0, false },
    { "tilted left", 0, 100, 0, 35, false },
    { "tilted right with spread", 15, 80, 20, 70, false },
    { "steep tilt, filled", 25, 100, 5, 85, true },
    { "double strip", 0, 200, 100, 20, false },
};

ReflectionParameters invisibleStrip(const Case &c)
{
    ReflectionParameters p;
    p.perspectiveWidth = c.spread;
    p.perspectiveHeight = c.height;
    p.offset = c.gap;
    p.imagePerspective = c.tilt;
    p.alpha = 0;
    // Left unset, the canvas around the picture stays at alpha 0; set, it becomes 255. Both pixel
    // tests choose what they expect by this flag.
    if (c.background)
        p.background = Color { 0.2, 0.4, 0.6, 1 };
    return p;
}

} // namespace

TEST(PictureOutline, UntiltedOutlinesAreTheOpaquePixelsExactly)
{
    const Bitmap picture = randomBitmap(41, 29, 7, true);
    for (const Case &c : cases) {
        if (c.tilt != 50 && c.tilt != 0)
            continue;
        const ReflectionParameters p = invisibleStrip(c);
        const Bitmap composite = addReflectionToCGImage(picture, p).toResultLayout();
        const std::optional<PictureOutline> outline = pictureOutline(QSize(41, 29), p);
        ASSERT_TRUE(outline) << c.name;
        ASSERT_EQ(outline->composite, composite.image().size()) << c.name;
        const QRect rect = outline->picture.boundingRect().toRect();
        EXPECT_EQ(rect.size(), QSize(41, 29)) << c.name;
        EXPECT_EQ(outline->canvas.boundingRect().toRect(), QRect(QPoint(0, 0), outline->composite)) << c.name;
        int wrong = 0;
        for (int y = 0; y < composite.height(); ++y)
            for (int x = 0; x < composite.width(); ++x) {
                const uchar *got = pixel(composite, x, y);
                if (rect.contains(x, y)) {
                    // Composite pixels map back by the rectangle's corner: with the corner at (8,
                    // 0), composite (10, 3) is picture (2, 3). The picture is random, so an
                    // outline one pixel off shows up as many wrong pixels.
                    wrong += std::memcmp(got, pixel(picture, x - rect.x(), y - rect.y()), 4) != 0;
                } else {
                    wrong += got[3] != (c.background ? 255 : 0);
                }
            }
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

TEST(PictureOutline, TiltedOutlinesBoundTheOpaquePixels)
{
    // One opaque colour, so resampling inside the picture leaves alpha at 255 and alpha alone
    // tells in from out.
    const Bitmap picture = solidBitmap(60, 44, 200, 120, 40, 255);
    for (const Case &c : cases) {
        const ReflectionParameters p = invisibleStrip(c);
        const Bitmap composite = addReflectionToCGImage(picture, p).toResultLayout();
        const std::optional<PictureOutline> outline = pictureOutline(QSize(60, 44), p);
        ASSERT_TRUE(outline) << c.name;
        ASSERT_EQ(outline->composite, composite.image().size()) << c.name;
        // A fill makes the whole tilted canvas opaque, so its outline is the one to test;
        // otherwise only the picture is opaque.
        const QPolygonF &opaque = c.background ? outline->canvas : outline->picture;
        // Away from the outline's edge by more than the resampling reaches, a pixel is wholly in or out.
        int inside = 0, wrong = 0;
        for (int y = 0; y < composite.height(); ++y)
            for (int x = 0; x < composite.width(); ++x) {
                // Pixel x covers x to x + 1 in the outline's coordinates, so its centre is half a
                // pixel on.
                const QPointF centre(x + 0.5, y + 0.5);
                if (distanceToOutline(opaque, centre) < 1.5)
                    continue;
                const bool in = opaque.containsPoint(centre, Qt::OddEvenFill);
                inside += in;
                wrong += pixel(composite, x, y)[3] != (in ? 255 : 0);
            }
        // At least 881 pixels must count as inside, or an outline shrunk to almost nothing could
        // pass with hardly an opaque pixel checked.
        EXPECT_GT(inside, 60 * 44 / 3) << c.name;
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

TEST(PictureOutline, NoneWhereThereIsNoComposite)
{
    ReflectionParameters flat;
    flat.perspectiveHeight = 0;
    EXPECT_FALSE(pictureOutline(QSize(40, 30), flat));
    EXPECT_FALSE(pictureOutline(QSize(0, 30), {}));
    // The same flat parameters must give no composite either, so the outline and the compositor
    // agree on when there is nothing.
    EXPECT_TRUE(addReflectionToCGImage(solidBitmap(40, 30, 1, 2, 3, 255), flat).isNull());
}
