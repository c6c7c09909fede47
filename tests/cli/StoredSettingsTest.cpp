// --settings reads the application's store by the application's rule: a value that is no finite number
// counts as missing and is named on stderr, every other is clamped to its slider's range, and the store is
// never written.

#include "ExpectedOutput.h"
#include "RenderProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace lustrava;
using namespace lustrava::testing;

namespace { } // namespace

TEST(CliStoredSettings, ValuesAreClampedUnreadableOnesNamedAndNeverRewritten)
{
    ConfigFolder config;
    QDir(config.home.path()).mkdir("lustrava");
    // As a user, an older version or another tool may leave it: values beyond the sliders' ranges,
    // and values that are no numbers.
    const QByteArray stored = "[General]\n"
                              "perspectiveWidth=12.5\n"
                              "perspectiveHeight=300\n"
                              "imagePerspective=130\n"
                              "alpha=lots\n"
                              "gradient=nan\n"
                              "offset=inf\n"
                              "start=1e999\n"
                              "applyBackgroundColor=maybe\n";
    ASSERT_TRUE(writeBytes(config.settingsFile(), stored));
    struct stat before;
    ASSERT_EQ(::stat(QFile::encodeName(config.settingsFile()).constData(), &before), 0);

    QTemporaryDir dir;
    const QString input = writeInputPicture(dir.filePath("photo.png"), 21, 13, 8);
    RenderRun run = runRender({ input, "-o", dir.filePath("stored.png"), "--settings" }, config.setup());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    // As the application's sliders show them: at the ends of their ranges (Height 0 to 200, Tilt 0 to 100).
    FixedEnvironment expected = FixedEnvironment::defaults();
    expected.setFloat("perspectiveWidth", 12.5f);
    expected.setFloat("perspectiveHeight", 200);
    expected.setFloat("imagePerspective", 100);
    expected.setTiltSlider(100);
    const Bitmap composite = compositeOf(input, expected);
    EXPECT_TRUE(sameBytes(decodedFile(dir.filePath("stored.png")), composite));
    EXPECT_FALSE(sameBytes(composite, compositeOf(input)));
    // Each value that could not be read is named, in the order of the window's controls.
    const QStringList named = {
        "lustrava-render: The stored Gap \u201Cinf\u201D could not be read; the default is used.",
        "lustrava-render: The stored Fade start \u201C1e999\u201D could not be read; the default is used.",
        "lustrava-render: The stored Fade \u201Cnan\u201D could not be read; the default is used.",
        "lustrava-render: The stored Opacity \u201Clots\u201D could not be read; the default is used.",
        "lustrava-render: The stored Background colour \u201Cmaybe\u201D could not be read; the default is "
        "used.",
    };
    EXPECT_EQ(run.err.split('\n', Qt::SkipEmptyParts), named) << run.err.toStdString();

    // The command line goes over the stored values.
    run = runRender({ input, "-o", dir.filePath("over.png"), "--settings", "--alpha", "90" }, config.setup());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    expected.setFloat("alpha", 90);
    EXPECT_TRUE(sameBytes(decodedFile(dir.filePath("over.png")), compositeOf(input, expected)));

    struct stat after;
    ASSERT_EQ(::stat(QFile::encodeName(config.settingsFile()).constData(), &after), 0);
    EXPECT_EQ(fileBytes(config.settingsFile()), stored);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(QDir(config.home.filePath("lustrava"))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList { "lustrava.conf" });
}

TEST(CliStoredSettings, NoStoreGivesTheDefaultsAndAFifoIsRefused)
{
    QTemporaryDir dir;
    const QString input = writeInputPicture(dir.filePath("photo.png"), 7, 11, 3);

    // No lustrava folder is made in it, so the run finds no store. That is no error: it gives the
    // default picture, and the run must not create anything in the folder either.
    ConfigFolder empty;
    RenderRun run = runRender({ input, "-o", dir.filePath("defaults.png"), "--settings" }, empty.setup());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(sameBytes(decodedFile(dir.filePath("defaults.png")), compositeOf(input)));
    EXPECT_TRUE(QDir(empty.home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // Reading a FIFO would wait for a writer for ever.
    ConfigFolder fifo;
    QDir(fifo.home.path()).mkdir("lustrava");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo.settingsFile()).constData(), 0600), 0);
    // runRender's time limit turns a hang into a failure, so a run that did open the FIFO would be
    // reported and not block the tests for ever.
    run = runRender({ input, "-o", dir.filePath("fifo.png"), "--settings" }, fifo.setup());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("is not a regular file")) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("fifo.png")));
}

TEST(CliStoredSettings, TheStoredBackgroundColourFillsAsInTheApplication)
{
    ConfigFolder config;
    QDir(config.home.path()).mkdir("lustrava");
    // As the application leaves it after a pick in the colour panel, with the switch on.
    ASSERT_TRUE(writeBytes(config.settingsFile(),
                           "[General]\n"
                           "applyBackgroundColor=true\n"
                           "perspectiveWidth=25\n"
                           "backgroundColor=0 0.66666668653488159 0.25 1\n"));
    QTemporaryDir dir;
    const QString input = writeInputPicture(dir.filePath("photo.png"), 17, 9, 5);
    RenderRun run = runRender({ input, "-o", dir.filePath("stored.png"), "--settings" }, config.setup());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    FixedEnvironment expected = FixedEnvironment::defaults();
    expected.setFloat("perspectiveWidth", 25);
    expected.setBool("applyBackgroundColor", true);
    // The four stored numbers are red, green, blue and alpha, parted by spaces. The long one is
    // the float nearest to two thirds, written out as a double, so the value has to be read with
    // its full precision.
    expected.setBackgroundColor(Color { 0, 0.66666668653488159, 0.25, 1 });
    const Bitmap composite = compositeOf(input, expected);
    EXPECT_TRUE(sameBytes(decodedFile(dir.filePath("stored.png")), composite));

    // --background goes over it.
    run = runRender({ input, "-o", dir.filePath("over.png"), "--settings", "--background", "#FF0000" },
                    config.setup());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // FF is 255 of 255, hence 1, and the colour is opaque. The switch and the width still come
    // from the store; the option replaces the colour alone.
    expected.setBackgroundColor(Color { 1, 0, 0, 1 });
    EXPECT_TRUE(sameBytes(decodedFile(dir.filePath("over.png")), compositeOf(input, expected)));
}
