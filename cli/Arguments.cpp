/*
 * Turns the command line's raw bytes into strings, in order, and gives up at the first that does
 * not come back unchanged.
 */
#include "Arguments.h"

#include <QFile>

namespace lustrava {

Result<QStringList> decodedArguments(const std::vector<QByteArray> &raw)
{
    QStringList arguments;
    for (const QByteArray &bytes : raw) {
        const QString text = QFile::decodeName(bytes);
        // Decoding replaces invalid bytes, such as a lone 0xE9, so encoding the text again gives
        // different bytes.
        if (QFile::encodeName(text) != bytes)
            return Failure { QStringLiteral("\"%1\" is not valid UTF-8; rename the file (or give a picture "
                                            "on standard input with -)")
                                 .arg(text) };
        arguments << text;
    }
    return arguments;
}

} // namespace lustrava
