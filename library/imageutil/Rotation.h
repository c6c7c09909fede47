#pragma once

#include "platform/FilterImage.h"
#include "platform/Image.h"
#include "platform/Result.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace lustrava {

// The picture turned counter-clockwise (y up) about the origin by whole degrees; only 1 to 359 turn,
// anything else gives the picture itself. The extent is the turned picture's bounding box.
FilterImage RotateFilterImageByDegrees(const FilterImage &image, int16_t degrees);

// A new image of the picture (read through its TIFF data) turned by the degrees; none when the picture
// gives no readable data.
ImageRef CreateRotatedImage(const Image &image, int16_t degrees);

// The setting naming the folder where temporaryImageByRotatingByDegrees writes.
inline const QString temporaryRotationFolderKey = QStringLiteral("temporaryRotationFolder");
// The folder of ours under the user's temporary directory, used when the setting is absent; fails
// when there is no usable temporary directory.
Result<QString> defaultTemporaryRotationFolder();
// The setting's folder, or the default; fails for a setting that is not an absolute path.
Result<QString> temporaryRotationFolder();

namespace NSImageExtensions {

// Only the low 16 bits of degrees count, read as a signed value.
ImageRef imageByRotatingByDegrees(const Image &image, int32_t degrees);

// Writes the turned picture as TIFF into the temporary rotation folder, under the last component of
// pathname (its folders are dropped, so nothing is written elsewhere), and returns the file's path.
// None, with a system-log line, when the path names no file, there is no usable folder (never one
// relative to the working directory) or it cannot be made safely; none too when there is no turned
// picture. A failed write still gives the path, and says why in the system log.
std::optional<QString> temporaryImageByRotatingByDegrees(const Image &image, int32_t degrees,
                                                         const QString &pathname);

} // namespace NSImageExtensions

} // namespace lustrava
