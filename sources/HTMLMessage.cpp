/*
 * Turns a styled document into an HTML page string with a background colour: the text is measured,
 * written as HTML bytes and decoded, then the colour is set on the body tag.
 */
#include "HTMLMessage.h"

#include "StyledTextHTML.h"
#include "TextMeasure.h"

#include <QStringDecoder>
#include <QTextDocument>

namespace lustrava {

QString withBodyBackground(const QString &html, const QString &colorString)
{
    QString page = html;
    // HTMLDocumentData leaves the body tag bare, which this match relies on.
    page.replace(QLatin1String("<body>"), QStringLiteral("<body bgcolor=\"%1\">").arg(colorString),
                 Qt::CaseInsensitive);
    return page;
}

std::optional<QString> getHTMLMessage(const QTextDocument &document, unsigned encoding, CGSize &estimatedSize,
                                      const QString &colorString, const QColor &textColor)
{
    if (document.isEmpty())
        return std::nullopt;
    // Done before the page is written, so estimatedSize is filled even when a later step returns
    // none.
    estimateTextSize(document, estimatedSize);
    const std::optional<QByteArray> data = HTMLDocumentData(document, encoding, textColor);
    if (!data)
        return std::nullopt;
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString html = decoder.decode(*data);
    if (decoder.hasError())
        return std::nullopt;
    return withBodyBackground(html, colorString);
}

} // namespace lustrava
