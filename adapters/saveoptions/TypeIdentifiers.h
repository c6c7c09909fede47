#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace lustrava {

// A picture format that can be written, named by its type identifier.
struct ImageType
{
    QString identifier; // "public.png"
    QString displayName; // "PNG"
    QString extension; // the preferred file-name extension, "png"
    QStringList extensions; // every extension that names the format
    QString writerFormat; // the picture writer's name of the format
    bool hasQuality;
    bool hasLossless;
    bool hasTiffCompression;
    bool hasAlpha; // false: transparent parts are flattened onto a colour
};

// The writable formats in the order the save panel offers them.
const std::vector<ImageType> &writableImageTypes();
const ImageType *findImageType(const QString &identifier);

// The preferred file-name extension of a type ("tiff" for "public.tiff"), or empty.
QString preferredFilenameExtension(const QString &identifier);

// The type a file name's extension names ("public.jpeg" for "beach.JPG", "x/y.tif"), or empty when the
// name has no extension or one no offered format uses.
QString typeForFileName(const QString &fileName);

inline const QString typePNG = QStringLiteral("public.png");
inline const QString typeJPEG = QStringLiteral("public.jpeg");
inline const QString typeJPEG2000 = QStringLiteral("public.jpeg-2000");
inline const QString typeTIFF = QStringLiteral("public.tiff");
inline const QString typeBMP = QStringLiteral("com.microsoft.bmp");
inline const QString typeWebP = QStringLiteral("org.webmproject.webp");

} // namespace lustrava
