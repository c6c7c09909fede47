#pragma once

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QString>
#include <QStringList>

namespace lustrava::testing {

// The fonts every test sees, whatever the machine has installed: a fontconfig configuration of the
// suite's own that knows only these files (from fonts-liberation and fonts-dejavu-core, which
// scripts/deps installs) and names the families the application and the tests ask for. Without it
// "Times" is whatever the machine's aliases make of it (Nimbus Roman where fonts-urw-base35 is), and
// text measured in pixels differs from one machine to the next.
struct TestFont
{
    const char *folder;
    const char *file;
};

inline constexpr TestFont testFonts[] = {
    { "liberation", "LiberationSerif-Regular.ttf" },
    { "liberation", "LiberationSerif-Bold.ttf" },
    { "liberation", "LiberationSerif-Italic.ttf" },
    { "liberation", "LiberationSerif-BoldItalic.ttf" },
    { "liberation", "LiberationSans-Regular.ttf" },
    { "liberation", "LiberationSans-Bold.ttf" },
    { "liberation", "LiberationSans-Italic.ttf" },
    { "liberation", "LiberationSans-BoldItalic.ttf" },
    { "liberation", "LiberationMono-Regular.ttf" },
    { "liberation", "LiberationMono-Bold.ttf" },
    { "liberation", "LiberationMono-Italic.ttf" },
    { "liberation", "LiberationMono-BoldItalic.ttf" },
    { "dejavu", "DejaVuSans.ttf" },
    { "dejavu", "DejaVuSans-Bold.ttf" },
    { "dejavu", "DejaVuSansMono.ttf" },
    { "dejavu", "DejaVuSansMono-Bold.ttf" },
    { "dejavu", "DejaVuSerif.ttf" },
    { "dejavu", "DejaVuSerif-Bold.ttf" },
};

// The family each name the application or a page may ask for stands for, as Debian's defaults have it.
struct TestFontAlias
{
    const char *name;
    const char *family;
};

inline constexpr TestFontAlias testFontAliases[] = {
    { "Times", "Liberation Serif" },     { "Times New Roman", "Liberation Serif" },
    { "Helvetica", "Liberation Sans" },  { "Arial", "Liberation Sans" },
    { "Courier", "Liberation Mono" },    { "Courier New", "Liberation Mono" },
    { "serif", "DejaVu Serif" },         { "sans-serif", "DejaVu Sans" },
    { "monospace", "DejaVu Sans Mono" },
};

inline QString fontconfigText(const QString &fontFolder, const QString &cacheFolder)
{
    QString text = QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                                  "<fontconfig>\n  <dir>%1</dir>\n  <cachedir>%2</cachedir>\n")
                       .arg(fontFolder.toHtmlEscaped(), cacheFolder.toHtmlEscaped());
    for (const TestFontAlias &alias : testFontAliases)
        text += QStringLiteral("  <alias binding=\"same\"><family>%1</family><prefer><family>%2</family>"
                               "</prefer></alias>\n")
                    .arg(QLatin1String(alias.name), QLatin1String(alias.family));
    // Any other name falls back to the sans-serif family, as fontconfig's own defaults do.
    text += QStringLiteral("  <match target=\"pattern\"><edit name=\"family\" mode=\"append_last\">"
                           "<string>DejaVu Sans</string></edit></match>\n");
    // One way of rendering, not the machine's.
    text += QStringLiteral("  <match target=\"font\">\n"
                           "    <edit name=\"antialias\" mode=\"assign\"><bool>true</bool></edit>\n"
                           "    <edit name=\"hinting\" mode=\"assign\"><bool>true</bool></edit>\n"
                           "    <edit name=\"hintstyle\" mode=\"assign\"><const>hintslight</const></edit>\n"
                           "    <edit name=\"rgba\" mode=\"assign\"><const>none</const></edit>\n"
                           "    <edit name=\"embeddedbitmap\" mode=\"assign\"><bool>false</bool></edit>\n"
                           "  </match>\n</fontconfig>\n");
    return text;
}

// Makes the fonts of the suite the only ones the process (and the programs it starts) sees: writes the
// configuration into folder, with links to the font files, and points FONTCONFIG_FILE at it. Runs
// before the application object exists. The reason when a font file is missing or nothing can be
// written; empty on success.
inline QString setUpTestFonts(const QString &folder,
                              const QString &systemFonts = QStringLiteral("/usr/share/fonts/truetype"))
{
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral("fonts")) || !dir.mkpath(QStringLiteral("cache")))
        return QStringLiteral("The test fonts' folder %1 cannot be made.").arg(folder);
    QStringList missing;
    for (const TestFont &font : testFonts) {
        const QString source = QStringLiteral("%1/%2/%3")
                                   .arg(systemFonts, QLatin1String(font.folder), QLatin1String(font.file));
        if (!QFile::exists(source)
            || !QFile::link(source, dir.filePath(QStringLiteral("fonts/") + QLatin1String(font.file))))
            missing.append(source);
    }
    if (!missing.isEmpty())
        return QStringLiteral("The test fonts are missing (scripts/deps installs them): %1")
            .arg(missing.join(QStringLiteral(", ")));
    QFile config(dir.filePath(QStringLiteral("fonts.conf")));
    if (!config.open(QIODevice::WriteOnly)
        || config.write(
               fontconfigText(dir.filePath(QStringLiteral("fonts")), dir.filePath(QStringLiteral("cache")))
                   .toUtf8())
            < 0)
        return QStringLiteral("The test fonts' configuration cannot be written: %1")
            .arg(config.errorString());
    config.close();
    qputenv("FONTCONFIG_FILE", QFile::encodeName(config.fileName()));
    return {};
}

// Once the application object exists: the reason when the families of the suite are not the ones
// that the font database holds (a fontconfig that ignored the configuration); empty when they are.
inline QString checkTestFonts()
{
    const QStringList families = QFontDatabase::families();
    for (const char *family : { "Liberation Serif", "Liberation Sans", "Liberation Mono", "DejaVu Sans" })
        if (!families.contains(QLatin1String(family)))
            return QStringLiteral("The test font %1 is not there.").arg(QLatin1String(family));
    // Qt names the generic families besides the fonts.
    const QStringList generic
        = { QStringLiteral("Serif"), QStringLiteral("Sans Serif"), QStringLiteral("Monospace") };
    for (const QString &family : families)
        if (!family.startsWith(QLatin1String("Liberation")) && !family.startsWith(QLatin1String("DejaVu"))
            && !generic.contains(family))
            return QStringLiteral("A font the suite does not set up is there: %1.").arg(family);
    for (const TestFontAlias &alias : testFontAliases) {
        const QString shown = QFontInfo(QFont(QLatin1String(alias.name))).family();
        if (shown != QLatin1String(alias.family))
            return QStringLiteral("%1 is shown in %2, not in %3.")
                .arg(QLatin1String(alias.name), shown, QLatin1String(alias.family));
    }
    return {};
}

} // namespace lustrava::testing
