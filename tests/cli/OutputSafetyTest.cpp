// The renderer never destroys a file: no output over an input, no two inputs into one output, existing
// outputs skipped on request, and the output folder made rather than refused.

#include "ExpectedOutput.h"
#include "RenderProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

// The target is stored as written, so a relative one is resolved from the link's own folder. A
// failed assertion leaves only this helper, not the test that called it.
void makeLink(const QString &target, const QString &link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

} // namespace

// Every case builds the same folder, in which the victim can be reached by several names, then
// runs one command that would write over an input. The run must refuse, and both pictures must
// keep their bytes.
TEST(CliOutputSafety, NeverWritesOverAnInput)
{
    // The two flags default to false, so only the rows that use a standard stream set them.
    struct Case
    {
        const char *what;
        QStringList arguments;
        bool inputOnStandardInput = false;
        bool outputAppendedToVictim = false;
    };
    // In the row for another input's name, victim.png rendered into sub would become "sub/victim
    // Reflection.png", which is the first input. Comparing each output with its own input alone
    // would miss that.
    const Case cases[] = {
        { "the same name", { "victim.png", "-o", "victim.png" } },
        { "a link to the input", { "victim.png", "-o", "link.png" } },
        { "a chain of links", { "victim.png", "-o", "link2.png" } },
        { "a hard link", { "victim.png", "-o", "hard.png" } },
        { "another spelling", { "victim.png", "-o", "./sub/../victim.png" } },
        { "through a linked folder", { "victim.png", "-o", "alias/victim.png" } },
        { "another input's name", { "sub/victim Reflection.png", "victim.png", "-d", "sub" } },
        { "standard input read from it", { "-", "-o", "victim.png" }, true },
        { "standard output appended to it", { "victim.png", "-o", "-" }, false, true },
    };
    for (const Case &c : cases) {
        // A new folder for each case keeps damage done in one from showing up in the next.
        QTemporaryDir dir;
        const QString victim = writeInputPicture(dir.filePath("victim.png"), 23, 17);
        QDir(dir.path()).mkdir("sub");
        writeInputPicture(dir.filePath("sub/victim Reflection.png"), 5, 3, 4);
        makeLink("victim.png", dir.filePath("link.png"));
        makeLink("link.png", dir.filePath("link2.png"));
        // A hard link has its own path and is not a symbolic link, so resolving paths cannot show
        // that it is the victim; the identity of the file itself has to be compared.
        ASSERT_EQ(::link(QFile::encodeName(victim).constData(),
                         QFile::encodeName(dir.filePath("hard.png")).constData()),
                  0);
        // The link points at the folder that holds it, so alias/victim.png is the victim itself.
        makeLink(".", dir.filePath("alias"));
        const QByteArray before = fileBytes(victim);
        const QByteArray otherBefore = fileBytes(dir.filePath("sub/victim Reflection.png"));

        RenderSetup setup;
        setup.workingDirectory = dir.path();
        if (c.inputOnStandardInput)
            setup.standardInputFile = victim;
        // The output is appended because a truncating redirection would empty the victim before
        // the program could refuse anything.
        if (c.outputAppendedToVictim) {
            setup.standardOutputFile = victim;
            setup.appendOutput = true;
        }
        const RenderRun run = runRender(c.arguments, setup);
        EXPECT_EQ(run.exitCode, 1) << c.what;
        EXPECT_TRUE(run.err.contains("refused")) << c.what << ": " << run.err.toStdString();
        EXPECT_EQ(fileBytes(victim), before) << c.what;
        EXPECT_EQ(fileBytes(dir.filePath("sub/victim Reflection.png")), otherBefore) << c.what;
        // Renaming a finished file over the link would leave the victim's bytes intact but turn
        // the link into a plain file, so the link is checked separately.
        EXPECT_TRUE(QFileInfo(dir.filePath("link.png")).isSymLink()) << c.what;
        // Only the refused output is left out: the batch's other input is still rendered.
        if (c.arguments.contains("-d")) {
            // The first input's own name already ends in "Reflection", so its output carries the
            // word twice.
            EXPECT_TRUE(QFile::exists(dir.filePath("sub/victim Reflection Reflection.png"))) << c.what;
        }
        // Only the top folder is listed here, where no case should leave a rendered picture; the
        // one expected output is in sub.
        for (const QString &name : QDir(dir.path()).entryList(QDir::Files))
            EXPECT_FALSE(name.contains("Reflection")) << c.what << ": " << name.toStdString();
    }
}

