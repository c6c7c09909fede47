/*
 * Loads a page into a rich-text document and draws it into bitmaps. A load request is queued and
 * then runs in one go: the page's bytes are fetched, replace the old page and are parsed, with
 * pictures and style sheets going through the same fetch and resource delegate as the page itself.
 * The frame delegate hears of the start, the title and the end, and a queued notification follows
 * success and failure alike. A caller creates a view, asks its frame to load, waits for the end,
 * then gets a bitmap for a rectangle and has the page drawn into it.
 */
#include "WebView.h"

#include "DataURL.h"
#include "PageDocument.h"
#include "WebNotifications.h"

#include "platform/Bitmap.h"
#include "platform/Result.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextFrame>

#include <cmath>

namespace lustrava {

namespace {

// The width, in points, of the bands a page is drawn in.
constexpr double drawingBandWidth = 512;

// Pages and their resources larger than this are not read.
constexpr qint64 maxResourceBytes = 256 * 1024 * 1024;

// The size is checked before anything is read; a file of exactly the limit, 268435456 bytes, still
// passes. A directory or a missing path fails the first test.
Result<QByteArray> readLocalFile(const QString &path)
{
    QFile file(path);
    const QFileInfo info(path);
    if (!info.isFile())
        return Failure { QStringLiteral("%1 is not a file.").arg(path) };
    if (info.size() > maxResourceBytes)
        return Failure { QStringLiteral("%1 is too large to load.").arg(path) };
    if (!file.open(QIODevice::ReadOnly))
        return Failure { file.errorString() };
    return file.readAll();
}

QString decodePage(const QByteArray &bytes)
{
    // The page's own declaration (byte-order mark or meta charset) decides; UTF-8 without one.
    const auto encoding = QStringConverter::encodingForHtml(bytes);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    return decoder.decode(bytes);
}

// Asks the document for each picture it shows once; the document keeps what comes.
void loadPictures(QTextDocument &document)
{
    QSet<QString> asked;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QString name = format.toImageFormat().name();
            if (!name.isEmpty() && !asked.contains(name)) {
                asked.insert(name);
                // The result is dropped: the call is made so that the document runs its
                // loadResource, and through it the frame's fetch, for a picture it does not hold
                // yet.
                document.resource(QTextDocument::ImageResource, QUrl(name));
            }
        }
    }
}

// The colour a page's style gives its body's text ("body { color: ... }"); black, as in a browser,
// when it gives none. What the layout draws without a colour of its own (bullets) is drawn in it.
QColor pageTextColor(const QString &html)
{
    // The character required before the name keeps "tbody {" out and lets "html, body {" in.
    // "body.dark {" does not match, since the brace must follow the name.
    static const QRegularExpression bodyRule(QStringLiteral("(?:^|[\\s}>,])body\\s*\\{([^}]*)\\}"),
                                             QRegularExpression::CaseInsensitiveOption);
    // "background-color" does not match, because a hyphen stands before its "color".
    static const QRegularExpression colorDeclaration(QStringLiteral("(?:^|[;\\s])color\\s*:\\s*([^;]+)"),
                                                     QRegularExpression::CaseInsensitiveOption);
    // Only style elements hold rules; the same words in the text are text.
    static const QRegularExpression styleElement(QStringLiteral("<style[^>]*>(.*?)</style>"),
                                                 QRegularExpression::CaseInsensitiveOption
                                                     | QRegularExpression::DotMatchesEverythingOption);
    QColor color(Qt::black);
    auto styles = styleElement.globalMatch(html);
    while (styles.hasNext()) {
        auto rules = bodyRule.globalMatch(styles.next().captured(1));
        while (rules.hasNext()) {
            const QRegularExpressionMatch declaration = colorDeclaration.match(rules.next().captured(1));
            if (!declaration.hasMatch())
                continue;
            const QColor declared = QColor::fromString(declaration.captured(1).trimmed());
            // A value Qt cannot parse leaves the earlier colour; among several body rules the last
            // valid one wins.
            if (declared.isValid())
                color = declared;
        }
    }
    return color;
}

} // namespace

QRectF WebDocumentView::frame() const
{
    // Read from the document at each call, so it follows a new layout width.
    return QRectF(QPointF(0, 0), m_document.size());
}

WebFrame::WebFrame(WebView &view) : m_view(view) { }

WebFrame::~WebFrame() = default;

QTextDocument *WebFrame::document() const
{
    return m_document.get();
}

