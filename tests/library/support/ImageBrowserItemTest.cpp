/*
 * Checks that a plain QString can serve as an image browser item: the string itself is both
 * representation and UID, and its last path component is the title.
 */
#include "library/support/NSMutableString_IKImageBrowserView.h"

#include <gtest/gtest.h>

namespace lustrava {

namespace {

using namespace NSMutableString_IKImageBrowserView;

TEST(ImageBrowserItem, ThePathAnswersForTheItem)
{
    QString item = "/Users/x/Pictures/beach.jpg";
    EXPECT_EQ(imageTitle(item), "beach.jpg");
    EXPECT_EQ(&imageRepresentation(item), &item);
    EXPECT_EQ(&imageUID(item), &item);
    EXPECT_EQ(imageRepresentationType(item), IKImageBrowserPathRepresentationType);

    // Bound before setPath because the UID must follow the item to its new path, which a copy
    // taken here could not show.
    const QString &uid = imageUID(item);
    setPath(item, "/tmp/other/dune.png");
    EXPECT_EQ(uid, "/tmp/other/dune.png");
    EXPECT_EQ(imageRepresentation(item), "/tmp/other/dune.png");
    EXPECT_EQ(imageTitle(item), "dune.png");

    const std::pair<QString, QString> titles[] = {
        { "/Users/x/Pictures/", "Pictures" },
        { "/", "/" },
        { "beach.jpg", "beach.jpg" },
        { "", "" },
        { "a//", "a" },
    };
    for (const auto &[path, title] : titles)
        EXPECT_EQ(imageTitle(path), title) << path.toStdString();
}

} // namespace

} // namespace lustrava
