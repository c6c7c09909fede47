/*
 * Holds the table of picture formats that can be written and answers lookups on it by identifier
 * or by file name. Both lookups walk the one table in order, so the first matching row wins.
 */
#include "TypeIdentifiers.h"

namespace lustrava {

const std::vector<ImageType> &writableImageTypes()
{
    // Rows are filled by position: the four flags at the end are quality, lossless, TIFF
    // compression and alpha. Extensions must be lower case, since typeForFileName lower-cases a
    // suffix before comparing.
    static const std::vector<ImageType> types = {
        { typePNG,
          QStringLiteral("PNG"),
          QStringLiteral("png"),
          { QStringLiteral("png") },
          QStringLiteral("png"),
          false,
          false,
          false,
          true },
        { typeJPEG,
          QStringLiteral("JPEG"),
          QStringLiteral("jpeg"),
          { QStringLiteral("jpeg"), QStringLiteral("jpg"), QStringLiteral("jpe") },
          QStringLiteral("jpeg"),
          true,
          false,
          false,
          false },
        { typeJPEG2000,
          QStringLiteral("JPEG 2000"),
          QStringLiteral("jp2"),
          { QStringLiteral("jp2"), QStringLiteral("j2k"), QStringLiteral("jpf"), QStringLiteral("jpx") },
          QStringLiteral("jp2"),
          true,
          true,
          false,
          true },
        { typeTIFF,
          QStringLiteral("TIFF"),
          QStringLiteral("tiff"),
          { QStringLiteral("tiff"), QStringLiteral("tif") },
          QStringLiteral("tiff"),
          false,
          false,
          true,
          true },
        { typeBMP,
          QStringLiteral("BMP"),
          QStringLiteral("bmp"),
          { QStringLiteral("bmp") },
          QStringLiteral("bmp"),
          false,
          false,
          false,
          false },
        { typeWebP,
          QStringLiteral("WebP"),
          QStringLiteral("webp"),
          { QStringLiteral("webp") },
          QStringLiteral("webp"),
          true,
          true,
          false,
          true },
    };
    return types;
}

const ImageType *findImageType(const QString &identifier)
{
    // The match is case-sensitive. The pointer leads into the static table, so it stays valid and
    // the caller must not delete it.
    for (const ImageType &type : writableImageTypes())
        if (type.identifier == identifier)
            return &type;
    return nullptr;
}

QString preferredFilenameExtension(const QString &identifier)
{
    const ImageType *type = findImageType(identifier);
    return type ? type->extension : QString();
}

QString typeForFileName(const QString &fileName)
{
    // Folders go first, so the dot in "a.b/c" does not count. Without a slash, -1 + 1 keeps the
    // whole name.
    const QString name = fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // No dot gives -1, and a dot at 0, as in ".png", begins a name without an extension.
    if (dot <= 0)
        return {};
    const QString suffix = name.mid(dot + 1).toLower();
    for (const ImageType &type : writableImageTypes())
        if (type.extensions.contains(suffix))
            return type.identifier;
    return {};
}

} // namespace lustrava
