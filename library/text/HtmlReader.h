#pragma once

#include "TextEncoding.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace lustrava {

// The key of the document options that says how the HTML bytes are encoded: an int holding a
// TextEncoding. Without it the bytes are read as UTF-8.
inline const QString characterEncodingOption = QStringLiteral("CharacterEncoding");

// The plain characters of an HTML document read by the rich-text reader: markup dropped, entities
// decoded, paragraphs and line breaks ended by line feeds, no-break spaces kept. None when the bytes
// cannot be decoded in the encoding.
std::optional<QString> plainTextOfHTML(const QByteArray &html, const QVariantMap &documentOptions = {});

} // namespace lustrava
