#pragma once

#include <QString>

// A mutable string holding a picture's full path stands for one item of an image browser: the path is
// its representation (the browser loads the file), its identifier and, by its last component, its title.

namespace lustrava::NSMutableString_IKImageBrowserView {

// The browser's type for a representation that is a file path.
inline const QString IKImageBrowserPathRepresentationType
    = QStringLiteral("IKImageBrowserPathRepresentationType");

// The item's contents become the path.
void setPath(QString &item, const QString &path);
QString imageRepresentationType(const QString &item);
// The item itself, not a copy: a later setPath shows through.
const QString &imageRepresentation(const QString &item);
const QString &imageUID(const QString &item);
// The path's last component (a trailing slash ignored).
QString imageTitle(const QString &item);

} // namespace lustrava::NSMutableString_IKImageBrowserView
