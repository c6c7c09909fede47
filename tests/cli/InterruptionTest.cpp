// SIGINT and SIGTERM mid-batch on a file system without unnamed temporaries: the run stops at once,
// the file being written is discarded, no temporary stays beside any target, and the exit status tells
// which signal it was. Stale temporaries of earlier runs are reported, never removed.

#include "ExpectedOutput.h"
#include "RenderProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

// Makes the file system behave like vfat or NFS (see NoUnnamedTemporaries.c).
QProcessEnvironment withoutUnnamedTemporaries(const QString &hold = {}, const QString &held = {})
{
    // The two variables are set together: the hold picks which temporary's write blocks, and the
    // held path is where that temporary's name is reported. With no hold given, the preloaded
    // library still refuses unnamed temporaries but lets the run finish.
    QProcessEnvironment env = renderEnvironment();
    env.insert("LD_PRELOAD", LUSTRAVA_NO_UNNAMED_TEMPORARIES);
    // Under AddressSanitizer the preloaded library comes before the sanitizer's runtime.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    if (!hold.isEmpty()) {
        env.insert("LUSTRAVA_TEST_HOLD", hold);
        env.insert("LUSTRAVA_TEST_HELD", held);
    }
    return env;
}

// Matches a dot and exactly six letters or digits at the end of a name. "b Reflection.png.Ab12Cd"
// matches; "b Reflection.png" does not, because only three characters follow its last dot, and
// eight are too many.
const QRegularExpression temporaryName(QStringLiteral("\\.[A-Za-z0-9]{6}$"));

// Lists bare names, not paths, and includes hidden files so that a temporary starting with a dot
// would be found too. A folder that does not exist gives an empty list.
QStringList temporariesIn(const QString &folder)
{
    QStringList found;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (temporaryName.match(name).hasMatch())
            found << name;
    return found;
}

} // namespace

// No hold is passed here, so both writes run to the end through named files. This covers the
// ordinary finish of that path, which the interruption test below cuts short.
TEST(CliInterruption, NamedTemporariesAreRenamedIntoPlace)
{
    QTemporaryDir dir;
    const QString a = writeInputPicture(dir.filePath("a.png"), 12, 7, 1);
    const QString b = writeInputPicture(dir.filePath("b.png"), 3, 8, 2);
    QProcess process;
    process.setProcessEnvironment(withoutUnnamedTemporaries());
    process.start(LUSTRAVA_RENDER_EXE, { a, b, "-d", dir.filePath("out"), "--format", "tiff" });
    // The exit code means nothing until the process has finished, so a timeout ends the test here.
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(sameBytes(decodedFile(dir.filePath("out/a Reflection.tiff")), compositeOf(a)));
    EXPECT_TRUE(sameBytes(decodedFile(dir.filePath("out/b Reflection.tiff")), compositeOf(b)));
    EXPECT_TRUE(temporariesIn(dir.filePath("out")).isEmpty())
        << temporariesIn(dir.filePath("out")).join(' ').toStdString();
}

