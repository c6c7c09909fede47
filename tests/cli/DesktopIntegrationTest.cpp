// What the desktop sees of Lustrava: the desktop file (validated, "Open with" for every format the open
// panel reads), the AppStream metainfo, the licence, the manual pages and where installing puts them.

#include "RenderProcess.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

QString sourceFile(const QString &relative)
{
    // Resolved against the source tree, so the tests do not depend on the directory they are
    // started from.
    return QDir(QStringLiteral(LUSTRAVA_SOURCE_DIR)).filePath(relative);
}

// Both paths are relative to the source tree and go through sourceFile() before use.
const QString desktopFile = QStringLiteral("resources/linux/org.lustrava.Lustrava.desktop");
const QString metainfoFile = QStringLiteral("resources/linux/org.lustrava.Lustrava.metainfo.xml");

struct ToolRun
{
    int exitCode = -1;
    QString output;
};

// Runs a tool for at most two minutes and returns both its streams as one text, so a check for
// empty output covers warnings on either.
ToolRun runTool(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(tool, arguments);
    EXPECT_TRUE(process.waitForFinished(120000)) << tool.toStdString();
    // The exit code means nothing after a crash, so a crash is reported as -1 and cannot pass for
    // 0.
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
             QString::fromUtf8(process.readAll()) };
}

// Returns the text after "key=" from the first line that starts with it, or an empty string when
// there is none. With the "=" in the comparison, "Exec" does not match a longer key that begins
// the same way.
QString desktopValue(const QString &key)
{
    for (const QString &line : QString::fromUtf8(fileBytes(sourceFile(desktopFile))).split('\n'))
        if (line.startsWith(key + '='))
            return line.mid(key.size() + 1);
    return {};
}

} // namespace

TEST(DesktopIntegration, DesktopFileIsValidAndOffersEveryFormatTheAppOpens)
{
    const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    ASSERT_FALSE(validate.isEmpty())
        << "desktop-file-validate is missing: scripts/deps installs desktop-file-utils";
    const ToolRun run = runTool(validate, { sourceFile(desktopFile) });
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // The validator can print warnings and still exit with 0, so its output has to be empty too.
    EXPECT_TRUE(run.output.trimmed().isEmpty()) << run.output.toStdString();

    EXPECT_EQ(desktopValue("Exec"), "lustrava %F");
    // Lists in desktop files usually end with a semicolon, which would otherwise add an empty
    // type.
    const QStringList types = desktopValue("MimeType").split(';', Qt::SkipEmptyParts);
    // The open panel's extensions, each by the type the desktop gives such a file.
    const QMimeDatabase mime;
    for (const char *extension : { "jpg", "jpeg", "jp2", "bmp", "png", "tif", "tiff", "psd" }) {
        // No file "x.jpg" exists, so the type must come from the extension alone and not from
        // content.
        const QMimeType type
            = mime.mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
        EXPECT_TRUE(types.contains(type.name())) << extension << " is " << type.name().toStdString();
    }
    // Spelled out as well, because the lookup above depends on the MIME database of the machine.
    for (const char *type :
         { "image/jpeg", "image/png", "image/tiff", "image/bmp", "image/jp2", "image/vnd.adobe.photoshop" })
        EXPECT_TRUE(types.contains(type)) << type;
}

