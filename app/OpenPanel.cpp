/*
 * One table of formats feeds both the extension list and the panel's name filters, so a new row in
 * it extends the two together. The table and the combined list are built on first use and then
 * handed out by reference, while the filters are put together anew on each call. The start folder
 * is worked out separately, by checking on disk which candidate folders exist.
 */
#include "OpenPanel.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace lustrava::OpenPanel {

namespace {

struct Format
{
    const char *name;
    // Written without a dot or wildcard, since filter() puts "*." in front of each.
    QStringList extensions;
};

const std::vector<Format> &formats()
{
    static const std::vector<Format> table = {
        { "JPEG", { QStringLiteral("jpg"), QStringLiteral("jpeg") } },
        { "JPEG 2000", { QStringLiteral("jp2"), QStringLiteral("j2k"), QStringLiteral("j2c") } },
        { "PNG", { QStringLiteral("png") } },
        { "TIFF", { QStringLiteral("tif"), QStringLiteral("tiff") } },
        { "BMP", { QStringLiteral("bmp") } },
        { "Photoshop", { QStringLiteral("psd") } },
        { "WebP", { QStringLiteral("webp") } },
    };
    return table;
}

QString filter(const QString &name, const QStringList &extensions)
{
    QStringList patterns;
    for (const QString &extension : extensions)
        patterns << QStringLiteral("*.") + extension;
    // "JPEG" with jpg and jpeg gives "JPEG (*.jpg *.jpeg)": Qt takes the patterns from the
    // parentheses, separated by spaces.
    return QStringLiteral("%1 (%2)").arg(name, patterns.join(QLatin1Char(' ')));
}

} // namespace

const QStringList &photoExtensions()
{
    static const QStringList extensions = [] {
        QStringList all;
        for (const Format &format : formats())
            all << format.extensions;
        return all;
    }();
    return extensions;
}

QStringList nameFilters()
{
    QStringList filters { filter(QStringLiteral("All pictures"), photoExtensions()) };
    for (const Format &format : formats())
        filters << filter(QLatin1String(format.name), format.extensions);
    filters << QStringLiteral("All files (*)");
    return filters;
}

QString startFolder(const QStringList &recentPhotos)
{
    for (const QString &photo : recentPhotos) {
        // Only the folder has to exist: a photo since deleted still leads to the folder it was in.
        const QFileInfo folder(QFileInfo(photo).absolutePath());
        if (folder.isDir())
            return folder.absoluteFilePath();
    }
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

} // namespace lustrava::OpenPanel