// Five inputs lead to two distinct outputs. The first input to claim an output keeps it and the
// three later ones are refused, with one job as with four.
TEST(CliOutputSafety, SharedOutputsAreRefusedBeforeRendering)
{
    for (const char *jobs : { "1", "4" }) {
        QTemporaryDir dir;
        // The JPEG and the PNG share the base name "pic", so both would become "pic
        // Reflection.png" in the output folder.
        ASSERT_TRUE(PictureWriter::writeFile(randomBitmap(19, 11, 3, true).image(), dir.filePath("pic.jpg"),
                                             "jpeg", {}));
        writeInputPicture(dir.filePath("pic.png"), 7, 5, 5);
        writeInputPicture(dir.filePath("a.png"), 6, 6, 6);
        writeInputPicture(dir.filePath("b.png"), 9, 4, 7);
        QDir(dir.path()).mkdir("out");
        // A link in the output folder makes b's output land on a's.
        makeLink("a Reflection.png", dir.filePath("out/b Reflection.png"));

        RenderSetup setup;
        setup.workingDirectory = dir.path();
        // a.png is listed twice on purpose: the same input given again also claims an output that
        // is already taken.
        const RenderRun run
            = runRender({ "pic.jpg", "pic.png", "a.png", "a.png", "b.png", "-d", "out", "-j", jobs }, setup);
        EXPECT_EQ(run.exitCode, 1);
        const QStringList lines = run.err.split('\n', Qt::SkipEmptyParts);
        // The count is asserted before the lines are indexed, and it also rules out any further
        // message.
        ASSERT_EQ(lines.size(), 3) << run.err.toStdString();
        // The later input is refused and both are named, whatever the order of the work.
        EXPECT_TRUE(lines[0].startsWith("lustrava-render: pic.png: refused"));
        EXPECT_TRUE(lines[0].contains("\"pic.jpg\"")) << lines[0].toStdString();
        EXPECT_TRUE(lines[1].startsWith("lustrava-render: a.png: refused"));
        EXPECT_TRUE(lines[1].contains("\"a.png\""));
        EXPECT_TRUE(lines[2].startsWith("lustrava-render: b.png: refused"));
        EXPECT_TRUE(lines[2].contains("\"a.png\""));

        // The output must match pic.jpg, the earlier claimant, and not pic.png, which has another
        // size.
        EXPECT_TRUE(sameBytes(decodedFile(dir.filePath("out/pic Reflection.png")),
                              compositeOf(dir.filePath("pic.jpg"))));
        EXPECT_TRUE(
            sameBytes(decodedFile(dir.filePath("out/a Reflection.png")), compositeOf(dir.filePath("a.png"))));
        // The refused output must not have replaced the link with a file.
        EXPECT_TRUE(QFileInfo(dir.filePath("out/b Reflection.png")).isSymLink());
    }
}

// The first run meets one existing file and one dangling link under -n and must leave both alone;
// the second drops -n and must replace the file.
TEST(CliOutputSafety, NoClobberSkipsExistingOutputsAndOverwritingIsTheDefault)
{
    QTemporaryDir dir;
    const QString a = writeInputPicture(dir.filePath("a.png"), 8, 9, 1);
    const QString b = writeInputPicture(dir.filePath("b.png"), 4, 3, 2);
    QDir(dir.path()).mkdir("out");
    const QString aOut = dir.filePath("out/a Reflection.png");
    ASSERT_TRUE(writeBytes(aOut, "the picture made yesterday"));
    // A link that leads nowhere is an entry too: writing through it would make a file elsewhere.
    makeLink("elsewhere.png", dir.filePath("out/b Reflection.png"));

    RenderRun run = runRender({ a, b, "-d", dir.filePath("out"), "-n" });
    // A skipped output is not a failure, so the status stays 0 even though nothing was rendered.
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(fileBytes(aOut), "the picture made yesterday");
    // QFile::exists follows links and says no for a dangling one, so a check built on it alone
    // would take b's output for free and could create this file through the link.
    EXPECT_FALSE(QFile::exists(dir.filePath("out/elsewhere.png")));
    EXPECT_TRUE(run.err.contains(QStringLiteral("skipped: \"%1\" exists (--no-clobber)").arg(aOut)))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("%1: skipped").arg(b))) << run.err.toStdString();

    // Only a is rendered again, so the dangling link for b plays no part in this run.
    run = runRender({ a, "-d", dir.filePath("out") });
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(sameBytes(decodedFile(aOut), compositeOf(a)));
    // Replacing a file is the normal case and gets no message.
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();

    const QString help = QString::fromUtf8(runRender({ "--help" }).out);
    EXPECT_TRUE(help.contains("-n, --no-clobber")) << help.toStdString();
    EXPECT_TRUE(help.contains("replaced"));
}

