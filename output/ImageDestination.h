#pragma once

#include "platform/Bitmap.h"
#include "platform/PictureRows.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <memory>

namespace lustrava {

// One picture encoded in a named format, to a file or into a data buffer, with an encoder properties
// dictionary: the platform's image destination for a count of one.
class ImageDestination
{
public:
    // None for a type the writer cannot encode.
    static std::unique_ptr<ImageDestination> createWithURL(const QString &path, const QString &type);
    static std::unique_ptr<ImageDestination> createWithData(QByteArray *data, const QString &type);

    void addImage(const Bitmap &image, const QVariantMap &properties);
    // The picture as rows made on demand, which must live until finalize: a PNG is written band by
    // band as they are made.
    void addRows(const PictureRows &rows, const QVariantMap &properties);
    // Encodes and writes. A file is written beside its target and renamed into place, so a failure
    // leaves an existing file as it was. The reason on failure.
    Status finalize();

    // The picture writer's options for a properties dictionary.
    static QVariantMap writerOptions(const QVariantMap &properties);

private:
    ImageDestination(QString format, QString path, QByteArray *data);

    QString m_format;
    QString m_path;
    QByteArray *m_data;
    Bitmap m_image;
    const PictureRows *m_rows = nullptr;
    QVariantMap m_properties;
};

} // namespace lustrava
