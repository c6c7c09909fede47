/*
 * Builds URL strings in two ways: loose text is decoded before it is escaped, so existing escapes
 * are not doubled, while a file path is taken literally.
 */
#include "CleanURL.h"

#include <QStringDecoder>
#include <QUrl>

namespace lustrava {

namespace {

// Characters legal in a URL besides the unreserved letters, digits and "-._~".
const QByteArray reservedCharacters = QByteArrayLiteral("!#$&'()*+,/:;=?@[]");

} // namespace

std::optional<QString> CreateCleanURLString(const QString &string)
{
    const QString trimmed = string.trimmed();

    const QByteArray unescaped = QByteArray::fromPercentEncoding(trimmed.toUtf8());
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = decoder.decode(unescaped);
    // "%FF" decodes to a byte that is not UTF-8, so it ends here.
    if (decoder.hasError())
        return std::nullopt;

    return QString::fromLatin1(QUrl::toPercentEncoding(decoded, reservedCharacters));
}

QString fileURLString(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

} // namespace lustrava
