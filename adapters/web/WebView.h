#pragma once

#include "WebDelegates.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QObject>
#include <QRectF>

#include <functional>
#include <memory>

class QTextDocument;

namespace lustrava {

class PageDocument;
class WebView;

// The request a frame is loading or has loaded, and the page's bytes once they came.
class WebDataSource
{
public:
    explicit WebDataSource(URLRequest request) : m_request(std::move(request)) { }
    const URLRequest &request() const { return m_request; }
    const QByteArray &data() const { return m_data; }
    void setData(QByteArray data) { m_data = std::move(data); }

private:
    URLRequest m_request;
    QByteArray m_data;
};

// The view that shows a loaded document. Its frame is the laid-out document: as wide as the view (or
// the content, when that is wider) and as high as the content.
class WebDocumentView
{
public:
    explicit WebDocumentView(const QTextDocument &document) : m_document(document) { }
    QRectF frame() const;
    const QTextDocument &document() const { return m_document; }

private:
    const QTextDocument &m_document;
};

// The scrolling view of a frame; its document view exists once a page has loaded.
class WebFrameView
{
public:
    WebDocumentView *documentView() const { return m_documentView.get(); }

private:
    friend class WebFrame;
    std::unique_ptr<WebDocumentView> m_documentView;
};

// A frame of the view: loads one page at a time. A load runs from the event loop, never inside
// loadRequest, and every load ends with the progress-finished notification, whether it loaded or not.
class WebFrame
{
public:
    explicit WebFrame(WebView &view);
    ~WebFrame();

    void loadRequest(const URLRequest &request);
    WebFrameView &frameView() { return m_frameView; }
    const WebFrameView &frameView() const { return m_frameView; }
    WebDataSource *dataSource() const { return m_dataSource.get(); }
    QTextDocument *document() const;
    // The colour of the page's text where the text has none of its own.
    QColor textColor() const { return m_textColor; }

    // Lays the document out at the width.
    void layOut(double width);

private:
    void performLoad(const URLRequest &request);
    // One resource through the resource-load delegate; only data: addresses and local files are read.
    std::optional<QByteArray> fetch(const URLRequest &request, WebDataSource &source, WebError *error);

    WebView &m_view;
    WebFrameView m_frameView;
    std::unique_ptr<WebDataSource> m_dataSource;
    std::unique_ptr<PageDocument> m_document;
    int m_loadGeneration = 0;
    QColor m_textColor = Qt::black;
};

// Our stand-in for the platform's web view: an HTML engine on Qt's rich-text document that is never
// shown. It lays the page out at its frame's width and draws it into bitmaps at the capture scale.
// It never touches the network: a page that refers to remote resources renders without them.
class WebView : public QObject
{
    Q_OBJECT

public:
    // None when the frame is not a finite rectangle of non-negative size.
    static std::unique_ptr<WebView> initWithFrame(const QRectF &frame);
    ~WebView() override;

    QRectF frame() const { return m_frame; }
    void setFrame(const QRectF &frame);
    QRectF bounds() const { return QRectF(QPointF(0, 0), m_frame.size()); }
    // The part of the view that can be seen: all of it, since it has no window or superview.
    QRectF visibleRect() const { return bounds(); }

    WebFrame &mainFrame() { return *m_mainFrame; }
    const WebFrame &mainFrame() const { return *m_mainFrame; }

    // Delegates are not owned; each may be none.
    void setFrameLoadDelegate(WebFrameLoadDelegate *delegate) { m_frameLoadDelegate = delegate; }
    void setUIDelegate(WebUIDelegate *delegate) { m_uiDelegate = delegate; }
    void setResourceLoadDelegate(WebResourceLoadDelegate *delegate) { m_resourceLoadDelegate = delegate; }
    WebFrameLoadDelegate *frameLoadDelegate() const { return m_frameLoadDelegate; }
    WebUIDelegate *uiDelegate() const { return m_uiDelegate; }
    WebResourceLoadDelegate *resourceLoadDelegate() const { return m_resourceLoadDelegate; }

    // A transparent bitmap for the rectangle at the capture scale (its device pixel ratio), in the
    // result layout; null when the rectangle is empty or too large.
    QImage bitmapImageRepForCachingDisplayInRect(const QRectF &rect) const;
    // Draws the rectangle of the view (page background, then the document) into the bitmap, in bands
    // side by side; betweenSteps, when given, runs after each band.
    void cacheDisplayInRect(const QRectF &rect, QImage &bitmap,
                            const std::function<void()> &betweenSteps = {}) const;

    // Pixels per point of the drawing: the screen's device pixel ratio, at least 2 so text is crisp.
    static qreal captureScale();
    // The page's margin around its content, in points, as a browser's body margin.
    static constexpr double pageMargin = 8;

private:
    explicit WebView(const QRectF &frame);

    QRectF m_frame;
    std::unique_ptr<WebFrame> m_mainFrame;
    WebFrameLoadDelegate *m_frameLoadDelegate = nullptr;
    WebUIDelegate *m_uiDelegate = nullptr;
    WebResourceLoadDelegate *m_resourceLoadDelegate = nullptr;
};

} // namespace lustrava
