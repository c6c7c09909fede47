/*
 * Rotates images by whole degrees and can write the result as a TIFF file into a temporary folder.
 * The picture is read as a filter image, turned by an affine transform filter and rendered into a
 * new image. For a file, the name comes from the caller's path and the folder from the settings or
 * a per-user default. The folder is prepared before anything is written, and failures on the way
 * are logged with their reason.
 */
#include "Rotation.h"

#include "ImageFilters.h"

#include "library/text/PathString.h"
#include "library/text/SystemLog.h"
#include "platform/Filter.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace lustrava {

namespace {

// Makes the folder (mode 0700 for any level made here). The default folder lies in a directory that
// others can write to, so it must be a real folder of ours that nobody else can reach.
Status prepareFolder(const QString &folder, bool strict)
{
    const QByteArray path = QFile::encodeName(folder);
    // A folder that exists already is accepted here and judged by the checks below. ENOENT means a
    // parent is missing; mkpath then makes the levels, and chmod sets the mode of the last one.
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        if (errno != ENOENT || !QDir().mkpath(folder) || chmod(path.constData(), 0700) != 0)
            return Failure { QStringLiteral("%1 cannot be made: %2")
                                 .arg(folder, QString::fromLocal8Bit(std::strerror(errno))) };
    }
    struct stat info;
    // lstat does not follow a symbolic link, so a link to a folder is refused too.
    if (lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return Failure { QStringLiteral("%1 is not a folder").arg(folder) };
    // 077 covers all group and other permissions: a folder with mode 0750 is refused.
    if (strict && (info.st_uid != geteuid() || (info.st_mode & 077) != 0))
        return Failure { QStringLiteral("%1 is not a private folder of this user").arg(folder) };
    return {};
}

} // namespace

FilterImage RotateFilterImageByDegrees(const FilterImage &image, int16_t degrees)
{
    // One unsigned comparison lets 1 to 359 through. 0 wraps to 65535 and 360 gives 359, so both
    // return the picture unchanged, as does a negative angle.
    if (uint16_t(degrees - 1) > 358)
        return image;
    std::unique_ptr<Filter> filter = Filter::filterWithName("CIAffineTransform");
    if (!filter)
        return image;
    filter->setDefaults();
    filter->setValue("inputImage", image);
    filter->setValue("inputTransform", QTransform().rotate(degrees));
    return filter->valueForKey("outputImage");
}

ImageRef CreateRotatedImage(const Image &image, int16_t degrees)
{
    const FilterImage picture = filterImageFromTIFF(image);
    // Unreadable TIFF data ends here, before the filter is set up.
    if (picture.isNull())
        return nullptr;
    return NSImageExtensions::imageWithCIImage(RotateFilterImageByDegrees(picture, degrees));
}

Result<QString> defaultTemporaryRotationFolder()
{
    // A TMPDIR naming a missing folder gives no temporary directory at all (an empty path), which
    // must not become a folder in the working directory.
    const QString temporary = QDir::tempPath();
    if (temporary.isEmpty() || !QDir::isAbsolutePath(temporary))
        return Failure { QStringLiteral("there is no temporary folder") };
    // The effective user id in the name gives each user a separate folder, such as
    // /tmp/lustrava-rotated-501.
    return QDir(temporary).filePath(QStringLiteral("lustrava-rotated-%1").arg(geteuid()));
}

Result<QString> temporaryRotationFolder()
{
    const std::optional<QString> configured = SettingsStore().stringValue(temporaryRotationFolderKey);
    if (!configured || configured->isEmpty())
        return defaultTemporaryRotationFolder();
    // A relative path would depend on the working directory, so it is a failure and does not fall
    // back to the default.
    if (!QDir::isAbsolutePath(*configured))
        return Failure { QStringLiteral("the folder \"%1\" is not an absolute path").arg(*configured) };
    return *configured;
}

namespace NSImageExtensions {

ImageRef imageByRotatingByDegrees(const Image &image, int32_t degrees)
{
    // Keeps the low 16 bits only: 65626 becomes 90. Going through unsigned types makes the
    // narrowing explicit.
    return CreateRotatedImage(image, int16_t(uint16_t(uint32_t(degrees))));
}

std::optional<QString> temporaryImageByRotatingByDegrees(const Image &image, int32_t degrees,
                                                         const QString &pathname)
{
    ImageRef rotated = imageByRotatingByDegrees(image, degrees);
    if (!rotated)
        return std::nullopt;
    // Only the last component is used, so the directories in pathname have no effect on where the
    // file goes. The names refused below would point at a folder instead of a file in it.
    const QString name = lastPathComponent(pathname);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name == QLatin1String("/")) {
        systemLog(QStringLiteral("Couldn't write the rotated image: \"%1\" names no file").arg(pathname));
        return std::nullopt;
    }
    const Result<QString> configured = temporaryRotationFolder();
    if (!configured) {
        systemLog(QStringLiteral("Couldn't write the rotated image: %1").arg(configured.reason()));
        return std::nullopt;
    }
    const QString &folder = configured.value();
    // Worked out again to see whether the chosen folder is the default one, even if the setting
    // names it. Only then are owner and mode checked; a configured folder elsewhere may be shared.
    const Result<QString> fallback = defaultTemporaryRotationFolder();
    if (const Status prepared = prepareFolder(folder, fallback && folder == fallback.value()); !prepared) {
        systemLog(QStringLiteral("Couldn't write the rotated image: %1").arg(prepared.reason()));
        return std::nullopt;
    }
    const QString output = QDir(folder).filePath(name);
    const QByteArray tiff = rotated->TIFFRepresentation();
    if (!tiff.isEmpty()) {
        QFile file(output);
        // Truncate replaces a file of the same name, so pathnames with equal last components share
        // one output. A failed write is logged, and the path is still returned.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(tiff) != tiff.size())
            systemLog(QStringLiteral("Couldn't write %1: %2").arg(output, file.errorString()));
    }
    return output;
}

} // namespace NSImageExtensions

} // namespace lustrava
