/*
 * Skips trailing slashes by index, then copies what follows the last slash before them.
 */
#include "PathString.h"

namespace lustrava {

QString lastPathComponent(const QString &path)
{
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == u'/')
        --end;
    if (end == 1 && path.at(0) == u'/')
        return QStringLiteral("/");
    // For "/a/b//" end is 4 and slash 2, giving "b"; with no slash, -1 + 1 starts at 0.
    const qsizetype slash = path.lastIndexOf(u'/', end - 1);
    return path.mid(slash + 1, end - slash - 1);
}

} // namespace lustrava
