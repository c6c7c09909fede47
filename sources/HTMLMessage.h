#pragma once

#include "platform/geometry/Geometry.h"

#include <QString>

#include <optional>

class QTextDocument;

namespace lustrava {

// The page of the styled text for imaging: the HTML text in the encoding (by its platform code), its
// body given the background colour string. Fills estimatedSize with the text's extent (estimateTextSize)
// when there is text. None for an empty document, or when the page cannot be written or decoded.
std::optional<QString> getHTMLMessage(const QTextDocument &document, unsigned encoding, CGSize &estimatedSize,
                                      const QString &colorString);

// Every bare body start tag ("<body>", in any letter case) becomes <body bgcolor="colorString">; a body
// tag with attributes stays as it is.
QString withBodyBackground(const QString &html, const QString &colorString);

} // namespace lustrava
