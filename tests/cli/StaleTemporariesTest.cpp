// The note about stale temporaries names only what our writer leaves on a file system without unnamed
// temporaries: never a user's file that merely looks like one.

#include "WriteFailures.h"

#include "cli/StaleTemporaries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lustrava;
using namespace lustrava::testing;

TEST(CliStaleTemporaries, NamesOnlyOurWritersTemporaries)
{
    struct Case
    {
        const char *name;
        bool noted;
    };
    // The run writes "x.png" (-o) and "photo Reflection.png" (-d) into the one folder.
    const Case cases[] = {
        // Ours: an output's name or a "<name> Reflection.<ext>" file, ".lustrava.", six letters or digits.
        { "x.png.lustrava.Ab12Cd", true },
        { "photo Reflection.png.lustrava.zzzzzz", true },
        { "old Reflection.webp.lustrava.000000", true },
        { ".hidden.png.lustrava.Q1w2E3", false }, // not an output of this run, not one of ours by name
        // A user's files beside the output.
        { "x.png.backup", false },
        { "x.png.orig12", false },
        { "x.png.AbCdEf", false }, // six letters, but not the writer's kind of name
        { "photo Reflection.png.backup", false },
        { "x.png", false },
        { "x.png.lustrava", false },
        { "x.png.lustrava.", false },
        { "x.png.lustrava.Ab12C", false }, // five
        { "x.png.lustrava.Ab12Cd7", false }, // seven
        { "x.png.lustrava.Ab-2Cd", false },
        { "x.png.lustrava.Ab 2Cd", false },
        { "x.png.Lustrava.Ab12Cd", false },
        { "y.png.lustrava.Ab12Cd", false }, // another file's, not this run's
        { "notes.txt.lustrava.Ab12Cd", false },
        { "photo Reflection.gif.lustrava.Ab12Cd", false }, // no output of ours is a GIF
    };
    QTemporaryDir dir;
    for (const Case &c : cases)
        ASSERT_TRUE(writeBytes(dir.filePath(QString::fromLatin1(c.name)), "partial data")) << c.name;
    // A folder with our kind of name is no temporary.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("x.png.lustrava.F0lder")));

    const QStringList noted = staleTemporaries(
        { dir.filePath("x.png"), dir.filePath("photo Reflection.png"), QStringLiteral("-") });
    for (const Case &c : cases) {
        EXPECT_EQ(noted.contains(dir.filePath(QString::fromLatin1(c.name))), c.noted) << c.name;
        EXPECT_EQ(fileBytes(dir.filePath(QString::fromLatin1(c.name))), "partial data") << c.name;
    }
    EXPECT_FALSE(noted.contains(dir.filePath("x.png.lustrava.F0lder")));
    EXPECT_EQ(noted.size(), 3) << noted.join(' ').toStdString();
}
