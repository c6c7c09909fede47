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

// The picture a resource holds, whatever form the document holds it in; null when it holds none.
QImage imageOfResource(const QVariant &resource)
{
    if (resource.userType() == QMetaType::QImage)
        return resource.value<QImage>();
    if (resource.userType() == QMetaType::QPixmap)
        return resource.value<QPixmap>().toImage();
    if (resource.userType() == QMetaType::QByteArray)
        return QImage::fromData(resource.toByteArray());
    return {};
}

QByteArray pngOf(const QImage &image)
{
    if (image.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return png;
}

// The size a picture takes in the layout where its format states none: its pixels at its own pixel
// ratio, a pixel a point, whatever scale the page is later drawn at.
void stateLaidOutSize(QTextImageFormat &format, const QImage &image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return;
    const QSizeF natural = QSizeF(image.size()) / image.devicePixelRatio();
    const bool hasWidth = format.hasProperty(QTextFormat::ImageWidth);
    const bool hasHeight = format.hasProperty(QTextFormat::ImageHeight);
    if (hasWidth && hasHeight)
        return;
    // One side given keeps the picture's proportions for the other, as the layout does.
    const double w = hasWidth ? format.width()
        : hasHeight           ? natural.width() * format.height() / natural.height()
                              : natural.width();
    const double h = hasHeight ? format.height() : natural.height() * w / natural.width();
    format.setWidth(w);
    format.setHeight(h);
}

// Points every picture of the copy whose pixels the original holds at a data: address of them, and
// states its size where the format leaves it to the picture.
void embedPictures(const QTextDocument &original, QTextDocument &copy)
{
    struct Change
    {
        int position;
        int length;
        QTextImageFormat format;
    };
    std::vector<Change> changes;
    struct Embedded
    {
        QString address;
        QImage image;
    };
    QHash<QString, Embedded> embedded;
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
                const QImage image
                    = imageOfResource(original.resource(QTextDocument::ImageResource, QUrl(name)));
                const QByteArray png = pngOf(image);
                found = embedded.insert(
                    name,
                    { png.isEmpty() ? QString() : makeDataURL(QStringLiteral("image/png"), png), image });
            }
            if (found->address.isEmpty())
                continue;
            format.setName(found->address);
            stateLaidOutSize(format, found->image);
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

// Gives every piece of text without a colour of its own the colour it is shown in.
void colourDefaultText(QTextDocument &copy, const QColor &textColor)
{
    struct Change
    {
        int position;
        int length;
    };
    std::vector<Change> changes;
    for (QTextBlock block = copy.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && !fragment.charFormat().isImageFormat()
                && fragment.charFormat().foreground().style() == Qt::NoBrush)
                changes.push_back({ fragment.position(), fragment.length() });
        }
    QTextCharFormat colour;
    colour.setForeground(textColor);
    for (const Change &change : changes) {
        QTextCursor cursor(&copy);
        cursor.setPosition(change.position);
        cursor.setPosition(change.position + change.length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(colour);
    }
}

// Sizes relative to the document's font (headings, <big>, <small>, <font size>) stated in points, as
// the text view lays them out: the page's own font is another. Headings become paragraphs of that
// size, weight and spacing.
void stateRelativeSizes(QTextDocument &copy)
{
    const auto stated = [](QTextCharFormat format) {
        const QFont font = format.font();
        format.clearProperty(QTextFormat::FontSizeAdjustment);
        if (font.pointSizeF() > 0)
            format.setFontPointSize(font.pointSizeF());
        else if (font.pixelSize() > 0)
            format.setProperty(QTextFormat::FontPixelSize, font.pixelSize());
        return format;
    };
    struct Change
    {
        int position;
        int length;
        QTextCharFormat format;
    };
    std::vector<Change> changes;
    std::vector<std::pair<int, QTextCharFormat>> blocks;
    for (QTextBlock block = copy.begin(); block.isValid(); block = block.next()) {
        if (block.charFormat().hasProperty(QTextFormat::FontSizeAdjustment))
            blocks.emplace_back(block.position(), stated(block.charFormat()));
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().hasProperty(QTextFormat::FontSizeAdjustment))
                changes.push_back({ fragment.position(), fragment.length(), stated(fragment.charFormat()) });
        }
    }
    std::vector<std::pair<int, QTextBlockFormat>> headings;
    for (QTextBlock block = copy.begin(); block.isValid(); block = block.next())
        if (block.blockFormat().hasProperty(QTextFormat::HeadingLevel)) {
            // Written as a heading, the page would size its text relative to its own font once more.
            QTextBlockFormat format = block.blockFormat();
            format.clearProperty(QTextFormat::HeadingLevel);
            headings.emplace_back(block.position(), format);
        }
    for (const auto &[position, format] : blocks) {
        QTextCursor cursor(&copy);
        cursor.setPosition(position);
        cursor.setBlockCharFormat(format);
    }
    for (const auto &[position, format] : headings) {
        QTextCursor cursor(&copy);
        cursor.setPosition(position);
        cursor.setBlockFormat(format);
    }
    for (const Change &change : changes) {
        QTextCursor cursor(&copy);
        cursor.setPosition(change.position);
        cursor.setPosition(change.position + change.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(change.format);
    }
}

// The page's text colour, as a style rule for its body: what the page draws in that colour without one
// of the text's own (a list's bullets and numbers) is then drawn as the text view draws it.
QString withBodyTextColor(const QString &html, const QColor &textColor)
{
    const QString rule = QStringLiteral("body { color:%1; }\n").arg(textColor.name(QColor::HexRgb));
    QString result = html;
    const qsizetype styleEnd = result.indexOf(QLatin1String("</style>"), 0, Qt::CaseInsensitive);
    if (styleEnd >= 0)
        return result.insert(styleEnd, rule);
    const qsizetype headEnd = result.indexOf(QLatin1String("</head>"), 0, Qt::CaseInsensitive);
    if (headEnd >= 0)
        return result.insert(headEnd, QStringLiteral("<style type=\"text/css\">%1</style>").arg(rule));
    return result;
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

QString styledTextHTML(const QTextDocument &document, const QColor &textColor)
{
    std::unique_ptr<QTextDocument> copy(document.clone());
    colourDefaultText(*copy, textColor);
    stateRelativeSizes(*copy);
    embedPictures(document, *copy);
    return withBareBodyTag(withBodyTextColor(copy->toHtml(), textColor));
}

std::optional<QByteArray> HTMLDocumentData(const QTextDocument &document, unsigned encoding,
                                           const QColor &textColor)
{
    // Qt's writer declares its page UTF-8; other encodings are not written.
    if (encoding != UTF8StringEncoding)
        return std::nullopt;
    return styledTextHTML(document, textColor).toUtf8();
}

} // namespace lustrava
