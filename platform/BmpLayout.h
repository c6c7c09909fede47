#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

namespace lustrava {

// The pixel size a BMP file's header claims; invalid when the bytes are no BMP header. Qt's reader
// refuses large claims without saying why, so the bound is checked from this.
QSize bmpSize(const QByteArray &head);

// Qt's BMP reader fills the rows a short file lacks with whatever the buffer held. This walks the
// headers (and run-length data) to tell whether the file holds every row its header promises:
// empty when it does or when it is not a BMP file Qt would read, otherwise the reason.
QString bmpDataError(const QByteArray &data);

} // namespace lustrava
