// The jobs of a batch share one memory budget: two that each fit but not together run one after the
// other, and one larger than the whole budget fails alone. -j never multiplies it.

#include "ExpectedOutput.h"
#include "RenderProcess.h"

#include "render/JobBudget.h"
#include "render/JobBudgetShare.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

double need(const QString &picture)
{
    const Result<QSize> size = PictureIO::probeSize(picture);
    EXPECT_TRUE(size.ok());
    return estimateJob(size.valueOr(QSize()), FixedEnvironment::defaults(), QStringLiteral("png")).bytes();
}

// Where in the log a temporary of target was made and renamed into place.
struct Window
{
    qsizetype created = -1;
    qsizetype renamed = -1;
};

Window windowOf(const QStringList &log, const QString &target)
{
    Window w;
    for (qsizetype i = 0; i < log.size(); ++i) {
        if (log[i].startsWith(QStringLiteral("created ") + target + ".lustrava.") && w.created < 0)
            w.created = i;
        if (log[i].startsWith(QStringLiteral("renamed ") + target + ".lustrava."))
            w.renamed = i;
    }
    return w;
}

} // namespace

TEST(CliMemoryBudget, JobsInFlightShareOneBudget)
{
    QTemporaryDir dir;
    const QString a = writeInputPicture(dir.filePath("a.png"), 400, 300, 1);
    const QString b = writeInputPicture(dir.filePath("b.png"), 300, 400, 2);
    const QString big = writeInputPicture(dir.filePath("big.png"), 1200, 900, 3);
    // Each of a and b fits, the two together do not, and big alone is more than all of it.
    const double budget = 1.5 * std::max(need(a), need(b));
    ASSERT_GT(need(a) + need(b), budget);
    ASSERT_GT(need(big), budget);
    const QString megabytes = QString::number(budget / 1e6, 'f', 3);

    const QString out = dir.filePath("out");
    const QString held = dir.filePath("held"), release = dir.filePath("release"), log = dir.filePath("log");
    QProcessEnvironment env = renderEnvironment();
    // Named temporaries make every write visible; a's is held until the test lets it go, so that b, were
    // it let in beside a, would be written meanwhile.
    env.insert("LD_PRELOAD", LUSTRAVA_NO_UNNAMED_TEMPORARIES);
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    env.insert("LUSTRAVA_TEST_HOLD", "a Reflection");
    env.insert("LUSTRAVA_TEST_HELD", held);
    env.insert("LUSTRAVA_TEST_RELEASE", release);
    env.insert("LUSTRAVA_TEST_LOG", log);
    env.insert(memoryBudgetVariable, megabytes);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(LUSTRAVA_RENDER_EXE, { "-j", "3", "-d", out, a, b, big });
    // A guard against a hang, not a time limit: a is reached whichever job the budget lets in first.
    for (int i = 0; i < 6000 && !QFile::exists(held) && process.state() != QProcess::NotRunning; ++i)
        QThread::msleep(20);
    EXPECT_TRUE(QFile::exists(held)) << process.readAllStandardError().toStdString();
    ASSERT_TRUE(writeBytes(release, "go on"));
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1) << err.toStdString();

    // Both written whole, one after the other: neither's write began before the other's was in place.
    EXPECT_TRUE(sameBytes(decodedFile(QDir(out).filePath("a Reflection.png")), compositeOf(a)));
    EXPECT_TRUE(sameBytes(decodedFile(QDir(out).filePath("b Reflection.png")), compositeOf(b)));
    const QStringList lines = QString::fromUtf8(fileBytes(log)).split('\n', Qt::SkipEmptyParts);
    const Window wa = windowOf(lines, QDir(out).filePath("a Reflection.png"));
    const Window wb = windowOf(lines, QDir(out).filePath("b Reflection.png"));
    ASSERT_GE(wa.created, 0) << lines.join('\n').toStdString();
    ASSERT_GE(wb.created, 0) << lines.join('\n').toStdString();
    EXPECT_TRUE(wa.renamed < wb.created || wb.renamed < wa.created) << lines.join('\n').toStdString();

    // The one larger than the whole budget fails alone, with the budget's sizes; nothing of it is written.
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
    EXPECT_TRUE(err.startsWith("lustrava-render: " + big
                               + ": With these settings the composite of this "
                                 "1200 \u00D7 900-pixel picture"))
        << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Lustrava uses at most %1 GB for one picture")
                                 .arg(QString::number(budget / 1e9, 'f', 1))))
        << err.toStdString();
    EXPECT_FALSE(QFile::exists(QDir(out).filePath("big Reflection.png")));
}

TEST(CliMemoryBudget, TheVariableOnlyLowersTheBudget)
{
    struct Case
    {
        const char *value;
        double bytes; // 0: refused
    };
    const Case cases[] = {
        { "", jobMemoryBudget },
        { "500", 500e6 },
        { "0.5", 0.5e6 },
        { " 2000 ", 2000e6 },
        { "99999999", jobMemoryBudget },
        { "0", 0 },
        { "-3", 0 },
        { "lots", 0 },
        { "nan", 0 },
        { "inf", 0 },
        { "4000MB", 0 },
    };
    for (const Case &c : cases) {
        const Result<double> budget = batchMemoryBudget(QByteArray(c.value));
        EXPECT_EQ(budget.ok(), c.bytes > 0) << c.value;
        if (budget.ok()) {
            EXPECT_DOUBLE_EQ(*budget, c.bytes) << c.value;
        } else {
            EXPECT_TRUE(budget.reason().contains(memoryBudgetVariable)) << budget.reason().toStdString();
        }
    }
    // A nonsense value is a usage error of the run, said once.
    QProcessEnvironment env = renderEnvironment();
    RenderSetup setup;
    setup.extra.insert(memoryBudgetVariable, "lots");
    QTemporaryDir dir;
    const RenderRun run
        = runRender({ writeInputPicture(dir.filePath("a.png"), 5, 5), "-o", dir.filePath("x.png") }, setup);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("LUSTRAVA_MEMORY_BUDGET is \"lots\"")) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("x.png")));
}

TEST(CliMemoryBudget, HelpStatesTheBudget)
{
    const QString help = QString::fromUtf8(runRender({ "--help" }).out);
    EXPECT_TRUE(help.contains(QStringLiteral("one memory budget of %1 GB").arg(jobMemoryBudget / 1e9)))
        << help.toStdString();
    EXPECT_TRUE(help.contains(memoryBudgetVariable));
}
