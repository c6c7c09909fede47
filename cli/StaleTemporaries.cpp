/*
 * Lists the folders of the given outputs and collects files named like the writer's temporaries.
 * Outputs are grouped by folder first, so a folder shared by many of them is listed once and its
 * entries are held against the names expected there.
 */
#include "StaleTemporaries.h"

#include "CliOptions.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <map>
#include <set>

namespace lustrava {

QStringList staleTemporaries(const QStringList &outputs)
{
    // The writer's temporaries are the target's name and six random letters or digits.
    static const QRegularExpression temporary(QStringLiteral("^(.+)\\.[A-Za-z0-9]{6}$"));
    static const QRegularExpression ours(
        QStringLiteral("^.* Reflection\\.(%1)$").arg(outputExtensions().join('|')));

    std::map<QString, std::set<QString>> namesByFolder;
    for (const QString &output : outputs) {
        if (output == standardStream)
            continue;
        const QFileInfo info(output);
        namesByFolder[info.absolutePath()].insert(info.fileName());
    }
    QStringList found;
    for (const auto &[folder, names] : namesByFolder) {
        const QDir dir(folder);
        for (const QString &entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
            const QRegularExpressionMatch match = temporary.match(entry);
            if (!match.hasMatch())
                continue;
            const QString target = match.captured(1);
            // With "a.png" as an output here, "a.png.AbC123" is reported and "b.png.AbC123" is
            // not; "b Reflection.png.AbC123" is, whatever this run writes.
            if (names.count(target) || ours.match(target).hasMatch())
                found << dir.filePath(entry);
        }
    }
    return found;
}

} // namespace lustrava
