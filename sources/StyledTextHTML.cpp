#include "StyledTextHTML.h"

#include "adapters/web/DataURL.h"

#include <QBuffer>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <memory>
#include <vector>

namespace lustrava {

namespace {

// PNG bytes of a picture resource, whatever form the document holds it in; empty when it holds none.
QByteArray pngOfResource(const QVariant &resource)
{
    QImage image;
    if (resource.userType() == QMetaType::QImage)
        image = resource.value<QImage>();
    else if (resource.userType() == QMetaType::QPixmap)
        image = resource.value<QPixmap>().toImage();
    else if (resource.userType() == QMetaType::QByteArray)
        image = QImage::fromData(resource.toByteArray());
    if (image.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return png;
}

// Points every picture of the copy whose pixels the original holds at a data: address of them.
void embedPictures(const QTextDocument &original, QTextDocument &copy)
{
    struct Change
    {
        int position;
        int length;
        QTextImageFormat format;
    };
    std::vector<Change> changes;
    QHash<QString, QString> embedded;
    for (QTextBlock block = copy.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            const QString name = format.name();
            if (name.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
                continue;
            auto found = embedded.find(name);
            if (found == embedded.end()) {
                const QByteArray png
                    = pngOfResource(original.resource(QTextDocument::ImageResource, QUrl(name)));
                found = embedded.insert(
                    name, png.isEmpty() ? QString() : makeDataURL(QStringLiteral("image/png"), png));
            }
            if (found->isEmpty())
                continue;
            format.setName(*found);
            changes.push_back({ fragment.position(), fragment.length(), format });
        }
    }
    // Applied after the walk: changing formats merges and splits the fragments walked over.
    for (const Change &change : changes) {
        QTextCursor cursor(&copy);
        cursor.setPosition(change.position);
        cursor.setPosition(change.position + change.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(change.format);
    }
}

} // namespace

QString withBareBodyTag(const QString &html)
{
    static const QRegularExpression bodyStart(QStringLiteral("<body(\\s[^>]*)?>"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression styleAttribute(QStringLiteral("\\sstyle=\"([^\"]*)\""),
                                                   QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch start = bodyStart.match(html);
    if (!start.hasMatch())
        return html;
    const QRegularExpressionMatch style = styleAttribute.match(start.captured(1));
    QString opening = QStringLiteral("<body>");
    QString closing;
    if (style.hasMatch()) {
        opening += QStringLiteral("<div style=\"%1\">").arg(style.captured(1));
        closing = QStringLiteral("</div>");
    }
    QString result = html;
    if (!closing.isEmpty()) {
        const qsizetype end = result.lastIndexOf(QLatin1String("</body>"), -1, Qt::CaseInsensitive);
        if (end > start.capturedEnd())
            result.insert(end, closing);
        else
            result.append(closing);
    }
    result.replace(start.capturedStart(), start.capturedLength(), opening);
    return result;
}

QString styledTextHTML(const QTextDocument &document)
{
    std::unique_ptr<QTextDocument> copy(document.clone());
    embedPictures(document, *copy);
    return withBareBodyTag(copy->toHtml());
}

std::optional<QByteArray> HTMLDocumentData(const QTextDocument &document, unsigned encoding)
{
    // Qt's writer declares its page UTF-8; other encodings are not written.
    if (encoding != UTF8StringEncoding)
        return std::nullopt;
    return styledTextHTML(document).toUtf8();
}

} // namespace lustrava
