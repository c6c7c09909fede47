#include "HtmlReader.h"

#include <QTextDocument>

namespace lustrava {

std::optional<QString> plainTextOfHTML(const QByteArray &html, const QVariantMap &documentOptions)
{
    TextEncoding encoding = TextEncoding::UTF8;
    const QVariant option = documentOptions.value(characterEncodingOption);
    if (option.isValid()) {
        bool ok = false;
        const int code = option.toInt(&ok);
        if (!ok || code < int(TextEncoding::UTF8) || code > int(TextEncoding::Unicode))
            return std::nullopt;
        encoding = TextEncoding(code);
    }
    const std::optional<QString> text = decodeString(html, encoding);
    if (!text)
        return std::nullopt;
    QTextDocument document;
    document.setHtml(*text);
    // The raw characters, not toPlainText(), which would turn no-break spaces into spaces; the
    // separators and frame marks become line feeds as there.
    QString plain = document.toRawText();
    for (QChar &c : plain) {
        switch (c.unicode()) {
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
        case 0xFDD0: // the beginning of a frame (a table, a list)
        case 0xFDD1: // its end
            c = u'\n';
            break;
        default:
            break;
        }
    }
    return plain;
}

} // namespace lustrava
