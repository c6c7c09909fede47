/*
 * Checks two ways of making a URL string against tables of inputs and expected results.
 * CreateCleanURLString takes text that may already hold escapes and can give no result, while
 * fileURLString takes a literal path, so %20 stays %20 in the first and becomes %2520 in the
 * second.
 */
#include "sources/CleanURL.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace lustrava {
namespace {

TEST(CreateCleanURLString, EscapesWhatMayNotStandInAURL)
{
    struct Case
    {
        const char *input;
        const char *expected;
    };
    const Case cases[] = {
        { "/tmp/my folder/abc.html", "/tmp/my%20folder/abc.html" },
        { "  /tmp/a.html\t", "/tmp/a.html" },
        // Escapes are decoded first, so nothing is escaped twice; a literal percent is escaped.
        { "/tmp/my%20folder/a%25b.html", "/tmp/my%20folder/a%25b.html" },
        { "/tmp/100%", "/tmp/100%25" },
        { "/tmp/\u00e9t\u00e9.html", "/tmp/%C3%A9t%C3%A9.html" },
        { "file:///a/b-c_d.e~f", "file:///a/b-c_d.e~f" },
        { "/a\"b<c>d{e}f|g\\h^i`j", "/a%22b%3Cc%3Ed%7Be%7Df%7Cg%5Ch%5Ei%60j" },
    };
    for (const Case &c : cases) {
        const auto cleaned = CreateCleanURLString(QString::fromUtf8(c.input));
        // Leaves the test before an absent result is dereferenced below; later cases then do not
        // run.
        ASSERT_TRUE(cleaned) << c.input;
        EXPECT_EQ(cleaned->toStdString(), c.expected) << c.input;
    }
}

TEST(CreateCleanURLString, GivesNoneWhenTheEscapesAreNotUTF8)
{
    // The bytes FF and FE occur in no valid UTF-8, so the decoded escapes form no text.
    EXPECT_FALSE(CreateCleanURLString(QStringLiteral("/tmp/%FF%FE.html")));
}

// A path's every character stands for itself in its URL, and the URL read back names that path.
TEST(FileURLString, NamesTheVeryFileWhateverItsPathHolds)
{
    struct Case
    {
        const char *path;
        const char *expected;
    };
    // Left bare, # would start a fragment and ? a query, cutting the path short there.
    const Case cases[] = {
        { "/tmp/a.html", "file:///tmp/a.html" },
        { "/tmp/my folder/a.html", "file:///tmp/my%20folder/a.html" },
        { "/tmp/%41/a.html", "file:///tmp/%2541/a.html" },
        { "/tmp/100%/a.html", "file:///tmp/100%25/a.html" },
        { "/tmp/a#b/c.html", "file:///tmp/a%23b/c.html" },
        { "/tmp/why?/c.html", "file:///tmp/why%3F/c.html" },
        { "/tmp/\u00e9t\u00e9 \u65e5/c.html", "file:///tmp/%C3%A9t%C3%A9%20%E6%97%A5/c.html" },
        { "/tmp/%20 #?%/c.html", "file:///tmp/%2520%20%23%3F%25/c.html" },
    };
    for (const Case &c : cases) {
        const QString path = QString::fromUtf8(c.path);
        const QString url = fileURLString(path);
        EXPECT_EQ(url.toStdString(), c.expected) << c.path;
        // Strict mode rejects a stray percent, which the tolerant mode would repair, hiding a
        // missing escape.
        const QUrl parsed(url, QUrl::StrictMode);
        ASSERT_TRUE(parsed.isValid()) << c.path;
        EXPECT_EQ(parsed.toLocalFile(), path) << c.path;
    }
}

} // namespace
} // namespace lustrava