void WebFrame::loadRequest(const URLRequest &request)
{
    // A newer request replaces one that has not started yet.
    const int generation = ++m_loadGeneration;
    // With the view as context, Qt discards the queued call if the view is destroyed first. Of two
    // requests in a row numbered 1 and 2, the first finds the counter at 2 and does nothing.
    QMetaObject::invokeMethod(
        &m_view,
        [this, request, generation] {
            if (generation == m_loadGeneration)
                performLoad(request);
        },
        Qt::QueuedConnection);
}

void WebFrame::layOut(double width)
{
    // QTextDocument takes a negative width as "do not wrap", so the width is held at 0 or more.
    if (m_document)
        m_document->setTextWidth(std::max(0.0, width));
}

// With a delegate set, each request ends in exactly one finish or fail call, cancelled requests
// included.
std::optional<QByteArray> WebFrame::fetch(const URLRequest &request, WebDataSource &source, WebError *error)
{
    WebResourceLoadDelegate *delegate = m_view.resourceLoadDelegate();
    const QVariant identifier
        = delegate ? delegate->identifierForInitialRequest(m_view, request, source) : QVariant();
    URLRequest sent = request;
    std::optional<QByteArray> bytes;
    QString reason;
    if (delegate) {
        std::optional<URLRequest> replaced
            = delegate->willSendRequest(m_view, identifier, request, QUrl(), source);
        if (replaced)
            sent = *replaced;
        else
            reason = QStringLiteral("The request was cancelled.");
    }
    // The reason doubles as the cancelled flag: it is still empty here unless the delegate refused
    // the request.
    if (reason.isEmpty()) {
        if (sent.url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0) {
            if (auto content = decodeDataURL(sent.url))
                bytes = content->bytes;
            else
                reason = QStringLiteral("The data address cannot be decoded.");
        } else if (sent.url.isLocalFile()) {
            Result<QByteArray> read = readLocalFile(sent.url.toLocalFile());
            if (read)
                bytes = std::move(read).value();
            else
                reason = read.reason();
        } else {
            reason = QStringLiteral("Only local files and data addresses are loaded: %1")
                         .arg(sent.url.toString());
        }
    }
    // An empty file counts as loaded: the optional then holds zero bytes, which differs from
    // holding none.
    if (bytes) {
        if (delegate)
            delegate->didFinishLoadingFromDataSource(m_view, identifier, source);
        return bytes;
    }
    // The error names the address the delegate substituted, if it did, not the one first asked
    // for.
    const WebError failure { sent.url, reason };
    if (delegate)
        delegate->didFailLoadingWithError(m_view, identifier, failure, source);
    if (error)
        *error = failure;
    return std::nullopt;
}

void WebFrame::performLoad(const URLRequest &request)
{
    WebFrameLoadDelegate *frameDelegate = m_view.frameLoadDelegate();
    auto source = std::make_unique<WebDataSource>(request);
    if (frameDelegate)
        frameDelegate->didStartProvisionalLoadForFrame(m_view, *this);

    WebError error;
    std::optional<QByteArray> page = fetch(request, *source, &error);
    // A failed load leaves the previous page, its data source and its view in place.
    if (!page) {
        if (frameDelegate)
            frameDelegate->didFailLoadWithError(m_view, error, *this);
        WebNotificationCenter::defaultCenter().postProgressFinished(&m_view);
        return;
    }

    // Committed: the new page replaces the old one.
    source->setData(*page);
    // The order matters: the document view refers to the document, and the old document's fetcher
    // holds a bare pointer to the old data source, so each goes before what it points at.
    m_frameView.m_documentView.reset();
    m_document.reset();
    m_dataSource = std::move(source);
    WebDataSource *dataSource = m_dataSource.get();
    // A resource's failure reaches the resource delegate but is not passed back here, so a missing
    // picture does not fail the page.
    auto document = std::make_unique<PageDocument>(
        [this, dataSource](const QUrl &url) { return fetch(URLRequest { url }, *dataSource, nullptr); });
    document->setDocumentMargin(WebView::pageMargin);
    document->setBaseUrl(request.url);
    const QString html = decodePage(*page);
    m_textColor = pageTextColor(html);
    document->setHtml(html);
    document->setTextWidth(m_view.frame().width());
    // Every picture is loaded now, so all resources are in before the load ends.
    loadPictures(*document);
    // The value is unused; asking for the size makes Qt finish the layout now, with the pictures
    // in.
    document->size();
    m_document = std::move(document);
    m_frameView.m_documentView = std::make_unique<WebDocumentView>(*m_document);

    const QString title = m_document->metaInformation(QTextDocument::DocumentTitle);
    if (frameDelegate && !title.isEmpty())
        frameDelegate->didReceiveTitle(m_view, title, *this);
    if (frameDelegate)
        frameDelegate->didFinishLoadForFrame(m_view, *this);
    WebNotificationCenter::defaultCenter().postProgressFinished(&m_view);
}

