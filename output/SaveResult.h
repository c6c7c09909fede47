#pragma once

#include "platform/Bitmap.h"
#include "platform/PictureRows.h"
#include "platform/Result.h"

#include <QString>
#include <QVariantMap>

namespace lustrava {

// Writes the composite at exactly the path in the type with the encoder properties. The reason when
// no destination could be made or the writing failed; an existing file is then untouched.
Status writeComposite(const Bitmap &composite, const QString &path, const QString &type,
                      const QVariantMap &properties);
// The same from rows made on demand: a PNG is written as they are made.
Status writeComposite(const PictureRows &composite, const QString &path, const QString &type,
                      const QVariantMap &properties);

// The alert that tells a failed save: the message and the informative text naming the file and why.
QString saveFailureMessage();
QString saveFailureInformativeText(const QString &path, const QString &reason);

} // namespace lustrava
