/*
 * Converts each raw argument to text through LocalPath::fromNative, one for one and in order.
 */
#include "Arguments.h"

#include "platform/LocalPath.h"

namespace lustrava {

QStringList decodedArguments(const std::vector<QByteArray> &raw)
{
    QStringList arguments;
    for (const QByteArray &bytes : raw)
        arguments << LocalPath::fromNative(bytes);
    return arguments;
}

} // namespace lustrava
