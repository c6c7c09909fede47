// lustrava-render --settings only reads the application's settings file, whatever stands there.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// What one run of the renderer left behind; exitCode means something only when finished is true.
struct RenderRun
{
    bool finished;
    int exitCode;
    QString err;
};

// Runs the renderer to its end with XDG_CONFIG_HOME pointing at configHome, so the child looks for
// its settings there and not in the user's own folder. The rest of the environment is inherited.
RenderRun renderWithSettings(const QString &configHome, const QString &input, const QString &output)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(LUSTRAVA_RENDER_EXE), { input, QStringLiteral("-o"), output, "--settings" });
    // Two minutes at most: a renderer stuck opening a pipe that nobody writes to ends as a failed
    // case, not as a hung test. A program that could not be started gives false here too.
    const bool finished = process.waitForFinished(120000);
    if (!finished)
        process.kill();
    return { finished, process.exitCode(), QString::fromUtf8(process.readAllStandardError()) };
}

// A file that cannot be opened reads as empty, so comparing with contents that are not empty also
// catches a missing file.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(SettingsReader, TheRendererOnlyReadsTheSettingsFile)
{
    struct Case
    {
        const char *name;
        QByteArray contents; // empty: make() builds what stands there
        // Null when contents are to be written as a plain file; otherwise returns whether it could
        // build the entry at path.
        bool (*make)(const QString &path);
        int exitCode;
        const char *message; // in stderr; null: nothing about the settings
        QSize output; // the composite; empty: none written
    };
    // Sizes follow from the 7 x 7 input: the default height gives 14 rows, a stored 50 gives 10,
    // so 10 rows beside damaged lines show that the sound line still counted. A spread of 100 % a
    // side gives 7 * 3 = 21 columns.
    const Case cases[] = {
        { "sound", "[General]\nperspectiveHeight=50\n", nullptr, 0, nullptr, { 7, 10 } },
        { "damaged lines",
          "[General]\nperspectiveHeight=50\n\x01\x02 garbage\n[broken\n",
          nullptr,
          0,
          "is damaged",
          { 7, 10 } },
        // Used at its slider's end, 100 % a side: three times as wide.
        { "a stored spread of 12,000",
          "[General]\nperspectiveWidth=12000\n",
          nullptr,
          0,
          nullptr,
          { 21, 14 } },
        { "an unreadable height",
          "[General]\nperspectiveHeight=abc\n",
          nullptr,
          0,
          "The stored Height \u201Cabc\u201D could not be read; the default is used.",
          { 7, 14 } },
        { "a pipe",
          {},
          [](const QString &p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; },
          1,
          "not a regular file",
          {} },
        { "a folder", {}, [](const QString &p) { return QDir().mkpath(p); }, 1, "folder", {} },
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString input = dir.filePath("in.png");
        const QString output = dir.filePath("out.png");
        QImage picture(c.exitCode == 1 ? QSize(1000, 1000) : QSize(7, 7), QImage::Format_RGBA8888);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(input));
        const QString folder = dir.filePath("config/lustrava");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + "/lustrava.conf";
        if (c.make) {
            ASSERT_TRUE(c.make(path)) << c.name;
        } else {
            // The file closes at the end of this block, which flushes it before the renderer
            // starts.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.contents);
        }
        // Hidden and System are needed to list dot files and the pipe.
        const QStringList before
            = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);

        const RenderRun run = renderWithSettings(dir.filePath("config"), input, output);
        ASSERT_TRUE(run.finished) << c.name;
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err.toStdString();
        if (c.message) {
            EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message)))
                << c.name << ": " << run.err.toStdString();
        } else {
            EXPECT_FALSE(run.err.contains("settings")) << c.name << ": " << run.err.toStdString();
        }
        // An image that cannot be loaded has size 0 x 0, while a default QSize is -1 x -1, hence
        // the substitution.
        EXPECT_EQ(QImage(output).size(), c.output.isValid() ? c.output : QSize(0, 0)) << c.name;

        EXPECT_EQ(
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            before)
            << c.name;
        // Reading the pipe back would block, as it has no writer.
        if (!c.make) {
            EXPECT_EQ(fileBytes(path), c.contents) << c.name;
        }
    }
}
