#pragma once

#include "platform/geometry/Geometry.h"

#include <QColor>
#include <QString>

#include <optional>

class QTextDocument;

namespace lustrava {

// The page of the styled text for imaging: the HTML text in the encoding (by its platform code), its
// body given the background colour string and text without a colour of its own given textColor (the
// colour the text view shows it in). Fills estimatedSize with the text's extent (estimateTextSize)
// when there is text. None for an empty document, or when the page cannot be written or decoded.
std::optional<QString> getHTMLMessage(const QTextDocument &document, unsigned encoding, CGSize &estimatedSize,
                                      const QString &colorString,
                                      const QColor &textColor = QColor(Qt::black));

// Every bare body start tag ("<body>", in any letter case) becomes <body bgcolor="colorString">; a body
// tag with attributes stays as it is.
QString withBodyBackground(const QString &html, const QString &colorString);

} // namespace lustrava
