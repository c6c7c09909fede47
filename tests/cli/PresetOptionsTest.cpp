// --preset, --preset-file and --list-presets through the renderer itself: a preset gives the very file
// its values typed by hand give, options after it override it, and a preset that is not there or
// cannot be read is told before anything is written.

#include "ExpectedOutput.h"
#include "RenderProcess.h"

#include "render/Presets.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

// The name is handed over with its length, since a string view's data need not end in a null.
QString nameOf(const BuiltInPreset &look)
{
    return QString::fromUtf8(look.name.data(), qsizetype(look.name.size()));
}

// Every numeric setting's option with its value: the given one, else the table's default.
QStringList optionsByHand(const std::map<std::string, float> &values)
{
    QStringList options;
    for (const ReflectionSetting &s : reflectionSettings) {
        // Settings of other types get no option, so the run by hand leaves them as the renderer
        // has them.
        if (s.type != SettingType::Float)
            continue;
        const auto it = values.find(std::string(s.key));
        // Nine significant digits bring any float back unchanged: 0.1f is written 0.100000001 and
        // reads as the same float. With fewer digits the run by hand could start from slightly
        // different values, and the byte comparisons would fail.
        options << QString::fromLatin1(s.cliFlag.data(), qsizetype(s.cliFlag.size()))
                << QString::number(double(it != values.end() ? it->second : s.defaultValue), 'g', 9);
    }
    return options;
}

// Holds just what the preset lists; optionsByHand fills in the table's default for each numeric
// setting missing here.
std::map<std::string, float> valuesOf(const BuiltInPreset &look)
{
    std::map<std::string, float> values;
    for (const PresetValue &v : look.values)
        values[std::string(v.key)] = v.value;
    return values;
}

// A file that cannot be opened gives the same empty array as an empty file, so a caller that
// compares two results has to rule out empty ones itself.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// GoogleTest builds a new fixture for each test, so every test has its own folder and input
// picture, and its outputs are numbered from out1.png again.
class CliPresets : public ::testing::Test
{
protected:
    // The output of one run with these options, or empty (the failure said).
    QByteArray render(const QStringList &options, const RenderSetup &setup = {})
    {
        // A new name for each run, so that a failed run cannot pass off an earlier run's picture
        // as its own.
        const QString output = dir.filePath(QStringLiteral("out%1.png").arg(++m_runs));
        const RenderRun run = runRender(QStringList { input, "-o", output } + options, setup);
        // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
        // After a failure the function goes on and returns whatever the file holds.
        EXPECT_EQ(run.exitCode, 0) << options.join(' ').toStdString() << ": " << run.err.toStdString();
        return fileBytes(output);
    }

    // Must stay declared before input: members are initialised in the order of declaration, and
    // input's initialiser already writes into this folder.
    QTemporaryDir dir;
    const QString input = writeInputPicture(dir.filePath("photo.png"), 41, 29, 5);
    int m_runs = 0;
};

} // namespace

TEST_F(CliPresets, ListPresetsNamesTheBuiltInOnesThenTheUsersOwn)
{
    ConfigFolder config;
    // The entries are numbered 1, 2 and 4 with no count stored, so the list must go on past the
    // gap at 3. Window has a name and no values, and is still a preset; Broken is left out because
    // abc is not a number.
    config.store("[presets]\n1\\name=Shelf\n1\\alpha=20\n2\\name=Broken\n2\\alpha=abc\n4\\name=Window\n");
    const RenderRun run = runRender({ "--list-presets" }, config.setup());
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    QByteArray expected;
    for (const BuiltInPreset &look : builtInPresets)
        expected += QByteArray(look.name.data(), qsizetype(look.name.size())) + '\n';
    expected += "Shelf\nWindow\n";
    EXPECT_EQ(run.out, expected);
    // The one that cannot be read is named on stderr.
    EXPECT_TRUE(run.err.contains(QStringLiteral("\u201CBroken\u201D"))) << run.err.toStdString();

    // Without a settings file: the built-in ones alone, nothing on stderr.
    ConfigFolder empty;
    const RenderRun plain = runRender({ "--list-presets" }, empty.setup());
    EXPECT_EQ(plain.exitCode, 0);
    // Cutting before Shelf leaves the built-in names, each with its line end, as the whole
    // expected output.
    EXPECT_EQ(plain.out, expected.left(expected.indexOf("Shelf\n")));
    EXPECT_TRUE(plain.err.isEmpty()) << plain.err.toStdString();
}

TEST_F(CliPresets, APresetGivesTheFileItsValuesGiveByHand)
{
    for (const BuiltInPreset &look : builtInPresets) {
        const QByteArray byPreset = render({ "--preset", nameOf(look) });
        const QByteArray byHand = render(optionsByHand(valuesOf(look)));
        // Two failed runs would both give empty bytes and compare equal, so the preset's picture
        // must exist before the comparison means anything.
        ASSERT_FALSE(byPreset.isEmpty()) << look.name;
        EXPECT_EQ(byPreset, byHand) << look.name;
    }
    // Names are taken whatever their case.
    EXPECT_EQ(render({ "--preset", "deep MIRROR" }), render({ "--preset", "Deep mirror" }));
    // The composite is the compositor's at those values.
    FixedEnvironment env = FixedEnvironment::defaults();
    for (const PresetValue &v : builtInPresets[3].values)
        env.setFloat(v.key, v.value);
    // Has to follow the loop: the slider is set from the perspective value the preset has just put
    // into the environment.
    env.setTiltSlider(double(env.floatValue("imagePerspective")));
    // Here decoded pixels are compared and not file bytes, because the expected picture is a
    // bitmap made in this process and was never encoded.
    EXPECT_TRUE(
        sameBytes(decodedData(render({ "--preset", nameOf(builtInPresets[3]) })), compositeOf(input, env)));
}

