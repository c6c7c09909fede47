#pragma once

#include "platform/Color.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <string>

namespace lustrava {

// What lustrava-render was asked to do.
struct CliOptions
{
    QStringList inputs;
    QString output; // -o: one input, one output file
    QString directory; // -d: "<name> Reflection.<ext>" per input
    QString format; // --format, else from the output's extension; png with -d
    int jobs = 1;
    bool useStoredSettings = false;
    std::map<std::string, float> settings; // from the command line
    std::optional<Color> background;
    bool help = false;
    bool version = false;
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

QString cliUsage();

} // namespace lustrava
