#include "Arguments.h"

#include "NativeNames.h"

namespace lustrava {

QStringList decodedArguments(const std::vector<QByteArray> &raw)
{
    QStringList arguments;
    for (const QByteArray &bytes : raw)
        arguments << nameFromBytes(bytes);
    return arguments;
}

} // namespace lustrava
