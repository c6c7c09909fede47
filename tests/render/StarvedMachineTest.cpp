// lustrava-render on a machine that refuses it threads or memory, through resource limits set in the
// child before it starts: every run ends, within the test's time, with the very composite of an
// unlimited run or with a message and a failing exit status; never a hang or a crash.

#include "Sanitizers.h"

#include "platform/PictureRows.h"
#include "platform/PictureWriter.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <tuple>

using namespace lustrava;

namespace {

constexpr rlim_t MiB = rlim_t(1) << 20;

// A gradient with a varying alpha, made a band at a time, so that even a large input costs the test
// no more than a band.
class GradientRows final : public PictureRows
{
public:
    GradientRows(int w, int h) : m_w(w), m_h(h) { }
    int width() const override { return m_w; }
    int height() const override { return m_h; }
    void render(int first, int count, uchar *out, qsizetype stride) const override
    {
        for (int k = 0; k < count; ++k) {
            const int y = first + k;
            uchar *row = out + k * stride;
            for (int x = 0; x < m_w; ++x) {
                const uchar a = uchar(128 + (x + y) % 128);
                row[4 * x + 0] = uchar(qMin<int>(a, x * 255 / m_w));
                row[4 * x + 1] = uchar(qMin<int>(a, y * 255 / m_h));
                row[4 * x + 2] = uchar(qMin<int>(a, (x ^ y) & 0xFF));
                row[4 * x + 3] = a;
            }
        }
    }

private:
    int m_w, m_h;
};

// Limits for the child; zero leaves one as it is.
struct Limits
{
    rlim_t addressSpace = 0;
    // The default stack of every new thread is this large: a stack larger than the address space left
    // refuses every thread, whoever runs the test (a process limit does not bind root).
    rlim_t stack = 0;
    // Threads count as processes of the user. Root is exempt, so a test run as root gives the child to
    // the unprivileged user nobody, who has no other process.
    rlim_t processes = 0;
};

struct ChildRun
{
    bool ended = false;
    int exitCode = -1; // -1 when it did not exit normally (a signal)
    QString err;
};

class StarvedMachine : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifdef LUSTRAVA_ADDRESS_SANITIZER
        GTEST_SKIP() << "limits on address space and threads would test the sanitizer's runtime";
#endif
        ASSERT_TRUE(m_folder.isValid());
        QDir(m_folder.path()).mkdir(QStringLiteral("runtime"));
        QFile::setPermissions(path(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir(m_folder.path()).mkdir(QStringLiteral("config"));
        // For a child that runs as another user.
        QFile::setPermissions(m_folder.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                  | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    }

    QString path(const QString &name) const
    {
        return m_folder.filePath(name);
    }

    QString input(const QString &name, int w, int h)
    {
        const Status written
            = PictureWriter::writeFile(GradientRows(w, h), path(name), QStringLiteral("png"), {});
        EXPECT_TRUE(written) << written.reason().toStdString();
        return path(name);
    }

    ChildRun render(const QStringList &arguments, Limits limits = {})
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        process.setProcessEnvironment(env);
        process.setStandardInputFile(QProcess::nullDevice());
        process.setChildProcessModifier([limits] {
            auto set = [](int resource, rlim_t value) {
                if (value == 0)
                    return;
                const rlimit limit { value, value };
                ::setrlimit(resource, &limit);
            };
            set(RLIMIT_STACK, limits.stack);
            set(RLIMIT_AS, limits.addressSpace);
            set(RLIMIT_NPROC, limits.processes);
            if (limits.processes != 0 && ::geteuid() == 0 && ::setgid(65534) == 0)
                (void)::setuid(65534);
        });
        process.start(QStringLiteral(LUSTRAVA_RENDER_EXE), arguments);
        ChildRun run;
        // A hang is the fault looked for: a run that has not ended by then never will.
        run.ended = process.waitForFinished(60'000);
        if (!run.ended) {
            process.kill();
            process.waitForFinished();
        }
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    static QByteArray bytesOf(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_folder;
};

struct StarvedCase
{
    const char *name;
    Limits limits;
    int jobs;
    const char *format;
};

// The picture is small enough for any of these limits: only threads are short, and the bytes are those
// of a run with all the threads it wants.
const StarvedCase withoutThreads[] = {
    { "no stack fits: no thread starts", { 2048 * MiB, 3072 * MiB, 0 }, 1, "png" },
    { "no stack fits, three jobs asked for", { 2048 * MiB, 3072 * MiB, 0 }, 3, "png" },
    { "no stack fits, TIFF", { 2048 * MiB, 3072 * MiB, 0 }, 2, "tiff" },
    { "one process: no thread starts", { 0, 0, 1 }, 1, "png" },
    { "one process, three jobs asked for", { 0, 0, 1 }, 3, "png" },
    { "four processes: a few threads start", { 0, 0, 4 }, 1, "png" },
    { "four processes, three jobs asked for", { 0, 0, 4 }, 3, "png" },
    { "four processes, TIFF", { 0, 0, 4 }, 3, "tiff" },
};

TEST_F(StarvedMachine, WithoutThreadsEveryOutputHasTheBytesOfAnUnlimitedRun)
{
    QStringList inputs;
    for (int i = 0; i < 3; ++i)
        inputs << input(QStringLiteral("in%1.png").arg(i), 1200 + 7 * i, 900 - 5 * i);
    const QStringList common { QStringLiteral("--perspective-width"), QStringLiteral("12"),
                               QStringLiteral("--image-perspective"), QStringLiteral("70") };
    for (const char *format : { "png", "tiff" }) {
        const ChildRun reference = render(common
                                          + QStringList { QStringLiteral("--format"), QLatin1String(format),
                                                          QStringLiteral("-d"), path(QStringLiteral("ref")) }
                                          + inputs);
        ASSERT_TRUE(reference.ended);
        ASSERT_EQ(reference.exitCode, 0) << reference.err.toStdString();
    }

    for (const StarvedCase &c : withoutThreads) {
        SCOPED_TRACE(c.name);
        const QString out = path(QStringLiteral("out %1").arg(QString::fromUtf8(c.name)));
        const ChildRun run = render(common
                                        + QStringList { QStringLiteral("-j"), QString::number(c.jobs),
                                                        QStringLiteral("--format"), QLatin1String(c.format),
                                                        QStringLiteral("-d"), out }
                                        + inputs,
                                    c.limits);
        ASSERT_TRUE(run.ended) << "still running after a minute: killed";
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.err, QString());
        for (int i = 0; i < 3; ++i) {
            const QString name = QStringLiteral("in%1 Reflection.%2").arg(i).arg(QLatin1String(c.format));
            const QByteArray expected = bytesOf(QDir(path(QStringLiteral("ref"))).filePath(name));
            ASSERT_FALSE(expected.isEmpty());
            EXPECT_TRUE(bytesOf(QDir(out).filePath(name)) == expected) << name.toStdString();
        }
    }
}

// Every output format, and inputs whose reading converts (JPEG 2000, a colour profile): where no thread
// can start, each run writes the very bytes of an unlimited run; none waits for Qt's pool nor stops.
TEST_F(StarvedMachine, WithoutThreadsEveryFormatIsWrittenWithTheBytesOfAnUnlimitedRun)
{
    const QString png = input(QStringLiteral("in.png"), 1500, 1100);
    const QString jp2 = path(QStringLiteral("in.jp2"));
    ASSERT_EQ(render({ png, QStringLiteral("-o"), jp2 }).exitCode, 0);
    // A picture in Adobe RGB, which reading turns into sRGB.
    const QString profiled = path(QStringLiteral("profiled.png"));
    {
        QImage image(1400, 1000, QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgba(x % 256, y % 256, (x ^ y) % 256, 128 + (x + y) % 128));
        image.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
        ASSERT_TRUE(image.save(profiled, "PNG"));
    }
    const Limits limits[] = { { 2048 * MiB, 3072 * MiB, 0 }, { 0, 0, 1 } };
    const std::tuple<QString, const char *, QStringList> runs[] = {
        { png, "jpg", {} },      { png, "jpg", { QStringLiteral("--flatten"), QStringLiteral("#3366aa") } },
        { png, "webp", {} },     { png, "webp", { QStringLiteral("--quality"), QStringLiteral("100") } },
        { png, "bmp", {} },      { png, "jp2", {} },
        { png, "tif", {} },      { jp2, "png", {} },
        { profiled, "png", {} },
    };
    int k = 0;
    for (const auto &[in, format, options] : runs) {
        const QString name = QStringLiteral("out%1.%2").arg(k++).arg(QLatin1String(format));
        const QString reference = path(QStringLiteral("ref ") + name);
        const ChildRun unlimited = render(QStringList { in, QStringLiteral("-o"), reference } + options);
        ASSERT_EQ(unlimited.exitCode, 0) << unlimited.err.toStdString();
        for (const Limits &limit : limits) {
            SCOPED_TRACE(::testing::Message() << QFileInfo(in).fileName().toStdString() << " to " << format
                                              << " " << options.join(' ').toStdString()
                                              << (limit.processes ? " with one process" : " with no stack"));
            const QString folder = path(QStringLiteral("starved%1 %2").arg(k).arg(limit.processes));
            QDir().mkpath(folder);
            // Writable by the other user the child may run as: the output is opened before it is encoded.
            QFile::setPermissions(folder,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadOther | QFileDevice::WriteOther
                                      | QFileDevice::ExeOther);
            const QString out = QDir(folder).filePath(name);
            const ChildRun run = render(QStringList { in, QStringLiteral("-o"), out } + options, limit);
            ASSERT_TRUE(run.ended) << "still running after a minute: killed";
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            EXPECT_EQ(run.err, QString());
            EXPECT_TRUE(bytesOf(out) == bytesOf(reference));
        }
    }
}

struct ShortOfMemoryCase
{
    const char *name;
    Limits limits;
    const char *format;
};

// A 9000 × 9000 picture, whose composite needs more than a gigabyte: under these limits it may be
// written or refused, each run in its own way, but it ends and says so.
const ShortOfMemoryCase shortOfMemory[] = {
    { "1 GiB of address space", { 1024 * MiB, 0, 0 }, "png" },
    { "1 GiB of address space, no thread", { 1024 * MiB, 1536 * MiB, 0 }, "png" },
    { "1.2 GiB of address space", { 1229 * MiB, 0, 0 }, "png" },
    { "1.2 GiB of address space, TIFF", { 1229 * MiB, 0, 0 }, "tif" },
    { "1.7 GiB of address space, a few threads", { 1741 * MiB, 192 * MiB, 0 }, "png" },
    { "2 GiB of address space, JPEG", { 2048 * MiB, 0, 0 }, "jpg" },
};

TEST_F(StarvedMachine, ShortOfMemoryARunEndsWithTheCompositeOrAMessage)
{
    const QString picture = input(QStringLiteral("large.png"), 9000, 9000);
    for (const ShortOfMemoryCase &c : shortOfMemory) {
        SCOPED_TRACE(c.name);
        const QString out = path(QStringLiteral("large out.%1").arg(QLatin1String(c.format)));
        QFile::remove(out);
        const ChildRun run = render({ picture, QStringLiteral("-o"), out }, c.limits);
        ASSERT_TRUE(run.ended) << "still running after a minute: killed";
        ASSERT_NE(run.exitCode, -1) << "ended by a signal: " << run.err.toStdString();
        if (run.exitCode == 0) {
            EXPECT_TRUE(QFile::exists(out));
            continue;
        }
        EXPECT_EQ(run.exitCode, 1);
        // One line that names the input and says why; nothing written.
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("lustrava-render: %1: ").arg(picture)))
            << run.err.toStdString();
        EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
}

} // namespace