TEST_F(CliPresets, OptionsAfterAPresetOverrideItThoseBeforeGiveWay)
{
    const BuiltInPreset &deep = builtInPresets[3];
    // The preset's values with just two replaced, so a case expecting this map also shows that the
    // preset's other values survive the options after it.
    std::map<std::string, float> overridden = valuesOf(deep);
    overridden["alpha"] = 30;
    overridden["perspectiveWidth"] = 12;
    // A preset resets what came before it. In "before", alpha 30 and width 12 are lost, so the
    // plain preset is expected; in "the last preset", both Subtle and the alpha of 5 are lost to
    // the second preset.
    const struct
    {
        const char *label;
        QStringList options;
        std::map<std::string, float> values;
    } cases[] = {
        { "after", { "--preset", nameOf(deep), "--alpha", "30", "--perspective-width=12" }, overridden },
        { "before",
          { "--alpha", "30", "--perspective-width", "12", "--preset", nameOf(deep) },
          valuesOf(deep) },
        { "inline",
          { "--preset=" + nameOf(deep), "--alpha", "30", "--perspective-width", "12" },
          overridden },
        { "the last preset",
          { "--preset", "Subtle", "--alpha", "5", "--preset", nameOf(deep) },
          valuesOf(deep) },
    };
    for (const auto &c : cases)
        EXPECT_EQ(render(c.options), render(optionsByHand(c.values))) << c.label;

    // With --settings the stored values give way to the preset too, wherever --settings stands.
    ConfigFolder config;
    // Neither stored value may reach the picture. The expected runs read no settings and give the
    // table's default for what the preset does not list, so an offset of 40 left over from the
    // store would show as a difference.
    config.store("[General]\nalpha=3\noffset=40\n");
    EXPECT_EQ(render({ "--settings", "--preset", nameOf(deep) }, config.setup()),
              render(optionsByHand(valuesOf(deep))));
    EXPECT_EQ(render({ "--preset", nameOf(deep), "--settings" }, config.setup()),
              render(optionsByHand(valuesOf(deep))));
}

TEST_F(CliPresets, ThePresetsOfTheApplicationAndPresetFilesAreTaken)
{
    ConfigFolder config;
    config.store("[presets]\n1\\name=Shelf\n1\\alpha=20\n1\\offset=7.5\n");
    const std::map<std::string, float> shelf { { "alpha", 20.f }, { "offset", 7.5f } };
    EXPECT_EQ(render({ "--preset", "Shelf" }, config.setup()), render(optionsByHand(shelf)));

    const QString file = dir.filePath("look.lustrava-preset");
    // The unknown key someday must not make the file unreadable: render expects exit code 0, and
    // the picture has to match that of the two known values alone.
    ASSERT_TRUE(writeBytes(file,
                           "[General]\nformat=lustrava-preset\nversion=1\nname=Look\nalpha=20\noffset=7.5\n"
                           "someday=kept\n"));
    EXPECT_EQ(render({ "--preset-file", file }), render(optionsByHand(shelf)));
    // Only alpha is overridden; the offset of 7.5 still comes from the file.
    EXPECT_EQ(render({ "--preset-file", file, "--alpha", "90" }),
              render(optionsByHand({ { "alpha", 90.f }, { "offset", 7.5f } })));
}

TEST_F(CliPresets, APresetThatIsNotThereOrCannotBeReadIsToldAndNothingIsWritten)
{
    const QString damaged = dir.filePath("damaged.lustrava-preset");
    ASSERT_TRUE(writeBytes(damaged, "[General]\nformat=lustrava-preset\nversion=1\nname=X\nalpha=lots\n"));
    const QString newer = dir.filePath("newer.lustrava-preset");
    ASSERT_TRUE(writeBytes(newer, "[General]\nformat=lustrava-preset\nversion=7\nname=X\n"));
    // Exit code 2 stands for a command line that cannot be used, including a name no preset has; 1
    // stands for a preset file that was named but could not be read.
    const struct
    {
        const char *label;
        QStringList options;
        int exitCode;
        QString message;
    } cases[] = {
        { "unknown name",
          { "--preset", "Nope" },
          2,
          QStringLiteral("there is no preset called \u201CNope\u201D") },
        { "no name", { "--preset" }, 2, QStringLiteral("--preset needs a value") },
        { "no file", { "--preset-file" }, 2, QStringLiteral("--preset-file needs a value") },
        { "missing file",
          { "--preset-file", dir.filePath("gone.lustrava-preset") },
          1,
          QStringLiteral("\u201Cgone.lustrava-preset\u201D cannot be read: it is not there") },
        { "damaged file", { "--preset-file", damaged }, 1, QStringLiteral("its Opacity \u201Clots\u201D") },
        { "newer file", { "--preset-file", newer }, 1, QStringLiteral("newer Lustrava") },
        { "a folder", { "--preset-file", dir.path() }, 1, QStringLiteral("cannot be read") },
    };
    for (const auto &c : cases) {
        // All cases share this path, which works because none of them may create it.
        const QString output = dir.filePath("never.png");
        // The options go last, so that a bare --preset or --preset-file has no argument after it
        // to take as its value.
        const RenderRun run = runRender(QStringList { input, "-o", output } + c.options);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.label;
        EXPECT_TRUE(run.err.contains(c.message)) << c.label << ": " << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(output)) << c.label;
    }
}