WebView::WebView(const QRectF &frame) : m_frame(frame), m_mainFrame(std::make_unique<WebFrame>(*this)) { }

WebView::~WebView() = default;

std::unique_ptr<WebView> WebView::initWithFrame(const QRectF &frame)
{
    // NaN would pass the sign test below, as comparisons with it are false. Zero width or height
    // is accepted.
    const bool finite = std::isfinite(frame.x()) && std::isfinite(frame.y()) && std::isfinite(frame.width())
        && std::isfinite(frame.height());
    if (!finite || frame.width() < 0 || frame.height() < 0)
        return nullptr;
    return std::unique_ptr<WebView>(new WebView(frame));
}

void WebView::setFrame(const QRectF &frame)
{
    m_frame = frame;
    // Only the width matters to the layout; the page's height follows from its content.
    m_mainFrame->layOut(frame.width());
}

qreal WebView::captureScale()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    // A ratio of 1 or 1.5 gives 2, and a ratio of 3 stays 3.
    return std::max<qreal>(2.0, ratio);
}

QImage WebView::bitmapImageRepForCachingDisplayInRect(const QRectF &rect) const
{
    // Written as a negation so that a NaN side is refused too.
    if (!(rect.width() > 0 && rect.height() > 0))
        return {};
    const qreal scale = captureScale();
    // Rounded up so a partly covered last pixel is kept: 100.3 points at scale 2 are 200.6, so 201
    // pixels. The limit is tested on the doubles, before the conversion to int could overflow.
    const double w = std::ceil(rect.width() * scale), h = std::ceil(rect.height() * scale);
    if (!(w <= double(maxCanvasPixels) && h <= double(maxCanvasPixels)))
        return {};
    QImage bitmap = allocateResultImage(int(w), int(h));
    // Lets painters work in points; without it the page would fill only part of the bitmap.
    if (!bitmap.isNull())
        bitmap.setDevicePixelRatio(scale);
    return bitmap;
}

void WebView::cacheDisplayInRect(const QRectF &rect, QImage &bitmap,
                                 const std::function<void()> &betweenSteps) const
{
    if (bitmap.isNull())
        return;
    const QTextDocument *document = m_mainFrame->document();
    const QBrush background
        = document ? document->rootFrame()->frameFormat().background() : QBrush(Qt::NoBrush);
    // A long line is one text item whose glyphs Qt fills as one path; filled band by band, clipped, it
    // takes a fraction of the time, and the coverage of every pixel stays the same.
    for (double left = rect.left(); left < rect.right(); left += drawingBandWidth) {
        // A rectangle 1200 points wide gives bands of 512, 512 and 176. At scale 2 a full band is
        // 1024 pixels, so the seams fall on whole pixels.
        const QRectF band(left, rect.top(), std::min(drawingBandWidth, rect.right() - left), rect.height());
        {
            // The painter ends with this scope, so none is active on the bitmap while betweenSteps
            // runs.
            QPainter painter(&bitmap);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                                   | QPainter::SmoothPixmapTransform);
            // Moves the rectangle's corner to the bitmap's origin; the band and the clip stay in
            // page coordinates.
            painter.translate(-rect.topLeft());
            painter.setClipRect(band);
            // A page without a background of its own is white, as in a browser.
            painter.fillRect(band, Qt::white);
            if (document) {
                // Painted over the white, so a translucent background blends with it.
                if (background.style() != Qt::NoBrush)
                    painter.fillRect(band, background);
                QAbstractTextDocumentLayout::PaintContext context;
                context.clip = band;
                // Text without a colour of its own is in the page's text colour.
                context.palette.setColor(QPalette::Text, m_mainFrame->textColor());
                document->documentLayout()->draw(&painter, context);
            }
        }
        if (betweenSteps)
            betweenSteps();
    }
}

} // namespace lustrava
