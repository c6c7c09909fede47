// "-" as input reads standard input; "-o -" writes standard output; a terminal is never fed a picture.

#include "ExpectedOutput.h"
#include "RenderProcess.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lustrava;
using namespace lustrava::testing;

// Sends one picture through a pipe and through files and compares the encoded bytes, so the stream
// path and the file path can't drift apart in format, options or content.
TEST(CliStandardStreams, ReadsStandardInputAndWritesStandardOutput)
{
    QTemporaryDir dir;
    const QString input = writeInputPicture(dir.filePath("photo.png"), 13, 29, 11);
    RenderSetup fromInput;
    fromInput.standardInputFile = input;

    // The same bytes as a file output, for each way the format is chosen.
    struct Case
    {
        QStringList arguments;
        const char *format;
    };
    // The first case names no format, so a run to standard output has to fall back to PNG. The
    // other two use the short names "jpg" and "tif", while the file run below asks for "jpeg" and
    // "tiff"; equal bytes show that both spellings mean the same.
    const Case cases[] = {
        { { "-", "-o", "-" }, "png" },
        { { "-", "-o", "-", "--format", "jpg", "--quality", "40" }, "jpeg" },
        { { "-", "-o", "-", "--format", "tif" }, "tiff" },
    };
    for (const Case &c : cases) {
        const RenderRun run = runRender(c.arguments, fromInput);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        // The extension .out names no picture format, so --format alone decides here. The quality
        // has to be repeated for JPEG, since the streamed run used 40 and another value would give
        // other bytes.
        QStringList toFile { input, "-o", dir.filePath("file.out"), "--format", c.format };
        if (QString(c.format) == "jpeg")
            toFile << "--quality"
                   << "40";
        const RenderRun file = runRender(toFile);
        ASSERT_EQ(file.exitCode, 0) << file.err.toStdString();
        EXPECT_EQ(run.out, fileBytes(dir.filePath("file.out"))) << c.format;
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    }
    // Equal bytes would also come from two runs that are wrong in the same way, so the decoded
    // picture is compared with the expected composite too.
    EXPECT_TRUE(sameBytes(decodedData(runRender({ "-", "-o", "-" }, fromInput).out), compositeOf(input)));

    // A file's input to stdout, and standard input into a folder under the name "stdin".
    EXPECT_TRUE(sameBytes(decodedData(runRender({ input, "-o", "-" }).out), compositeOf(input)));
    const RenderRun intoFolder = runRender({ "-", "-d", dir.filePath("out") }, fromInput);
    EXPECT_EQ(intoFolder.exitCode, 0) << intoFolder.err.toStdString();
    EXPECT_TRUE(sameBytes(decodedFile(dir.filePath("out/stdin Reflection.png")), compositeOf(input)));
}

TEST(CliStandardStreams, RefusesWhatCannotWork)
{
    QTemporaryDir dir;
    const QString input = writeInputPicture(dir.filePath("photo.png"), 5, 5);
    // Two ways for input to be no picture: no bytes at all, which has a message of its own, and
    // bytes that don't decode.
    ASSERT_TRUE(writeBytes(dir.filePath("empty"), ""));
    ASSERT_TRUE(writeBytes(dir.filePath("text"), "no picture here"));

    RenderSetup empty;
    empty.standardInputFile = dir.filePath("empty");
    RenderRun run = runRender({ "-", "-o", dir.filePath("x.png") }, empty);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("standard input: Standard input is empty.")) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("x.png")));

    RenderSetup text;
    text.standardInputFile = dir.filePath("text");
    run = runRender({ "-", "-o", "-" }, text);
    EXPECT_EQ(run.exitCode, 1);
    // Whoever reads the pipe must not get half a picture from a run that fails, so the output
    // stays empty.
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.startsWith("lustrava-render: standard input: ")) << run.err.toStdString();

    // This text would end with exit code 1 if it were read, as above. Code 2 shows that the
    // doubled "-" is refused as a wrong command line instead.
    run = runRender({ "-", "-", "-d", dir.filePath("out") }, text);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("only once")) << run.err.toStdString();

    // A terminal gets no picture bytes on standard output, and is no picture on standard input.
    TerminalRun terminal = runOnTerminal({ input, "-o", "-" }, 1, dir.path());
    EXPECT_EQ(terminal.exitCode, 2);
    // "PNG" stands in the signature at the start of a PNG file, so its absence shows that no such
    // picture reached the terminal.
    EXPECT_FALSE(terminal.terminal.contains("PNG")) << terminal.terminal.toStdString();
    EXPECT_TRUE(terminal.err.contains("standard output is a terminal")) << terminal.err.toStdString();

    // Nothing is typed into this terminal and runOnTerminal has no time limit, so a run that
    // waited for input here would hang the test.
    terminal = runOnTerminal({ "-", "-o", dir.filePath("y.png") }, 0, dir.path());
    EXPECT_EQ(terminal.exitCode, 2);
    EXPECT_TRUE(terminal.err.contains("standard input (-) is a terminal")) << terminal.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("y.png")));
}
