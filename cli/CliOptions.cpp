/*
 * Turns the command line into checked CliOptions and builds the help text. parseCliArguments walks
 * the arguments once, left to right, checking each value as it is read, and stops at the first
 * error. Rules that involve several options wait until the walk is over, because options may come
 * in any order. Format names are reduced to the writer's own names early on, and the later checks
 * compare against those. The parser and the help both read the reflectionSettings table, so a
 * Float entry there gets its option and its help line together.
 */
#include "CliOptions.h"

#include "platform/PictureWriter.h"
#include "render/JobBudget.h"
#include "render/JobBudgetShare.h"
#include "render/ReflectionSettings.h"

#include <QColor>
#include <QRegularExpression>

#include <cmath>

namespace lustrava {

// Hex colours are read here and only plain names go to QColor. Empty means the text is neither.
std::optional<Color> parseColor(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^#([0-9a-fA-F]{6})([0-9a-fA-F]{2})?$"));
    const QRegularExpressionMatch m = hex.match(text);
    if (m.hasMatch()) {
        // "#FF800040" gives rgb 0xFF8000 and alpha 0x40: red 255/255 = 1, green 128/255 = 0.502,
        // blue 0, alpha 64/255 = 0.251. Without the last two digits alpha is 255, fully opaque.
        const uint rgb = m.captured(1).toUInt(nullptr, 16);
        const uint alpha = m.captured(2).isEmpty() ? 255 : m.captured(2).toUInt(nullptr, 16);
        return Color { ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0,
                       alpha / 255.0 };
    }
    // Text with a leading # that failed the pattern is not passed on: Qt would accept "#fff", and
    // it reads eight digits with alpha first, not last.
    if (!text.startsWith('#') && QColor::isValidColorName(text))
        return Color::fromQColor(QColor::fromString(text));
    return std::nullopt;
}

QString cliFormat(const QString &name)
{
    // The name is about to become the extension of a made-up file name, so it must be a bare
    // extension. With a dot let through, "a.png" would become "x.a.png" and pass as png.
    if (name.isEmpty() || name.contains('.') || name.contains('/'))
        return {};
    return PictureWriter::formatForFileName(QStringLiteral("x.") + name);
}

QString extensionForFormat(const QString &format)
{
    // Only jpeg has an extension that differs from the writer's name; the others are returned
    // unchanged.
    return format == QLatin1String("jpeg") ? QStringLiteral("jpg") : format;
}

QStringList outputExtensions()
{
    // Must agree with extensionForFormat, hence "jpg" and not "jpeg". A format added to the writer
    // needs its extension here too.
    return { QStringLiteral("png"), QStringLiteral("jpg"),  QStringLiteral("tiff"),
             QStringLiteral("bmp"), QStringLiteral("webp"), QStringLiteral("jp2") };
}

namespace {

// Shown in both format errors. The --format entry in cliUsage spells the same list out again, so
// the two change together.
const QString formatNames = QStringLiteral("png, jpg, jpeg, tif, tiff, bmp, webp or jp2");

bool usesQuality(const QString &format)
{
    // Expects the writer's name, as cliFormat returns it: "jpg" would give false here.
    return format == QLatin1String("jpeg") || format == QLatin1String("webp")
        || format == QLatin1String("jp2");
}

QString optionLine(const QString &option, const QString &text)
{
    // Two spaces and a 24-character column put the text at column 26. A longer option is not cut;
    // it pushes its text to the right. Both values go in with one arg call, so a percent mark
    // inside the first is not taken for a place to fill.
    return QStringLiteral("  %1%2\n").arg(option.leftJustified(24), text);
}

} // namespace

QString cliUsage()
{
    QString text = QStringLiteral("Usage: lustrava-render [OPTIONS] INPUT... (-o OUTPUT | -d DIR)\n"
                                  "Gives each picture a reflection and writes the composite.\n"
                                  "An INPUT of - is read from standard input.\n\n");
    // The indent of continuation lines, 2 + 24 spaces as in optionLine; a change to the column
    // width there must be made here as well.
    const QString more = QString(26, ' ');
    text += optionLine(QStringLiteral("-o, --output FILE"),
                       QStringLiteral("write the composite of the one INPUT to FILE;\n%1- writes standard "
                                      "output")
                           .arg(more));
    text += optionLine(QStringLiteral("-d, --directory DIR"),
                       QStringLiteral("write \"<name> Reflection.<ext>\" into DIR for every\n%1INPUT, "
                                      "making DIR if it is missing (standard\n%1input's name is \"stdin\")")
                           .arg(more));
    text += optionLine(QStringLiteral("--format FORMAT"),
                       QStringLiteral("png, jpg, jpeg, tif, tiff, bmp, webp or jp2; without\n%1it, the "
                                      "extension of -o FILE (which must then be\n%1one of these), png for "
                                      "-d DIR and -o -")
                           .arg(more));
    // Chained arg calls fill the lowest number left, so the indent goes to %1 first and the
    // default quality, 85, to %2.
    text += optionLine(QStringLiteral("--quality Q"),
                       QStringLiteral("JPEG, WebP and JPEG 2000 quality, 0 to 100\n%1(default %2)")
                           .arg(more)
                           .arg(defaultQuality));
    text += optionLine(
        QStringLiteral("--compression C"),
        QStringLiteral("TIFF compression: none, lzw, deflate or packbits\n%1(default lzw)").arg(more));
    text += optionLine(QStringLiteral("--scale PERCENT"),
                       QStringLiteral("write the composite at PERCENT of its full size,\n%1above 0 and at "
                                      "most 100 (Lanczos-3)")
                           .arg(more));
    text
        += optionLine(QStringLiteral("--max-size WxH"),
                      QStringLiteral("write the composite reduced to fit inside W x H\n%1pixels, keeping its "
                                     "shape; one that fits stays")
                          .arg(more));
    text += optionLine(QStringLiteral("-n, --no-clobber"),
                       QStringLiteral("skip outputs that exist, each said on stderr;\n%1without it they are "
                                      "replaced")
                           .arg(more));
    text += optionLine(QStringLiteral("-j, --jobs N"), QStringLiteral("render up to N inputs at a time"));
    text += optionLine(QStringLiteral("--settings"),
                       QStringLiteral("start from the application's stored settings"));
    text += optionLine(QStringLiteral("--preset NAME"),
                       QStringLiteral("start from a preset, built in or saved in the\n%1application; "
                                      "options after it override it")
                           .arg(more));
    text += optionLine(QStringLiteral("--preset-file FILE"),
                       QStringLiteral("start from a preset file (.lustrava-preset)"));
    text += optionLine(QStringLiteral("--list-presets"), QStringLiteral("name every preset, one a line"));
    text += optionLine(
        QStringLiteral("--background COLOR"),
        QStringLiteral("fill behind the picture: #RRGGBB, #RRGGBBAA or a\n%1colour name").arg(more));
    text += optionLine(QStringLiteral("--flatten COLOR"),
                       QStringLiteral("what transparent parts become in JPEG and BMP,\n%1which keep no "
                                      "transparency (default white)")
                           .arg(more));
    for (const ReflectionSetting &s : reflectionSettings) {
        // Settings of other types get no line, just as the parser accepts no option for them.
        if (s.type != SettingType::Float)
            continue;
        // Flag and label are passed with their sizes, so they need not end in a zero byte.
        text += optionLine(
            QStringLiteral("%1 N").arg(QString::fromLatin1(s.cliFlag.data(), qsizetype(s.cliFlag.size()))),
            QStringLiteral("%1 (%2 to %3, default %4)")
                .arg(QString::fromLatin1(s.label.data(), qsizetype(s.label.size())))
                .arg(double(s.minimum))
                .arg(double(s.maximum))
                .arg(double(s.defaultValue)));
    }
    text += optionLine(QStringLiteral("-h, --help"), QStringLiteral("show this help"));
    text += optionLine(QStringLiteral("--version"), QStringLiteral("show the version"));
    // The budget is divided by 1e9, so it is shown in decimal gigabytes, not in units of 1024.
    text += QStringLiteral(
                "\nAn output that is one of the inputs (also through a link), and an output that an\n"
                "earlier input already has, are refused before anything is rendered. Files are written\n"
                "beside their targets and renamed into place. On SIGINT or SIGTERM the run stops at\n"
                "once: no further input starts and the file being written is discarded.\n\n"
                "The jobs in flight share one memory budget of %1 GB (%2, in megabytes,\n"
                "lowers it); -j never raises it, and an input that needs more than all of it is refused.\n\n"
                "Exit status: 0 all written (or skipped), 1 some input failed or was refused,\n"
                "2 usage error, 130 or 143 interrupted by SIGINT or SIGTERM.\n")
                .arg(jobMemoryBudget / 1e9)
                .arg(QLatin1String(memoryBudgetVariable));
    return text;
}

CliParse parseCliArguments(const QStringList &arguments)
{
    // On an error the options hold whatever was read before it, so a caller must check ok() before
    // using them.
    CliParse parse;
    CliOptions &o = parse.options;
    // Returns a copy of parse with the error set, so that each check can report and leave in one
    // statement.
    auto fail = [&parse](const QString &why) {
        parse.error = why;
        return parse;
    };
    bool onlyInputs = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString arg = arguments[i];
        // A lone "-" is an input, not an option. So is an empty argument, since it has no leading
        // dash. After "--" everything is an input, and "-" still means standard input there.
        if (onlyInputs || !arg.startsWith('-') || arg == standardStream) {
            o.inputs << arg;
            continue;
        }
        // Only the first "--" gets here; a second one is already taken as an input above.
        if (arg == QLatin1String("--")) {
            onlyInputs = true;
            continue;
        }
        QString name = arg, inlineValue;
        bool hasInline = false;
        // Only long options take "=". The split is at the first one, so "--output=a=b.png" gives
        // the name "--output" and the value "a=b.png". "-o=b.png" is not split and ends as an
        // unknown option.
        if (arg.startsWith(QLatin1String("--")) && arg.contains('=')) {
            name = arg.section('=', 0, 0);
            inlineValue = arg.section('=', 1);
            hasInline = true;
        }
        // Hands over the inline value, or else the next argument, moving i so that the loop does
        // not read that argument again. False means that the arguments ran out.
        auto value = [&](QString *out) {
            // Tests the flag and not the text: "--output=" has an empty value and must not take
            // the next argument instead.
            if (hasInline) {
                *out = inlineValue;
                return true;
            }
            // The next argument is taken even when it starts with a dash, which lets "-o -" and
            // negative numbers through. It also makes "--help" the file name in "-o --help".
            if (i + 1 >= arguments.size())
                return false;
            *out = arguments[++i];
            return true;
        };
        auto needsValue = [&] {
            return QStringLiteral("%1 needs a value").arg(name);
        };

        if (name == QLatin1String("-h") || name == QLatin1String("--help")) {
            // Parsing goes on after this, so a wrong option later in the line is still reported as
            // an error.
            o.help = true;
        } else if (name == QLatin1String("--version")) {
            o.version = true;
        } else if (name == QLatin1String("--settings")) {
            o.useStoredSettings = true;
        } else if (name == QLatin1String("--list-presets")) {
            o.listPresets = true;
        } else if (name == QLatin1String("--preset") || name == QLatin1String("--preset-file")) {
            QString v;
            if (!value(&v) || v.isEmpty())
                return fail(needsValue());
            // A preset is a whole look: what came before it is replaced, what comes after overrides it.
            o.settings.clear();
            // Both are cleared before one is set, so at most one of them holds a value: the last
            // given.
            o.presetName.reset();
            o.presetFile.reset();
            (name == QLatin1String("--preset") ? o.presetName : o.presetFile) = v;
        } else if (name == QLatin1String("-n") || name == QLatin1String("--no-clobber")) {
            o.noClobber = true;
        } else if (name == QLatin1String("-o") || name == QLatin1String("--output")) {
            // An empty name is refused because an empty output means "no -o" in the checks after
            // the loop. When the option is repeated, the last one counts.
            if (!value(&o.output) || o.output.isEmpty())
                return fail(needsValue());
        } else if (name == QLatin1String("-d") || name == QLatin1String("--directory")) {
            if (!value(&o.directory) || o.directory.isEmpty())
                return fail(needsValue());
        } else if (name == QLatin1String("--format")) {
            QString f;
            if (!value(&f))
                return fail(needsValue());
            // Stores the writer's name, so "jpg" is kept as "jpeg". An unknown name comes back
            // empty and must stop here, as an empty format later means that none was given.
            o.format = cliFormat(f);
            if (o.format.isEmpty())
                return fail(QStringLiteral("unknown format \"%1\" (%2)").arg(f, formatNames));
        } else if (name == QLatin1String("--quality")) {
            QString v;
            if (!value(&v))
                return fail(needsValue());
            bool ok = false;
            const double q = v.toDouble(&ok);
            if (!ok || !std::isfinite(q) || q < 0 || q > 100)
                return fail(QStringLiteral("%1 takes a number from 0 to 100").arg(name));
            o.quality = q;
        } else if (name == QLatin1String("--scale")) {
            QString v;
            if (!value(&v))
                return fail(needsValue());
            const std::optional<double> percent = parseScalePercent(v);
            if (!percent)
                return fail(QStringLiteral("%1 takes a percentage above 0 and at most 100 (a composite is "
                                           "never enlarged), not \"%2\"")
                                .arg(name, v));
            // Kept beside --max-size and not instead of it: giving both options sets both fields.
            o.exportSize.scalePercent = *percent;
        } else if (name == QLatin1String("--max-size")) {
            QString v;
            if (!value(&v))
                return fail(needsValue());
            const std::optional<QSize> box = parseMaxSize(v);
            if (!box)
                return fail(QStringLiteral("%1 takes WIDTHxHEIGHT in whole pixels from 1 to 1000000, such as "
                                           "800x600, not \"%2\"")
                                .arg(name, v));
            o.exportSize.maxSize = *box;
        } else if (name == QLatin1String("--compression")) {
            QString v;
            if (!value(&v))
                return fail(needsValue());
            // Lower case first, so "LZW" is accepted and what is stored is one of the four exact
            // names.
            v = v.toLower();
            if (v != QLatin1String("none") && v != QLatin1String("lzw") && v != QLatin1String("deflate")
                && v != QLatin1String("packbits"))
                return fail(QStringLiteral("%1 takes none, lzw, deflate or packbits").arg(name));
            o.compression = v;
        } else if (name == QLatin1String("-j") || name == QLatin1String("--jobs")) {
            QString v;
            if (!value(&v))
                return fail(needsValue());
            bool ok = false;
            o.jobs = v.toInt(&ok);
            // toInt refuses "2.5" and text with trailing letters. jobs is already overwritten at
            // this point, but a failed parse is not meant to be used.
            if (!ok || o.jobs < 1 || o.jobs > 256)
                return fail(QStringLiteral("%1 takes a whole number from 1 to 256").arg(name));
        } else if (name == QLatin1String("--background") || name == QLatin1String("--flatten")) {
            QString v;
            if (!value(&v))
                return fail(needsValue());
            // One branch serves both options; the reference picks the field that receives the
            // colour.
            std::optional<Color> &color = name == QLatin1String("--flatten") ? o.flatten : o.background;
            color = parseColor(v);
            if (!color)
                return fail(
                    QStringLiteral("\"%1\" is not a colour (#RRGGBB, #RRGGBBAA or a colour name)").arg(v));
        } else {
            // Anything not matched above is looked up among the numeric settings, so the fixed
            // names take precedence over a setting's flag. Joined short forms such as "-j4" also
            // come here and are reported as unknown.
            const ReflectionSetting *setting = nullptr;
            for (const ReflectionSetting &s : reflectionSettings)
                if (s.type == SettingType::Float
                    && name == QLatin1String(s.cliFlag.data(), qsizetype(s.cliFlag.size())))
                    setting = &s;
            if (!setting)
                return fail(QStringLiteral("unknown option %1").arg(name));
            QString v;
            if (!value(&v))
                return fail(needsValue());
            bool ok = false;
            const double number = v.toDouble(&ok);
            // Both bounds are allowed values. The comparison is made in double, before the number
            // is narrowed to float.
            if (!ok || !std::isfinite(number) || number < setting->minimum || number > setting->maximum)
                return fail(QStringLiteral("%1 takes a number from %2 to %3")
                                .arg(name)
                                .arg(double(setting->minimum))
                                .arg(double(setting->maximum)));
            // Stored under the setting's key, not its flag; a repeated option replaces the earlier
            // value.
            o.settings[std::string(setting->key)] = float(number);
        }
    }
    // These requests need no input or output, so the checks below would wrongly refuse a plain
    // "--help". The format may still be empty when returning here.
    if (o.help || o.version || o.listPresets)
        return parse;
    if (o.inputs.isEmpty())
        return fail(QStringLiteral("no input picture given"));
    // The stream is used up by the first read, so a second "-" would have nothing left.
    if (o.inputs.count(standardStream) > 1)
        return fail(QStringLiteral("standard input (-) can be read only once"));
    // The two are equal when both are empty, meaning neither was given, and when both are filled.
    // Either case is an error.
    if (o.output.isEmpty() == o.directory.isEmpty())
        return fail(QStringLiteral("give either -o OUTPUT or -d DIR"));
    // Several inputs would otherwise all be written to the same file.
    if (!o.output.isEmpty() && o.inputs.size() > 1)
        return fail(QStringLiteral("-o takes one input; use -d DIR for several"));
    // A format given with --format wins over the extension: "-o a.png --format jpg" keeps jpeg.
    // Standard output has no extension to look at and goes on to the default.
    if (!o.output.isEmpty() && !o.writesStandardOutput() && o.format.isEmpty()) {
        o.format = PictureWriter::formatForFileName(o.output);
        // An unknown extension is an error and does not fall back to png, which would leave a file
        // whose name and content disagree.
        if (o.format.isEmpty())
            return fail(QStringLiteral("cannot tell the format from \"%1\"; use --format (%2)")
                            .arg(o.output, formatNames));
    }
    if (o.format.isEmpty())
        o.format = QStringLiteral("png");
    // Can only be judged now that the format is settled: "--quality 80 -o a.jpg" passes, and the
    // same with a.png is refused. quality is an optional, so a given 0 counts as given.
    if (o.quality && !usesQuality(o.format))
        return fail(QStringLiteral("--quality is for JPEG, WebP and JPEG 2000, not %1").arg(o.format));
    // Any given value counts, so "--compression none" is refused for png as well.
    if (!o.compression.isEmpty() && o.format != QLatin1String("tiff"))
        return fail(QStringLiteral("--compression is for TIFF, not %1").arg(o.format));
    // The error is still empty here, so ok() is true and format is filled.
    return parse;
}

} // namespace lustrava