TEST(CliOutputSafety, MakesTheOutputFolderLikeMkdirP)
{
    QTemporaryDir dir;
    const QString a = writeInputPicture(dir.filePath("a.png"), 8, 9, 1);
    const QString b = writeInputPicture(dir.filePath("b.png"), 4, 3, 2);
    // None of the three folders exists yet, so the missing parents have to be made as well.
    RenderRun run = runRender({ a, b, "-d", dir.filePath("new/deeper/out") });
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(sameBytes(decodedFile(dir.filePath("new/deeper/out/a Reflection.png")), compositeOf(a)));
    EXPECT_TRUE(QFile::exists(dir.filePath("new/deeper/out/b Reflection.png")));

    // A file where a folder must go: one message for the whole batch, nothing made.
    ASSERT_TRUE(writeBytes(dir.filePath("plain"), "a file"));
    run = runRender({ a, b, "-d", dir.filePath("plain/out") });
    EXPECT_EQ(run.exitCode, 1);
    // Both inputs would meet the same obstacle, so a single line shows that the folder is dealt
    // with once and not for each input.
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("is not a folder")) << run.err.toStdString();
    EXPECT_EQ(fileBytes(dir.filePath("plain")), "a file");
}

// The composite goes out band by band as it is made; a disk that fills up part way through still
// leaves the old file as it was and nothing beside it, for a file and for standard output alike.
TEST(CliOutputSafety, ADiskThatFillsPartWayThroughLeavesWhatWasThere)
{
    QTemporaryDir dir;
    // The picture is large enough for its encoded composite to pass the 200,000-byte limit set
    // below, so the write fails after it has begun.
    const QString input = writeInputPicture(dir.filePath("photo.png"), 900, 700, 3);
    const QString output = dir.filePath("out.png");
    ASSERT_TRUE(writeBytes(output, "the picture saved before"));
    RenderSetup toStandardOutput;
    toStandardOutput.standardOutputFile = dir.filePath("shown.png");
    RenderRun toFile, toStream;
    {
        // The limit is tied to this block, so it is gone before the last run, which needs the
        // room.
        const FileSizeLimit nearlyFull(200'000);
        toFile = runRender({ input, "-o", output, "--image-perspective", "35" });
        toStream = runRender({ input, "-o", "-", "--image-perspective", "35" }, toStandardOutput);
    }
    EXPECT_EQ(toFile.exitCode, 1);
    EXPECT_TRUE(toFile.err.contains("Cannot write " + output + ": ")) << toFile.err.toStdString();
    // A message ending in a colon would mean that the system's reason was lost on the way.
    EXPECT_FALSE(toFile.err.trimmed().endsWith(':')) << toFile.err.toStdString();
    EXPECT_EQ(fileBytes(output), "the picture saved before");
    EXPECT_EQ(toStream.exitCode, 1);
    EXPECT_TRUE(toStream.err.contains("Cannot write standard output: ")) << toStream.err.toStdString();
    // Hidden files are listed too, so a leftover temporary would show up under any name. shown.png
    // is expected because the test itself directed standard output there.
    QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    EXPECT_EQ(names, QStringList({ "out.png", "photo.png", "shown.png" }));

    // With room, the same run writes the whole composite.
    const RenderRun done = runRender({ input, "-o", output, "--image-perspective", "35" });
    ASSERT_EQ(done.exitCode, 0) << done.err.toStdString();
    // The expected picture needs the same tilt as "--image-perspective 35", so both the stored
    // value and the tilt slider are set to 35 before compositing.
    FixedEnvironment tilted = FixedEnvironment::defaults();
    tilted.setFloat("imagePerspective", 35);
    tilted.setTiltSlider(35);
    EXPECT_TRUE(sameBytes(decodedFile(output), compositeOf(input, tilted)));
}
