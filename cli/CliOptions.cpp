#include "CliOptions.h"

#include "platform/PictureWriter.h"
#include "render/ReflectionSettings.h"

#include <QColor>
#include <QRegularExpression>

#include <cmath>

namespace lustrava {

std::optional<Color> parseColor(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^#([0-9a-fA-F]{6})([0-9a-fA-F]{2})?$"));
    const QRegularExpressionMatch m = hex.match(text);
    if (m.hasMatch()) {
        const uint rgb = m.captured(1).toUInt(nullptr, 16);
        const uint alpha = m.captured(2).isEmpty() ? 255 : m.captured(2).toUInt(nullptr, 16);
        return Color { ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0,
                       alpha / 255.0 };
    }
    if (!text.startsWith('#') && QColor::isValidColorName(text))
        return Color::fromQColor(QColor::fromString(text));
    return std::nullopt;
}

QString cliUsage()
{
    QString text = QStringLiteral(
        "Usage: lustrava-render [OPTIONS] INPUT... (-o OUTPUT | -d DIR)\n"
        "Gives each picture a reflection and writes the composite.\n\n"
        "  -o, --output FILE       write the composite of the one INPUT to FILE\n"
        "  -d, --directory DIR     write \"<name> Reflection.<ext>\" into DIR for every INPUT\n"
        "  --format FORMAT         png, jpg, jpeg, tif, tiff or bmp (default: from FILE, else png)\n"
        "  -j, --jobs N            render N inputs at a time\n"
        "  --settings              start from the application's stored settings\n"
        "  --background COLOR      fill behind the picture (#RRGGBB, #RRGGBBAA or a colour name)\n");
    for (const ReflectionSetting &s : reflectionSettings) {
        if (s.type != SettingType::Float)
            continue;
        text += QStringLiteral("  %1 N%2%3 (%4 to %5, default %6)\n")
                    .arg(QString::fromLatin1(s.cliFlag.data(), qsizetype(s.cliFlag.size())))
                    .arg(QString(qMax(0, 24 - int(s.cliFlag.size()) - 2), ' '))
                    .arg(QString::fromLatin1(s.label.data(), qsizetype(s.label.size())))
                    .arg(double(s.minimum))
                    .arg(double(s.maximum))
                    .arg(double(s.defaultValue));
    }
    text += QStringLiteral("  -h, --help              show this help\n"
                           "  --version               show the version\n\n"
                           "Exit status: 0 all written, 1 some input failed, 2 usage error.\n");
    return text;
}

CliParse parseCliArguments(const QStringList &arguments)
{
    CliParse parse;
    CliOptions &o = parse.options;
    auto fail = [&parse](const QString &why) {
        parse.error = why;
        return parse;
    };
    bool onlyInputs = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString arg = arguments[i];
        if (onlyInputs || !arg.startsWith('-') || arg == QLatin1String("-")) {
            o.inputs << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            onlyInputs = true;
            continue;
        }
        QString name = arg, inlineValue;
        bool hasInline = false;
        if (arg.startsWith(QLatin1String("--")) && arg.contains('=')) {
            name = arg.section('=', 0, 0);
            inlineValue = arg.section('=', 1);
            hasInline = true;
        }
        auto value = [&](QString *out) {
            if (hasInline) {
                *out = inlineValue;
                return true;
            }
            if (i + 1 >= arguments.size())
                return false;
            *out = arguments[++i];
            return true;
        };
        auto needsValue = [&] {
            return QStringLiteral("%1 needs a value").arg(name);
        };

        if (name == QLatin1String("-h") || name == QLatin1String("--help")) {
            o.help = true;
        } else if (name == QLatin1String("--version")) {
            o.version = true;
        } else if (name == QLatin1String("--settings")) {
            o.useStoredSettings = true;
        } else if (name == QLatin1String("-o") || name == QLatin1String("--output")) {
            if (!value(&o.output) || o.output.isEmpty())
                return fail(needsValue());
        } else if (name == QLatin1String("-d") || name == QLatin1String("--directory")) {
            if (!value(&o.directory) || o.directory.isEmpty())
                return fail(needsValue());
        } else if (name == QLatin1String("--format")) {
            QString f;
            if (!value(&f))
                return fail(needsValue());
            o.format = PictureWriter::formatForFileName(QStringLiteral("x.") + f);
            if (o.format.isEmpty() || o.format == QLatin1String("webp") || o.format == QLatin1String("jp2"))
                return fail(
                    QStringLiteral("unknown format \"%1\" (png, jpg, jpeg, tif, tiff or bmp)").arg(f));
        } else if (name == QLatin1String("-j") || name == QLatin1String("--jobs")) {
            QString v;
            if (!value(&v))
                return fail(needsValue());
            bool ok = false;
            o.jobs = v.toInt(&ok);
            if (!ok || o.jobs < 1 || o.jobs > 256)
                return fail(QStringLiteral("%1 takes a whole number from 1 to 256").arg(name));
        } else if (name == QLatin1String("--background")) {
            QString v;
            if (!value(&v))
                return fail(needsValue());
            o.background = parseColor(v);
            if (!o.background)
                return fail(
                    QStringLiteral("\"%1\" is not a colour (#RRGGBB, #RRGGBBAA or a colour name)").arg(v));
        } else {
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
            if (!ok || !std::isfinite(number) || number < setting->minimum || number > setting->maximum)
                return fail(QStringLiteral("%1 takes a number from %2 to %3")
                                .arg(name)
                                .arg(double(setting->minimum))
                                .arg(double(setting->maximum)));
            o.settings[std::string(setting->key)] = float(number);
        }
    }
    if (o.help || o.version)
        return parse;
    if (o.inputs.isEmpty())
        return fail(QStringLiteral("no input picture given"));
    if (o.output.isEmpty() == o.directory.isEmpty())
        return fail(QStringLiteral("give either -o OUTPUT or -d DIR"));
    if (!o.output.isEmpty() && o.inputs.size() > 1)
        return fail(QStringLiteral("-o takes one input; use -d DIR for several"));
    if (!o.output.isEmpty() && o.format.isEmpty()) {
        o.format = PictureWriter::formatForFileName(o.output);
        if (o.format.isEmpty() || o.format == QLatin1String("webp") || o.format == QLatin1String("jp2"))
            return fail(QStringLiteral("cannot tell the format from \"%1\"; use --format").arg(o.output));
    }
    if (o.format.isEmpty())
        o.format = QStringLiteral("png");
    return parse;
}

} // namespace lustrava
