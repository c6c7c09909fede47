#pragma once

#include <QByteArray>
#include <QString>
#include <QTextDocument>
#include <QUrl>

#include <functional>
#include <optional>

namespace lustrava {

// The rich-text document of a loaded page. Its resources (pictures, style sheets) come only through
// the fetcher its frame gives it, which reads data: addresses and local files and nothing else. A
// resource that does not come is left out of the page: a picture then takes no visible room.
class PageDocument : public QTextDocument
{
    Q_OBJECT

public:
    using Fetcher = std::function<std::optional<QByteArray>(const QUrl &)>;
    explicit PageDocument(Fetcher fetcher, QObject *parent = nullptr);

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    QVariant fetchResource(int type, const QUrl &url);

    Fetcher m_fetcher;
};

} // namespace lustrava
