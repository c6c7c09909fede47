/*
 * Sorts the output paths by resolved folder, lists each folder once and returns the regular files
 * whose names SafeFile recognises as temporaries of a wanted target. A target is wanted when it is
 * an output's own name in that folder or matches the Reflection pattern. Folders that cannot be
 * resolved or opened are skipped without a word.
 */
#include "StaleTemporaries.h"

#include "CliOptions.h"
#include "platform/LocalPath.h"

#include "platform/SafeFile.h"

#include <QRegularExpression>

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <set>
#include <sys/stat.h>

namespace lustrava {

QStringList staleTemporaries(const QStringList &outputs)
{
    static const QRegularExpression ours(
        QStringLiteral("^.* Reflection\\.(%1)$").arg(outputExtensions().join('|')));

    // Keyed by the resolved path, so "out/a.png" and "./out/b.png" share one entry and their
    // folder is scanned once.
    std::map<QByteArray, std::set<QByteArray>> namesByFolder;
    for (const QString &output : outputs) {
        if (output == standardStream)
            continue;
        const QByteArray path = LocalPath::toNative(output);
        // "a.png" gives the folder ".", "/a.png" gives "/" and "out/a.png" gives "out".
        const qsizetype slash = path.lastIndexOf('/');
        const QByteArray folder = slash < 0 ? QByteArray(".")
            : slash == 0                    ? QByteArray("/")
                                            : path.left(slash);
        char resolved[PATH_MAX];
        if (::realpath(folder.constData(), resolved))
            namesByFolder[QByteArray(resolved)].insert(path.mid(slash + 1));
    }
    QStringList found;
    for (const auto &[folder, names] : namesByFolder) {
        DIR *dir = ::opendir(folder.constData());
        if (!dir)
            continue;
        std::set<QByteArray> entries; // sorted, so that the notes come in the same order every run
        while (const dirent *entry = ::readdir(dir))
            entries.insert(QByteArray(entry->d_name));
        ::closedir(dir);
        const QByteArray prefix = folder == "/" ? folder : folder + '/';
        for (const QByteArray &entry : entries) {
            const QByteArray target = SafeFile::targetOfTemporary(entry);
            if (target.isEmpty()
                || !(names.count(target) || ours.match(LocalPath::fromNative(target)).hasMatch()))
                continue;
            // lstat does not follow links, so a symbolic link with such a name is not reported.
            struct stat info;
            if (::lstat((prefix + entry).constData(), &info) == 0 && S_ISREG(info.st_mode))
                found << LocalPath::fromNative(prefix + entry);
        }
    }
    return found;
}

} // namespace lustrava
