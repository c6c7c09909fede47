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
    return document.toPlainText();
}

} // namespace lustrava
