/*
 * Writes pictures as PNG files under fresh UUID names, opens them in a desktop program and later
 * clears old ones away. A caller gets the private folder from handOffFolder and passes it to
 * handOff, which runs the given opener once the file is written, or to dragFolder. The clean-up
 * knows its files by name, owner and age, so the names made here and the patterns it uses must
 * change together.
 */
#include "HandOff.h"

#include "ImageDestination.h"
#include "SaveResult.h"

#include "adapters/saveoptions/TypeIdentifiers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace lustrava {

bool openWithDefaultApplication(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool openWithDefaultApplication(const QString &path, const std::function<void()> &noProgram)
{
    // The process outlives this call, so the application is its parent and the finished handler
    // deletes it.
    auto *opener = new QProcess(qApp);
    opener->setProgram(QStringLiteral("xdg-open"));
    opener->setArguments({ path });
    opener->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, noProgram](int code, QProcess::ExitStatus status) {
                         if (status == QProcess::NormalExit && code == xdgOpenNoMethod && noProgram)
                             noProgram();
                         opener->deleteLater();
                     });
    opener->start();
    // A process that never started emits no finished signal, so the handler would not free it.
    if (!opener->waitForStarted()) {
        delete opener;
        return false;
    }
    return true;
}

namespace {

const QString dragFolderPrefix = QStringLiteral("lustrava-drag-");

bool isOurs(const QFileInfo &file)
{
    // The link test comes first because a link's owner would be read from its target.
    return !file.isSymLink() && file.ownerId() == ::getuid();
}

} // namespace

Result<QString> handOffFolder(const QString &temporaryFolder)
{
    if (temporaryFolder.isEmpty())
        return Failure { QStringLiteral("There is no temporary folder.") };
    const QString path = QDir(temporaryFolder).filePath(QStringLiteral("lustrava-%1").arg(::getuid()));
    const QByteArray native = QFile::encodeName(path);
    // A name already taken is no failure yet: the checks below decide whether what stands there
    // can be used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return Failure { QStringLiteral("\u201C%1\u201D could not be made: %2")
                             .arg(QDir::toNativeSeparators(path),
                                  QString::fromLocal8Bit(std::strerror(errno))) };
    struct stat info;
    // lstat looks at the name itself, so a link to a folder fails the S_ISDIR test, which stat
    // would let it pass.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return Failure { QStringLiteral(
                             "\u201C%1\u201D is not a folder of yours (a link, a file or "
                             "another user\u2019s), so nothing is put there. Remove it and try again.")
                             .arg(QDir::toNativeSeparators(path)) };
    // The mask takes in the set-id and sticky bits too. A folder found at 0755 is changed to 0700;
    // one already at 0700 needs no call.
    if ((info.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return Failure { QStringLiteral("\u201C%1\u201D could not be made private: %2")
                             .arg(QDir::toNativeSeparators(path),
                                  QString::fromLocal8Bit(std::strerror(errno))) };
    return path;
}

int removeOldHandOffFilesOfOurs(const QString &temporaryFolder)
{
    if (temporaryFolder.isEmpty())
        return 0;
    // Only a folder that is ours already: start-up makes none, and follows no link to one.
    struct stat info;
    const QString path = QDir(temporaryFolder).filePath(QStringLiteral("lustrava-%1").arg(::getuid()));
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || info.st_uid != ::getuid())
        return 0;
    const Result<QString> folder = handOffFolder(temporaryFolder);
    return folder ? removeOldHandOffFiles(*folder) : 0;
}

QString dragFolder(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    // Upper case without braces is the form dragName below expects; a folder named otherwise would
    // never be cleared away.
    const QString name = dragFolderPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    QDir parent(folder);
    if (!parent.mkdir(name))
        return {};
    return parent.filePath(name);
}

int removeOldHandOffFiles(const QString &folder, qint64 maxAgeSeconds)
{
    if (folder.isEmpty())
        return 0;
    static const QRegularExpression handOffName(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.png$"));
    const QDateTime oldest = QDateTime::currentDateTimeUtc().addSecs(-maxAgeSeconds);
    int removed = 0;
    const QFileInfoList files
        = QDir(folder).entryInfoList({ QStringLiteral("*.png") }, QDir::Files | QDir::System);
    for (const QFileInfo &file : files) {
        if (!isOurs(file) || !file.isFile())
            continue;
        // With the default of 86400 seconds, a run at noon on Tuesday removes a file last changed
        // at 11:59 on Monday and keeps one from noon exactly.
        if (!handOffName.match(file.fileName()).hasMatch() || file.lastModified().toUTC() >= oldest)
            continue;
        if (QFile::remove(file.filePath()))
            ++removed;
    }
    // The prefix enters the pattern unescaped, so it must hold no characters special to regular
    // expressions.
    static const QRegularExpression dragName(
        QStringLiteral("^") + dragFolderPrefix
        + QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-"
                         "[0-9A-F]{12}$"));
    for (const QFileInfo &dir : QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // A folder's time moves when entries are added or removed, so this is the age of its last
        // such change, not of the picture's contents.
        if (!isOurs(dir) || !dragName.match(dir.fileName()).hasMatch()
            || dir.lastModified().toUTC() >= oldest)
            continue;
        // Only the picture files a drag leaves; anything else keeps the folder.
        for (const QFileInfo &file :
             QDir(dir.filePath()).entryInfoList({ QStringLiteral("*.png") }, QDir::Files)) {
            if (isOurs(file) && QFile::remove(file.filePath()))
                ++removed;
        }
        // rmdir takes only an empty folder. Folders are not counted in the result.
        QDir(folder).rmdir(dir.fileName());
    }
    return removed;
}

QString handOffPath(const QString &folder)
{
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return QDir(folder).filePath(uuid + QStringLiteral(".png"));
}

Result<QString> handOff(const Bitmap &picture, const QVariantMap &properties, const FileOpener &open,
                        const QString &folder)
{
    // No picture is a success with an empty path, even when the folder is missing too, so callers
    // must test the path before using it.
    if (picture.isNull())
        return QString();
    // A temporary folder that went away reads as an empty path; the file must not land in the working
    // folder instead.
    if (folder.isEmpty())
        return Failure { QStringLiteral("There is no temporary folder.") };
    const QString path = handOffPath(folder);
    const Status written = writeComposite(picture, path, typePNG, properties);
    if (!written)
        return Failure { saveFailureInformativeText(path, written.reason()) };
    // The result tells only whether the file was written: the opener's answer is not part of it,
    // and an empty opener just skips this step.
    if (open)
        open(path);
    return path;
}

QString handOffFailureMessage()
{
    return QStringLiteral("The picture could not be handed to the viewer.");
}

QString noViewerMessage()
{
    return QStringLiteral("There is no program to show the picture.");
}

QString noViewerInformativeText(const QString &path)
{
    return QStringLiteral(
               "The picture was written to \u201C%1\u201D. Open it from there, or choose a program "
               "for PNG pictures in the desktop\u2019s settings.")
        .arg(QDir::toNativeSeparators(path));
}

} // namespace lustrava
