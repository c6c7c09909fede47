/*
 * Builds pictures from lists of coloured representations and checks how one is chosen by size and
 * how new ones are drawn from it. The order of a spec list becomes the order in the picture, and
 * the expected indices and size lists rely on it. Where two sources compete, red marks the large
 * one and blue the small one, so a pixel tells which was drawn. Several helpers change the picture
 * they are given, so it is examined again after the call.
 */
#include "ImageFixtures.h"

#include "library/imageutil/RepresentationsBySize.h"

#include <gtest/gtest.h>

namespace lustrava {

namespace {

using namespace testing;
using namespace NSImageExtensions;

// Points and pixels are kept apart because the choice by size looks at points, while the default
// choice looks at pixels.
struct RepSpec
{
    QSize points;
    QSize pixels = {}; // the point size when empty
    QRgb colour = qRgb(255, 0, 0);
};

ImageRef imageWithReps(std::initializer_list<RepSpec> specs)
{
    ImageRef image = Image::init();
    for (const RepSpec &spec : specs) {
        const QSize pixels = spec.pixels.isEmpty() ? spec.points : spec.pixels;
        image->addRepresentation(ImageRep(solidBitmap(pixels.width(), pixels.height(), qRed(spec.colour),
                                                      qGreen(spec.colour), qBlue(spec.colour), 255),
                                          QSizeF(spec.points)));
    }
    return image;
}

// The subtraction works only for a pointer into this image's own list, taken since the list last
// changed. Null becomes -1, the value the cases use for no choice.
int indexOf(const Image &image, const ImageRep *rep)
{
    return rep ? int(rep - image.representations().data()) : -1;
}

QList<QSizeF> sizesOf(const Image &image)
{
    QList<QSizeF> sizes;
    for (const ImageRep &rep : image.representations())
        sizes.append(rep.size);
    return sizes;
}

TEST(RepresentationsBySize, BestRepresentationScoring)
{
    struct Case
    {
        const char *what;
        ImageRef image;
        CGSize request;
        int expected;
    };
    // Among those reaching 100 x 100, the larger of the two overshoots is the score: 28 for 128 x
    // 128 against 412 for 512 x 512. For 90 x 100 the differences are -10 and 0, so it scores 0
    // and stays chosen, even when 95 x 100 scores 0 later.
    const Case cases[] = {
        { "reaching wins over smaller; the smallest overshoot among those reaching",
          imageWithReps({ { { 64, 64 } }, { { 128, 128 } }, { { 512, 512 } } }),
          { 100, 100 },
          1 },
        { "among smaller ones, the smallest score",
          imageWithReps({ { { 64, 64 } }, { { 80, 90 } } }),
          { 100, 100 },
          1 },
        { "the largest overshoot decides",
          imageWithReps({ { { 200, 50 } }, { { 120, 120 } } }),
          { 100, 100 },
          1 },
        { "a zero score is never displaced",
          imageWithReps({ { { 100, 120 } }, { { 90, 100 } }, { { 100, 110 } }, { { 95, 100 } } }),
          { 100, 100 },
          1 },
        { "an exact size first, the earlier of two",
          imageWithReps({ { { 64, 64 } }, { { 50, 50 } }, { { 50, 50 } } }),
          { 50, 50 },
          1 },
        // Scores of 65536 or more are never taken: the default choice (most pixels) decides.
        { "far too small falls back to the default choice",
          imageWithReps({ { { 1, 1 }, { 4, 4 } }, { { 3, 3 }, { 1, 1 } } }),
          { 70000, 70000 },
          0 },
        { "no representations", Image::init(), { 10, 10 }, -1 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(indexOf(*c.image, bestRepresentationForSize(*c.image, c.request)), c.expected) << c.what;

    ImageRef image = imageWithReps({ { { 64, 64 } }, { { 128, 128 } }, { { 512, 512 } } });
    // The choice is also written back: the picture itself becomes 128 x 128. Without
    // representations the answer is a zero size.
    EXPECT_EQ(adjustSizeToDrawAtSize(*image, { 100, 100 }), (CGSize { 128, 128 }));
    EXPECT_EQ(image->size(), QSizeF(128, 128));
    EXPECT_EQ(adjustSizeToDrawAtSize(*Image::init(), { 100, 100 }), (CGSize { 0, 0 }));
}

TEST(RepresentationsBySize, CreateRepresentationFitsTheBestOneCentred)
{
    ImageRef image = imageWithReps({ { { 200, 100 } } });
    // 200 x 100 shrinks to 32 x 16 and is centred, leaving (32 - 16) / 2 = 8 clear rows above and
    // below.
    ASSERT_TRUE(createRepresentationOfSize(*image, { 32, 32 }));
    ASSERT_EQ(image->representations().size(), 2u);
    const ImageRep &added = image->representations().back();
    EXPECT_EQ(added.size, QSizeF(32, 32));
    const QImage pixels = added.bitmap.toResultLayout().image();
    ASSERT_EQ(pixels.size(), QSize(32, 32));
    for (int row = 0; row < 32; ++row)
        EXPECT_EQ(at(pixels, 16, row), row >= 8 && row < 24 ? redPixel : clearPixel) << "row " << row;

    // A representation of this size now exists, so the second call adds none and returns false.
    EXPECT_FALSE(createRepresentationOfSize(*image, { 32, 32 }));
    EXPECT_EQ(image->representations().size(), 2u);
    EXPECT_FALSE(createRepresentationOfSize(*image, { 0, 16 })) << "no bitmap without area";
    EXPECT_EQ(image->representations().size(), 2u);
}

TEST(RepresentationsBySize, IconRepresentations)
{
    ImageRef single = imageWithReps({ { { 512, 512 } } });
    single->setFlipped(true);
    // Besides adding 32 x 32 and then 16 x 16, the call clears the flipped flag set above.
    EXPECT_TRUE(createIconRepresentations(*single));
    EXPECT_EQ(sizesOf(*single), (QList<QSizeF> { { 512, 512 }, { 32, 32 }, { 16, 16 } }));
    EXPECT_FALSE(single->isFlipped());
    EXPECT_FALSE(single->scalesWhenResized());
    EXPECT_EQ(at(single->representations()[2].bitmap.image(), 8, 8), redPixel);

    // A representation whose larger side lies within 16 to 32 draws the 16 x 16 one.
    ImageRef withSmall = imageWithReps({ { { 512, 512 } }, { { 20, 20 }, {}, qRgb(0, 0, 255) } });
    // The blue 20 x 20 one does not reach 32 x 32, so that icon comes from the red one and only
    // the 16 x 16 icon turns blue.
    createIconRepresentations(*withSmall);
    EXPECT_EQ(sizesOf(*withSmall), (QList<QSizeF> { { 512, 512 }, { 20, 20 }, { 32, 32 }, { 16, 16 } }));
    EXPECT_EQ(at(withSmall->representations()[2].bitmap.image(), 16, 16), redPixel);
    EXPECT_EQ(at(withSmall->representations()[3].bitmap.image(), 8, 8), bluePixel);
}

TEST(RepresentationsBySize, RemovingShrinkingAndDuplicating)
{
    ImageRef image
        = imageWithReps({ { { 64, 64 } }, { { 64, 16 } }, { { 32, 32 } }, { { 16, 64 } }, { { 33, 33 } } });
    // A representation goes only when both sides exceed the limit: 64 x 16 and 16 x 64 stay, 33 x
    // 33 goes, and 32 x 32 itself is not larger.
    removeRepresentationsLargerThanSize(*image, { 32, 32 });
    EXPECT_EQ(sizesOf(*image), (QList<QSizeF> { { 64, 16 }, { 32, 32 }, { 16, 64 } }));

    ImageRef shrunk = imageWithReps({ { { 512, 512 } }, { { 16, 16 }, {}, qRgb(0, 0, 255) } });
    // The new one has to be drawn before the 512 x 512 one is removed; afterwards only the blue 16
    // x 16 one would be left as a source.
    EXPECT_TRUE(shrinkToSize(*shrunk, { 32, 32 }));
    EXPECT_EQ(sizesOf(*shrunk), (QList<QSizeF> { { 16, 16 }, { 32, 32 } }));
    EXPECT_EQ(shrunk->size(), QSizeF(32, 32));
    EXPECT_EQ(at(shrunk->representations()[1].bitmap.image(), 16, 16), redPixel)
        << "drawn from the 512 x 512 one";

    ImageRef original = imageWithReps({ { { 512, 512 } }, { { 16, 16 } } });
    original->setFlipped(true);
    // The shrinking happens on the copy, so the original keeps its representations, its size and
    // its flipped state, while the copy comes back unflipped.
    ImageRef duplicate = duplicateOfSize(*original, { 32, 32 });
    ASSERT_TRUE(duplicate);
    EXPECT_EQ(sizesOf(*duplicate), (QList<QSizeF> { { 16, 16 }, { 32, 32 } }));
    EXPECT_EQ(duplicate->size(), QSizeF(32, 32));
    EXPECT_FALSE(duplicate->isFlipped());
    EXPECT_EQ(sizesOf(*original), (QList<QSizeF> { { 512, 512 }, { 16, 16 } }));
    EXPECT_EQ(original->size(), QSizeF(512, 512));
    EXPECT_TRUE(original->isFlipped());
}

} // namespace

} // namespace lustrava
