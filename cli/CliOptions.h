#pragma once

#include "platform/Color.h"
#include "platform/ExportSize.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <string>

namespace lustrava {

// "-" stands for standard input as an input and for standard output as -o's file.
inline const QString standardStream = QStringLiteral("-");

// What lustrava-render was asked to do.
struct CliOptions
{
    QStringList inputs;
    QString output; // -o: one input, one output file (or "-")
    QString directory; // -d: "<name> Reflection.<ext>" per input
    QString format; // --format, else from the output's extension; png with -d and -o -
    std::optional<double> quality; // --quality, 0 to 100: JPEG, WebP, JPEG 2000
    QString compression; // --compression: TIFF ("none", "lzw", "deflate", "packbits")
    bool noClobber = false; // -n: outputs that exist are skipped
    int jobs = 1;
    bool useStoredSettings = false;
    // --preset NAME or --preset-file FILE, the last given: its values are taken, the numeric settings
    // it does not name at their defaults; settings given before it are dropped, those after it kept.
    std::optional<QString> presetName;
    std::optional<QString> presetFile;
    bool listPresets = false;
    std::map<std::string, float> settings; // from the command line
    std::optional<Color> background;
    std::optional<Color> flatten; // --flatten: what transparent parts become in JPEG and BMP (white)
    ExportSize exportSize; // --scale, --max-size
    bool help = false;
    bool version = false;

    bool readsStandardInput() const { return inputs.contains(standardStream); }
    bool writesStandardOutput() const { return output == standardStream; }
};

struct CliParse
{
    CliOptions options;
    QString error; // a usage error; empty when the arguments are sound
    bool ok() const { return error.isEmpty(); }
};

// Parses the arguments after the program name.
CliParse parseCliArguments(const QStringList &arguments);

// "#RRGGBB", "#RRGGBBAA" or a colour name.
std::optional<Color> parseColor(const QString &text);

// The writer's format for a --format name or a file's extension ("jpg" gives "jpeg"), or empty.
QString cliFormat(const QString &name);
// The extension -d gives files of a writer's format.
QString extensionForFormat(const QString &format);
// Every extension -d can give, for recognising our own files.
QStringList outputExtensions();

// The quality the save panel starts from, used when --quality is not given.
constexpr double defaultQuality = 85;

QString cliUsage();

} // namespace lustrava
