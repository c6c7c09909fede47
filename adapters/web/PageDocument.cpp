#include "PageDocument.h"

#include <QImage>

namespace lustrava {

PageDocument::PageDocument(Fetcher fetcher, QObject *parent)
    : QTextDocument(parent), m_fetcher(std::move(fetcher))
{ }

QVariant PageDocument::loadResource(int type, const QUrl &name)
{
    const QUrl url = baseUrl().resolved(name);
    const QVariant resource = fetchResource(type, url);
    // Kept, so each resource is fetched once whatever asks for it again.
    addResource(type, url, resource);
    return resource;
}

QVariant PageDocument::fetchResource(int type, const QUrl &url)
{
    const std::optional<QByteArray> bytes = m_fetcher ? m_fetcher(url) : std::nullopt;
    switch (type) {
    case QTextDocument::ImageResource: {
        QImage image = bytes ? QImage::fromData(*bytes) : QImage();
        if (image.isNull()) {
            // Qt would stand in a placeholder icon for a missing picture; a page renders without it.
            image = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
        }
        return image;
    }
    case QTextDocument::StyleSheetResource:
    case QTextDocument::HtmlResource:
        return QVariant(bytes ? QString::fromUtf8(*bytes) : QString());
    default:
        return QVariant(bytes.value_or(QByteArray()));
    }
}

} // namespace lustrava
