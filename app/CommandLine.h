#pragma once

#include <QString>
#include <QStringList>

namespace lustrava {

// What the command line asks of the application: the photos to open, or only help or the version.
struct CommandLine
{
    bool help = false;
    bool version = false;
    QStringList files; // absolute paths
    QString error; // an option the application does not know
};

// The arguments after the program's name, by their bytes (LocalPath): QCoreApplication::arguments()
// decodes a name that is not UTF-8 into one that names no file.
QStringList commandLineArguments(int argc, char **argv);

// Reads the arguments after the program's name; "--" ends the options.
CommandLine parseCommandLine(const QStringList &arguments);

// Whether the raw arguments ask only for help or the version, looked at before the window system is
// reached, so that both work without a display.
bool asksOnlyForText(int argc, char **argv);

QString commandLineHelp();
QString versionText();

} // namespace lustrava
