/*
 * Checks the suggested file name in two steps: saveFilenameForPath turns a picture's path into a
 * base name, and suggestedSaveName adds the extension for the chosen type.
 */
#include "adapters/saveoptions/TypeIdentifiers.h"
#include "output/SuggestedSaveName.h"
#include "sources/SaveFilename.h"

#include <gtest/gtest.h>

using namespace lustrava;

namespace {

TEST(SaveName, SuggestionForAPictureReadFromAFile)
{
    // Only the last extension is dropped, so "archive.tar.tif" keeps its ".tar"; the added word
    // comes from the path step, since "Stripes" below gets none.
    const struct
    {
        const char *path;
        const char *suggestion;
    } cases[] = {
        { "/home/user/beach.jpg", "beach Reflection.tiff" },
        { "archive.tar.tif", "archive.tar Reflection.tiff" },
        { "/pictures/photo", "photo Reflection.tiff" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(suggestedSaveName(saveFilenameForPath(QString::fromUtf8(c.path)), typeTIFF), c.suggestion)
            << c.path;
}

TEST(SaveName, TypeGivesTheExtension)
{
    const struct
    {
        // A reference, so the table refers to the type constants themselves and copies no strings.
        const QString &type;
        const char *suggestion;
    } cases[] = {
        { typeTIFF, "Stripes.tiff" },    { typePNG, "Stripes.png" }, { typeJPEG, "Stripes.jpeg" },
        { typeJPEG2000, "Stripes.jp2" }, { typeBMP, "Stripes.bmp" }, { typeWebP, "Stripes.webp" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(suggestedSaveName(QStringLiteral("Stripes"), c.type), c.suggestion);
    // A type without a preferred extension still gets one.
    EXPECT_EQ(suggestedSaveName(QStringLiteral("Stripes"), QStringLiteral("com.example.unknown")),
              "Stripes.tiff");
}

} // namespace
