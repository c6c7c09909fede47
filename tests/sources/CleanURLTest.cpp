/*
 * Runs CreateCleanURLString on a table of raw paths and URLs, comparing each result in full, and
 * then on one input for which it must return nothing.
 */
#include "sources/CleanURL.h"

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
        ASSERT_TRUE(cleaned) << c.input;
        EXPECT_EQ(cleaned->toStdString(), c.expected) << c.input;
    }
}

TEST(CreateCleanURLString, GivesNoneWhenTheEscapesAreNotUTF8)
{
    // The bytes FF and FE occur in no UTF-8 text, so the decoded path cannot be read as a string
    // and there is nothing to escape again.
    EXPECT_FALSE(CreateCleanURLString(QStringLiteral("/tmp/%FF%FE.html")));
}

} // namespace
} // namespace lustrava
