/*
 * Runs the renderer with different LUSTRAVA_KERNELS settings and checks which kernels it reports
 * or refuses. versionWith turns the kernels line of --version into the active name and the list of
 * names this processor runs. Both tests take their expectations from that list, so neither is tied
 * to one machine. The first feeds every listed name back as a setting; the second passes values
 * that must be refused and looks for the same list in the error text.
 */
#include "RenderProcess.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lustrava::testing;

namespace {

// The names CONTRIBUTING gives, worst first on each architecture.
const QStringList documented
    = { QStringLiteral("plain"), QStringLiteral("sse2"),   QStringLiteral("ssse3"), QStringLiteral("sse4"),
        QStringLiteral("avx2"),  QStringLiteral("avx512"), QStringLiteral("neon"),  QStringLiteral("sve") };

struct KernelsLine
{
    QString active;
    QStringList runs;
};

// The kernels line of --version, with the given LUSTRAVA_KERNELS (none when empty).
KernelsLine versionWith(const QString &setting)
{
    RenderSetup setup;
    if (setting.isEmpty())
        setup.unset << QStringLiteral("LUSTRAVA_KERNELS");
    else
        setup.extra.insert(QStringLiteral("LUSTRAVA_KERNELS"), setting);
    const RenderRun run = runRender({ QStringLiteral("--version") }, setup);
    EXPECT_EQ(run.exitCode, 0);
    // MultilineOption lets ^ and $ match at line ends inside the output, so the kernels line may
    // stand anywhere in it.
    const QRegularExpression line(QStringLiteral("^kernels: (\\S+) \\(this processor runs: ([a-z0-9 ]+)\\)$"),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromUtf8(run.out));
    EXPECT_TRUE(match.hasMatch()) << run.out.toStdString();
    return { match.captured(1), match.captured(2).split(' ') };
}

} // namespace

TEST(KernelsChoice, VersionNamesTheKernelsInUseAndEveryOneThisProcessorRuns)
{
    const KernelsLine unset = versionWith({});
    ASSERT_FALSE(unset.runs.isEmpty());
    EXPECT_EQ(unset.runs.front(), QStringLiteral("plain"));
    EXPECT_EQ(unset.active, unset.runs.back()) << "the best this processor runs";
    // Lowest first, each a documented name.
    qsizetype previous = -1;
    for (const QString &name : unset.runs) {
        // An undocumented name gives -1, which is never above previous, so the one comparison
        // catches unknown, repeated and misordered names alike. For plain, sse2, avx2 the
        // positions are 0, 1, 4.
        const qsizetype at = documented.indexOf(name);
        EXPECT_GT(at, previous) << name.toStdString();
        previous = at;
    }
    // Each can be chosen, in any case and with spaces around.
    for (const QString &name : unset.runs) {
        const KernelsLine chosen = versionWith(QStringLiteral(" ") + name.toUpper() + QStringLiteral(" "));
        EXPECT_EQ(chosen.active, name);
        EXPECT_EQ(chosen.runs, unset.runs);
    }
}

TEST(KernelsChoice, AnUnknownImplementationIsRefusedWithWhatThisProcessorRuns)
{
    const QStringList runs = versionWith({}).runs;
    QTemporaryDir dir;
    // A real picture, so that the setting is the only thing left to refuse.
    const QString input = writeInputPicture(dir.filePath(QStringLiteral("in.png")), 40, 30);
    for (const char *setting : { "avx1024", "fast", "sse2,avx2", "1" }) {
        RenderSetup setup;
        setup.extra.insert(QStringLiteral("LUSTRAVA_KERNELS"), QString::fromLatin1(setting));
        const QString output = dir.filePath(QStringLiteral("out.png"));
        const RenderRun run = runRender({ input, QStringLiteral("-o"), output }, setup);
        EXPECT_EQ(run.exitCode, 2) << setting;
        EXPECT_TRUE(run.err.contains(QStringLiteral("LUSTRAVA_KERNELS=") + QString::fromLatin1(setting)))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("this processor runs: ") + runs.join(' ')))
            << run.err.toStdString();
        // The path is the same for every setting, so a file written by one run would fail the
        // later ones too.
        EXPECT_FALSE(QFile::exists(output)) << setting;
    }
}
