/*
 * Turns the raw arguments into a CommandLine value and supplies the texts for help and version.
 * commandLineArguments decodes the bytes, and parseCommandLine sorts the strings into flags,
 * absolute file paths and an error. asksOnlyForText runs both on argc and argv alone, so it needs
 * no application object.
 */
#include "CommandLine.h"

#include "platform/LocalPath.h"

namespace lustrava {

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine line;
    // Cleared by the first "--": in "-- --help -- a" the words "--help", "--" and "a" are all
    // taken as files.
    bool options = true;
    for (const QString &argument : arguments) {
        if (options && argument == QLatin1String("--")) {
            options = false;
        } else if (options && (argument == QLatin1String("--help") || argument == QLatin1String("-h"))) {
            line.help = true;
        } else if (options && argument == QLatin1String("--version")) {
            line.version = true;
        } else if (options && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            // The first unknown option is the one reported: "-x -y" names -x. A lone "-" has size
            // 1, misses this branch and becomes a file.
            if (line.error.isEmpty())
                line.error = QStringLiteral("lustrava: unknown option \u201C%1\u201D").arg(argument);
        } else if (!argument.isEmpty()) {
            line.files << LocalPath::absolute(argument);
        }
    }
    return line;
}

QStringList commandLineArguments(int argc, char **argv)
{
    QStringList arguments;
    // Index 0 is the program's name; an argc of 0 or 1 gives an empty list.
    for (int i = 1; i < argc; ++i)
        arguments << LocalPath::fromNative(argv[i]);
    return arguments;
}

bool asksOnlyForText(int argc, char **argv)
{
    const CommandLine line = parseCommandLine(commandLineArguments(argc, argv));
    return line.help || line.version;
}

QString commandLineHelp()
{
    return QStringLiteral("Usage: lustrava [PHOTO...]\n"
                          "Gives a picture or a line of text a glossy reflection.\n"
                          "\n"
                          "  PHOTO       a picture to open (JPEG, PNG, TIFF, BMP, JPEG 2000, PSD, WebP); of\n"
                          "              several, the first is opened\n"
                          "  -h, --help  show this help and exit\n"
                          "  --version   show the version and exit\n"
                          "\n"
                          "lustrava-render makes the same composites without a window.\n");
}

QString versionText()
{
    return QStringLiteral("lustrava %1\n").arg(QStringLiteral(LUSTRAVA_VERSION));
}

} // namespace lustrava
