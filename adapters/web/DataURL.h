#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace lustrava {

// The bytes a data: address carries ("data:[type][;base64],payload") and its media type; none when the
// address is not a data: address or its payload cannot be decoded.
struct DataURLContent
{
    QString mediaType;
    QByteArray bytes;
};
std::optional<DataURLContent> decodeDataURL(const QUrl &url);

// A data: address holding the bytes in base 64.
QString makeDataURL(const QString &mediaType, const QByteArray &bytes);

} // namespace lustrava
