#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace lustrava {

// The string encodings the text utilities hand between strings and bytes.
enum class TextEncoding {
    UTF8,
    MacOSRoman,
    // UTF-16 in the machine's byte order, starting with a byte-order mark.
    Unicode,
};

// None when a character has no code in the encoding.
std::optional<QByteArray> encodeString(const QString &text, TextEncoding encoding);
// None when the bytes are not valid in the encoding.
std::optional<QString> decodeString(const QByteArray &bytes, TextEncoding encoding);

} // namespace lustrava