TEST(DesktopIntegration, MetainfoIsValidAndMatchesTheLicence)
{
    const QString metainfo = QString::fromUtf8(fileBytes(sourceFile(metainfoFile)));
    EXPECT_TRUE(metainfo.contains(QRegularExpression("<url type=\"homepage\">https://[^<]+</url>")));
    EXPECT_TRUE(
        metainfo.contains(QRegularExpression("<screenshot type=\"default\">\\s*<caption>[^<]+</caption>\\s*"
                                             "<image type=\"source\"[^>]*>https://[^<]+\\.png</image>")))
        << metainfo.toStdString();
    EXPECT_TRUE(metainfo.contains("<project_license>MIT</project_license>"));
    const QByteArray licence = fileBytes(sourceFile("LICENSE"));
    EXPECT_TRUE(licence.startsWith("MIT License\n"));
    EXPECT_TRUE(licence.contains("Permission is hereby granted, free of charge"));

    const QString appstream = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    // The skip comes after the text checks, so those count even on a machine without the tool.
    if (appstream.isEmpty())
        GTEST_SKIP() << "appstreamcli is not installed (scripts/deps installs appstream)";
    // Without network access the result does not depend on whether the linked pages can be
    // reached.
    const ToolRun run = runTool(appstream, { "validate", "--no-net", sourceFile(metainfoFile) });
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

TEST(DesktopIntegration, ManualPagesAreCleanAndNameEveryOption)
{
    const QString help = QString::fromUtf8(runRender({ "--help" }).out);
    QString page = QString::fromUtf8(fileBytes(sourceFile("docs/man/lustrava-render.1")));
    // Manual pages write a literal dash as "\-"; undoing that lets "\-\-alpha" match "--alpha"
    // from the help.
    page.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    // An option counts at the start of the text or after a space, line break or comma, so dashes
    // inside words are passed over. From "-d, --format" it takes "-d" and then "--format".
    static const QRegularExpression option(QStringLiteral("(?:^|[\\s,])(--?[a-z][a-z-]*)"));
    int options = 0;
    for (auto it = option.globalMatch(help); it.hasNext();) {
        const QString name = it.next().captured(1);
        // A capture that ends in a dash, such as "--image-", is a piece of a name and not an
        // option.
        if (name == "-" || name.endsWith('-'))
            continue;
        ++options;
        EXPECT_TRUE(page.contains(name)) << name.toStdString() << " is not in lustrava-render.1";
    }
    // Guards the loop itself: if the help were empty or the pattern stopped matching, no option
    // would be checked and the test would pass without this.
    EXPECT_GT(options, 15) << help.toStdString();

    const QString groff = QStandardPaths::findExecutable(QStringLiteral("groff"));
    if (groff.isEmpty())
        GTEST_SKIP() << "groff is not installed (scripts/deps installs groff-base)";
    for (const char *name : { "docs/man/lustrava.1", "docs/man/lustrava-render.1" }) {
        // "-z" suppresses the formatted page and "-ww" turns on all warnings, so whatever is
        // printed is a complaint about the page.
        const ToolRun run = runTool(groff, { "-man", "-ww", "-z", sourceFile(name) });
        EXPECT_EQ(run.exitCode, 0) << name;
        EXPECT_TRUE(run.output.isEmpty()) << name << ": " << run.output.toStdString();
    }
}

TEST(DesktopIntegration, InstallingPutsEveryFileInPlace)
{
    QTemporaryDir prefix;
    // Installs from the build tree into a temporary prefix, so the programs must be built already
    // and the system's own folders are not touched.
    const ToolRun run = runTool(QStringLiteral(LUSTRAVA_CMAKE_COMMAND),
                                { "--install", LUSTRAVA_BINARY_DIR, "--prefix", prefix.path() });
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    for (const char *path :
         { "bin/lustrava", "bin/lustrava-render", "share/man/man1/lustrava.1",
           "share/man/man1/lustrava-render.1", "share/applications/org.lustrava.Lustrava.desktop",
           "share/metainfo/org.lustrava.Lustrava.metainfo.xml",
           "share/icons/hicolor/scalable/apps/org.lustrava.Lustrava.svg", "share/doc/lustrava/LICENSE" })
        EXPECT_TRUE(QFile::exists(prefix.filePath(path))) << path;
    // The page must arrive byte for byte, not merely exist.
    EXPECT_EQ(fileBytes(prefix.filePath("share/man/man1/lustrava-render.1")),
              fileBytes(sourceFile("docs/man/lustrava-render.1")));
}

TEST(DesktopIntegration, TheReadmeShowsTheScreenshot)
{
    const QString readme = QString::fromUtf8(fileBytes(sourceFile("README.md")));
    // Matches the end of a Markdown link or image, so the path mentioned in plain text is not
    // enough.
    EXPECT_TRUE(readme.contains("](docs/screenshot.png)"));
    QImage shot;
    ASSERT_TRUE(shot.load(sourceFile("docs/screenshot.png"), "PNG"));
    EXPECT_GE(shot.width(), 640);
    // The usual order: the tests first, then the application, which takes over the terminal.
    EXPECT_LT(readme.indexOf("scripts/test"), readme.indexOf("scripts/run"));
}