TEST(CliInterruption, StopsAtOnceAndLeavesNoTemporary)
{
    struct Case
    {
        int signal;
        int exitCode;
        const char *name;
        const char *jobs;
    };
    for (const Case &c : { Case { SIGINT, 130, "SIGINT", "1" }, Case { SIGTERM, 143, "SIGTERM", "2" } }) {
        QTemporaryDir dir;
        QStringList inputs;
        for (const char *name : { "a.png", "b.png", "c.png", "d.png" })
            inputs << writeInputPicture(dir.filePath(name), 16, 9, uint32_t(inputs.size() + 1));
        const QString out = dir.filePath("out");
        QDir(dir.path()).mkdir("out");
        const QString target = dir.filePath("out/b Reflection.png");
        ASSERT_TRUE(writeBytes(target, "the b made last week"));
        const QString held = dir.filePath("held");

        QProcess process;
        process.setProcessEnvironment(withoutUnnamedTemporaries("b Reflection", held));
        process.start(LUSTRAVA_RENDER_EXE, inputs + QStringList { "-d", out, "-j", c.jobs });
        // Waits until the run is mid-write on b's temporary; a guard against a hang, not a time limit.
        for (int i = 0; i < 6000 && !QFile::exists(held) && process.state() != QProcess::NotRunning; ++i)
            QThread::msleep(20);
        ASSERT_TRUE(QFile::exists(held))
            << c.name << ": never reached the write; " << process.readAllStandardError().toStdString();
        const QString temporary = QString::fromUtf8(fileBytes(held));
        // The writer's own kind of name, which the next run's note recognises.
        EXPECT_TRUE(temporary.startsWith(target + ".lustrava.")) << temporary.toStdString();
        EXPECT_TRUE(QFile::exists(temporary)) << "the write was to be under way";

        ::kill(pid_t(process.processId()), c.signal);
        ASSERT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(process.exitCode(), c.exitCode) << c.name;
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_TRUE(err.contains(QStringLiteral("interrupted by %1").arg(c.name))) << err.toStdString();

        EXPECT_FALSE(QFile::exists(temporary)) << c.name;
        EXPECT_TRUE(temporariesIn(out).isEmpty())
            << c.name << ": " << temporariesIn(out).join(' ').toStdString();
        EXPECT_EQ(fileBytes(target), "the b made last week") << c.name;
        // What was finished stays, whole. With one job, a was finished before b began and c, d never
        // start; with two, the others may be finished, discarded or never started, never half-written.
        const bool oneJob = QString(c.jobs) == "1";
        for (const char *other : { "a", "c", "d" }) {
            const QString path = QStringLiteral("%1/%2 Reflection.png").arg(out, other);
            const bool mustExist = oneJob && QString(other) == "a";
            const bool mayExist = !oneJob || mustExist;
            if (mustExist) {
                EXPECT_TRUE(QFile::exists(path)) << c.name << ": " << other;
            }
            if (!mayExist) {
                EXPECT_FALSE(QFile::exists(path)) << c.name << ": " << other;
            }
            if (QFile::exists(path)) {
                EXPECT_TRUE(sameBytes(decodedFile(path), compositeOf(dir.filePath(QString(other) + ".png"))))
                    << c.name << ": " << other;
            }
        }
    }
}

TEST(CliInterruption, SaysSoAboutStaleTemporariesAndKeepsThem)
{
    QTemporaryDir dir;
    const QString a = writeInputPicture(dir.filePath("a.png"), 6, 6, 1);
    const QString out = dir.filePath("out");
    QDir(dir.path()).mkdir("out");
    const QStringList stale = { "old Reflection.png.lustrava.Zz9Yy8", "a Reflection.png.lustrava.q1W2e3",
                                "x Reflection.jp2.lustrava.AAAAAA" };
    const QStringList others = { "notes.txt.lustrava.Ab12Cd", "a Reflection.png.lustrava.toolong7",
                                 "holiday.png", "a Reflection.png.backup" };
    for (const QString &name : stale + others)
        ASSERT_TRUE(writeBytes(QDir(out).filePath(name), "partial data"));
    // -o's own target's temporaries are ours too; the user's copy beside it is not.
    ASSERT_TRUE(writeBytes(dir.filePath("single.png.lustrava.Ab12Cd"), "partial data"));
    ASSERT_TRUE(writeBytes(dir.filePath("single.png.backup"), "the user's copy"));

    RenderRun run = runRender({ a, "-d", out });
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    for (const QString &name : stale) {
        EXPECT_TRUE(run.err.contains(QStringLiteral("note: \"%1\"").arg(QDir(out).filePath(name))))
            << name.toStdString();
        EXPECT_EQ(fileBytes(QDir(out).filePath(name)), "partial data");
    }
    for (const QString &name : others) {
        EXPECT_FALSE(run.err.contains(name)) << name.toStdString();
        EXPECT_TRUE(QFile::exists(QDir(out).filePath(name)));
    }
    EXPECT_TRUE(run.err.contains("interrupted run"));

    run = runRender({ a, "-o", dir.filePath("single.png") });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains(dir.filePath("single.png.lustrava.Ab12Cd"))) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("backup")) << run.err.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("single.png.lustrava.Ab12Cd")));
    EXPECT_EQ(fileBytes(dir.filePath("single.png.backup")), "the user's copy");
}
