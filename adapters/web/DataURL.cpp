/*
 * Splits a data address at its first comma into header and payload, reads type and encoding from
 * the header, and builds such addresses in base 64.
 */
#include "DataURL.h"

namespace lustrava {

std::optional<DataURLContent> decodeDataURL(const QUrl &url)
{
    if (url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // The encoded form keeps the payload's escapes, so the comma that ends the header is the real one.
    const QByteArray encoded = url.toEncoded();
    const qsizetype start = encoded.indexOf(':') + 1;
    const qsizetype comma = encoded.indexOf(',', start);
    if (comma < 0)
        return std::nullopt;
    const QByteArray header = QByteArray::fromPercentEncoding(encoded.mid(start, comma - start)).trimmed();
    QByteArray payload = QByteArray::fromPercentEncoding(encoded.mid(comma + 1));

    DataURLContent content;
    QList<QByteArray> parts = header.split(';');
    // The marker counts only as the last part after a semicolon; in "data:base64,x" it is the
    // media type.
    const bool base64
        = parts.size() > 1 && parts.last().trimmed().compare("base64", Qt::CaseInsensitive) == 0;
    if (base64)
        parts.removeLast();
    // Parameters are dropped: "text/html;charset=utf-8" gives "text/html".
    content.mediaType = QString::fromLatin1(parts.value(0).trimmed());
    if (content.mediaType.isEmpty())
        content.mediaType = QStringLiteral("text/plain");
    if (!base64) {
        content.bytes = payload;
        return content;
    }
    // Escapes are already undone, so "%2B" is "+" here; a character outside the alphabet fails the
    // whole address.
    auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    content.bytes = *decoded;
    return content;
}

QString makeDataURL(const QString &mediaType, const QByteArray &bytes)
{
    return QStringLiteral("data:%1;base64,%2").arg(mediaType, QString::fromLatin1(bytes.toBase64()));
}

} // namespace lustrava
