#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

#include <optional>

class QTextDocument;

namespace lustrava {

// The platform's code for UTF-8 among string encodings.
constexpr unsigned UTF8StringEncoding = 4;

// The styled text as an HTML page, written by Qt's writer with these changes, so that the page images
// as the text view shows it: text without a colour of its own gets textColor (the view's default
// colour) written out; pictures held in the document (pasted ones) are embedded as data: addresses
// with their laid-out size stated; and the body start tag is the bare "<body>": the default font that
// Qt puts on it moves to an element around the body's content.
QString styledTextHTML(const QTextDocument &document, const QColor &textColor = QColor(Qt::black));

// The page in the encoding (by its platform code); none for an encoding other than UTF-8.
std::optional<QByteArray> HTMLDocumentData(const QTextDocument &document, unsigned encoding,
                                           const QColor &textColor = QColor(Qt::black));

// Qt's writer's page with its body start tag made bare, the tag's style moved to a <div> that wraps
// the body's content. A page without a body start tag is returned as it is.
QString withBareBodyTag(const QString &html);

} // namespace lustrava
