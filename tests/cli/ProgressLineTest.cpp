// A batch keeps a progress line on a terminal (done / total, current name); elsewhere stderr carries
// only messages.

#include "RenderProcess.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lustrava;
using namespace lustrava::testing;

TEST(CliProgress, ShownOnATerminalOnly)
{
    QTemporaryDir dir;
    writeInputPicture(dir.filePath("first.png"), 9, 5, 1);
    writeInputPicture(dir.filePath("second.png"), 4, 4, 2);
    ASSERT_TRUE(writeBytes(dir.filePath("broken.png"), "not a picture"));
    const QStringList batch = { "first.png", "broken.png", "second.png", "-d", "out" };

    const TerminalRun terminal = runOnTerminal(batch, 2, dir.path());
    EXPECT_EQ(terminal.exitCode, 1);
    const QString shown = QString::fromUtf8(terminal.terminal);
    // Each input's turn, in order with one job, then the final count on a line of its own.
    qsizetype at = 0;
    for (const char *step : { "0/3 first.png", "1/3 first.png", "1/3 broken.png", "2/3 broken.png",
                              "2/3 second.png", "3/3 second.png" }) {
        const qsizetype found = shown.indexOf(QStringLiteral("\r\033[K") + step, at);
        EXPECT_GE(found, at) << step << " in " << shown.toStdString();
        if (found >= 0)
            at = found;
    }
    EXPECT_TRUE(shown.endsWith("\r\033[K3/3\r\n")) << shown.toStdString();
    // A message is printed on a line of its own, the progress line drawn again below it.
    EXPECT_TRUE(shown.contains(QStringLiteral("\r\033[Klustrava-render: broken.png: ")))
        << shown.toStdString();

    RenderSetup plainSetup;
    plainSetup.workingDirectory = dir.path();
    const RenderRun plain = runRender(batch, plainSetup);
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_TRUE(plain.err.startsWith("lustrava-render: broken.png: ")) << plain.err.toStdString();
    EXPECT_EQ(plain.err.count('\n'), 1);
    EXPECT_FALSE(plain.err.contains('\r'));
    EXPECT_FALSE(plain.err.contains("/3"));

    // One input is no batch: no line even on a terminal.
    const TerminalRun single = runOnTerminal({ "first.png", "-o", "single.png" }, 2, dir.path());
    EXPECT_EQ(single.exitCode, 0);
    EXPECT_TRUE(single.terminal.isEmpty()) << single.terminal.toStdString();
}

TEST(CliProgress, ASuccessfulRunSaysNothing)
{
    QTemporaryDir dir;
    writeInputPicture(dir.filePath("first.png"), 9, 5, 1);
    writeInputPicture(dir.filePath("second.png"), 4, 4, 2);
    // Also from cron or ssh, where there is no session runtime folder for Qt to remark on.
    RenderSetup setup;
    setup.workingDirectory = dir.path();
    setup.unset << "XDG_RUNTIME_DIR";
    const RenderRun run = runRender({ "first.png", "second.png", "-d", "out", "-j", "2" }, setup);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
}
