/*
 * Loads small pages into a WebView and checks the order of its delegate calls, the laid out
 * document and the captured pixels. A test writes its page to a temporary file, load() runs an
 * event loop until the view announces the end, and capture() draws the visible part into a bitmap.
 * Loading has to finish before anything is captured, because the document exists only from then
 * on. The end is announced after a failed load too, so load() returning true says that the load is
 * over, not that it succeeded.
 */
#include "adapters/web/WebView.h"
#include "adapters/web/DataURL.h"
#include "adapters/web/WebNotifications.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace lustrava {
namespace {

// Writes down every delegate call, in order.
struct RecordingDelegate : WebFrameLoadDelegate, WebResourceLoadDelegate
{
    std::vector<std::string> calls;
    void record(const QString &call) { calls.push_back(call.toStdString()); }
    int nextIdentifier = 0;

    void didStartProvisionalLoadForFrame(WebView &, WebFrame &) override { record(QStringLiteral("start")); }
    void didReceiveTitle(WebView &, const QString &title, WebFrame &) override { record("title " + title); }
    void didFinishLoadForFrame(WebView &, WebFrame &) override { record(QStringLiteral("finish")); }
    void didFailLoadWithError(WebView &, const WebError &, WebFrame &) override
    {
        record(QStringLiteral("fail"));
    }
    QVariant identifierForInitialRequest(WebView &, const URLRequest &request, WebDataSource &) override
    {
        record("request " + request.url.scheme());
        // The returned number comes back with the later calls about the same resource. Counting
        // from 0, the page gets 0 and its first picture 1, as in "loaded 0" and "failed 1".
        return nextIdentifier++;
    }
    void didFinishLoadingFromDataSource(WebView &, const QVariant &id, WebDataSource &) override
    {
        record("loaded " + id.toString());
    }
    void didFailLoadingWithError(WebView &, const QVariant &id, const WebError &, WebDataSource &) override
    {
        record("failed " + id.toString());
    }
};

class WebViewTest : public ::testing::Test
{
protected:
    QString writePage(const QString &html)
    {
        // The counter gives each page of a test its own file, so a later page never overwrites an
        // earlier one.
        const QString path = m_dir.filePath(QStringLiteral("page %1.html").arg(++m_pages));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(html.toUtf8());
        return path;
    }

    // Loads the page and serves the event loop until the engine announces the end of the load.
    bool load(WebView &view, const QUrl &url)
    {
        bool finished = false;
        QEventLoop loop;
        // Connected before the request is made, so that the signal cannot be missed. The lambda
        // refers to local variables and therefore has to be disconnected before the function
        // returns.
        auto connection = QObject::connect(&WebNotificationCenter::defaultCenter(),
                                           &WebNotificationCenter::progressFinished, [&](WebView *sender) {
                                               // The notification centre is shared by all views, so
                                               // the sender is compared; the end of another view's
                                               // load makes this return false.
                                               finished = sender == &view;
                                               loop.quit();
                                           });
        view.mainFrame().loadRequest(URLRequest { url });
        EXPECT_FALSE(finished) << "the load must run from the event loop";
        // Ends the wait after ten seconds if the signal never comes, and finished then stays
        // false. The timer is tied to the loop and cannot fire once the loop is gone.
        QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
        loop.exec();
        QObject::disconnect(connection);
        return finished;
    }

    QImage capture(WebView &view)
    {
        QImage bitmap = view.bitmapImageRepForCachingDisplayInRect(view.visibleRect());
        view.cacheDisplayInRect(view.visibleRect(), bitmap);
        return bitmap;
    }

    QTemporaryDir m_dir;
    int m_pages = 0;
};

TEST_F(WebViewTest, LoadsAFilePageAndAnnouncesTheEndThroughTheEventLoop)
{
    auto view = WebView::initWithFrame(QRectF(0, 0, 400, 300));
    ASSERT_TRUE(view);
    RecordingDelegate delegate;
    view->setFrameLoadDelegate(&delegate);
    view->setResourceLoadDelegate(&delegate);
    EXPECT_EQ(view->mainFrame().frameView().documentView(), nullptr);

    const QString path
        = writePage("<html><head><title>Hello</title></head><body><p>Some text</p></body></html>");
    ASSERT_TRUE(load(*view, QUrl::fromLocalFile(path)));

    // The title follows the end of the resource, since it is known only when the page's text has
    // arrived.
    const std::vector<std::string> expected { "start", "request file", "loaded 0", "title Hello", "finish" };
    EXPECT_EQ(delegate.calls, expected);
    const WebDocumentView *document = view->mainFrame().frameView().documentView();
    ASSERT_NE(document, nullptr);
    // Laid out at the view's width, as high as its content.
    EXPECT_DOUBLE_EQ(document->frame().width(), 400);
    // Only bounds are checked, because the height of a line depends on the fonts installed.
    EXPECT_GT(document->frame().height(), 10);
    EXPECT_LT(document->frame().height(), 300);
}

TEST_F(WebViewTest, AFailedLoadStillEndsWithTheNotification)
{
    auto view = WebView::initWithFrame(QRectF(0, 0, 100, 100));
    RecordingDelegate delegate;
    view->setFrameLoadDelegate(&delegate);
    view->setResourceLoadDelegate(&delegate);
    // The file is never written, so the resource fails first and then the frame, and no document
    // is made.
    ASSERT_TRUE(load(*view, QUrl::fromLocalFile(m_dir.filePath("missing.html"))));
    const std::vector<std::string> expected { "start", "request file", "failed 0", "fail" };
    EXPECT_EQ(delegate.calls, expected);
    EXPECT_EQ(view->mainFrame().frameView().documentView(), nullptr);
}

TEST_F(WebViewTest, NeverFetchesFromTheNetworkAndRendersWithoutRemoteResources)
{
    auto view = WebView::initWithFrame(QRectF(0, 0, 200, 100));
    RecordingDelegate delegate;
    // Only the resource delegate is set, which is why the list below has no "start" or "finish".
    view->setResourceLoadDelegate(&delegate);
    // The invalid domain is reserved and never resolves. The request is still announced to the
    // delegate and then reported as failed.
    const QString path
        = writePage("<html><body bgcolor=\"#204060\"><img src=\"http://example.invalid/x.png\" "
                    "width=\"50\" height=\"50\" /></body></html>");
    ASSERT_TRUE(load(*view, QUrl::fromLocalFile(path)));
    const std::vector<std::string> expected { "request file", "loaded 0", "request http", "failed 1" };
    EXPECT_EQ(delegate.calls, expected);

    const QImage page = capture(*view).convertToFormat(QImage::Format_RGBA8888);
    // Each pixel must have the page's colour, so neither a frame nor a placeholder may be drawn
    // for the picture that did not load.
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            ASSERT_EQ(page.pixel(x, y), qRgb(0x20, 0x40, 0x60)) << x << "," << y;
}

TEST_F(WebViewTest, ShowsPicturesEmbeddedAsDataAddresses)
{
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    auto view = WebView::initWithFrame(QRectF(0, 0, 100, 60));
    const QString path = writePage(QStringLiteral("<html><body><img src=\"%1\" /></body></html>")
                                       .arg(makeDataURL(QStringLiteral("image/png"), png)));
    ASSERT_TRUE(load(*view, QUrl::fromLocalFile(path)));
    const QImage page = capture(*view);
    // The corner lies in the page's margin and shows the white that a page without a background
    // gets.
    EXPECT_EQ(page.pixelColor(0, 0), QColor(Qt::white));
    // The exact place depends on margins and line layout, so the test looks for a pure red pixel
    // anywhere.
    bool sawRed = false;
    for (int y = 0; y < page.height() && !sawRed; ++y)
        for (int x = 0; x < page.width() && !sawRed; ++x)
            sawRed = page.pixelColor(x, y) == QColor(Qt::red);
    EXPECT_TRUE(sawRed);
}

TEST_F(WebViewTest, DrawsThePageBackgroundAtTheCaptureScale)
{
    auto view = WebView::initWithFrame(QRectF(0, 0, 30, 20));
    const QString path = writePage("<html><body bgcolor=\"#000000\"><p></p></body></html>");
    ASSERT_TRUE(load(*view, QUrl::fromLocalFile(path)));
    // The frame grows after loading, from 30 x 20 to 50.5 x 40, so the background has to fill
    // space that the first layout did not have.
    view->setFrame(QRectF(0, 0, 50.5, 40));

    const qreal scale = WebView::captureScale();
    EXPECT_GE(scale, 2.0);
    const QImage page = capture(*view);
    // A fraction is rounded up so that the last partly covered pixel is kept: at a scale of 2 the
    // bitmap is 101 x 80.
    EXPECT_EQ(page.width(), int(std::ceil(50.5 * scale)));
    EXPECT_EQ(page.height(), int(std::ceil(40 * scale)));
    EXPECT_EQ(page.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(page.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(page.pixelColor(page.width() - 1, page.height() - 1), QColor(Qt::black));
}

// A bullet has no colour of its own: it is drawn in the page's text colour, which the page's style gives
// its body, as a browser draws it; black without one. Words in the text are no style.
TEST_F(WebViewTest, DrawsBulletsInTheBodysTextColour)
{
    struct Case
    {
        const char *head;
        const char *text;
        QColor bullet;
    };
    // The second row checks that tag and property names are matched in any case. The third puts a
    // style rule into the item's text, where it must have no effect.
    const Case cases[] = {
        { "<style type=\"text/css\">p { margin:0 }\nbody { color:#00ff00; }\n</style>", "item", Qt::green },
        { "<style>BODY{COLOR: red}</style>", "item", Qt::red },
        { "", "body { color:#00ff00; }", Qt::black },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.head);
        auto view = WebView::initWithFrame(QRectF(0, 0, 200, 60));
        // The item's text is blue, a colour no case expects for the bullet, so a bullet drawn in
        // the text's own colour is noticed.
        const QString path
            = writePage(QStringLiteral("<html><head>%1</head><body bgcolor=\"#FFFFFF\"><ul><li><span "
                                       "style=\"color:#0000ff\">%2</span></li></ul></body></html>")
                            .arg(QLatin1String(c.head), QLatin1String(c.text)));
        ASSERT_TRUE(load(*view, QUrl::fromLocalFile(path)));
        const QImage page = capture(*view);
        // Left of the item's indent only the bullet is drawn.
        int bullet = 0, other = 0;
        // Only the leftmost 44 units of the page are searched, turned into bitmap pixels by the
        // capture scale.
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < int(44 * WebView::captureScale()); ++x) {
                const QColor pixel = page.pixelColor(x, y);
                // Smoothed edges are mixtures with white, so they are neither the exact colour nor
                // white. Only strongly coloured pixels of another hue count as wrong; pale edges
                // and greys are passed over.
                if (pixel == c.bullet)
                    ++bullet;
                else if (pixel != QColor(Qt::white) && pixel.saturation() > 200
                         && pixel.hue() != c.bullet.hue())
                    ++other;
            }
        EXPECT_GT(bullet, 0);
        EXPECT_EQ(other, 0);
    }
}

TEST_F(WebViewTest, RefusesFramesThatAreNotRectangles)
{
    EXPECT_FALSE(WebView::initWithFrame(QRectF(0, 0, -1, 10)));
    EXPECT_FALSE(WebView::initWithFrame(QRectF(0, 0, qQNaN(), 10)));
    // An empty frame is still a rectangle and is accepted, unlike a negative or NaN width.
    EXPECT_TRUE(WebView::initWithFrame(QRectF(0, 0, 0, 0)));
}

// A long line is drawn band by band; every pixel comes out as one drawing of the whole page gives it,
// for band edges at whole and at fractional pixels.
TEST_F(WebViewTest, DrawsInBandsExactlyAsInOneGo)
{
    const QString line = QString(QStringLiteral("Wide glossy text ")).repeated(40);
    const QString path
        = writePage(QStringLiteral("<html><body bgcolor=\"#102030\"><p style=\"font-size:37pt; "
                                   "color:#f0e0d0\">%1</p></body></html>")
                        .arg(line));
    // Both widths take six bands, since 3000 / 512 is about 5.86 and 2999.3 / 512 nearly the same,
    // but only the second ends at a fraction.
    for (const double width : { 3000.0, 2999.3 }) {
        SCOPED_TRACE(width);
        auto view = WebView::initWithFrame(QRectF(0, 0, width, 90));
        ASSERT_TRUE(load(*view, QUrl::fromLocalFile(path)));
        view->setFrame(QRectF(0, 0, width, 90));
        const QRectF rect = view->visibleRect();
        QImage banded = view->bitmapImageRepForCachingDisplayInRect(rect);
        int steps = 0;
        // The callback runs once for each band, so the count shows that the drawing was really
        // split.
        view->cacheDisplayInRect(rect, banded, [&] { ++steps; });
        EXPECT_EQ(steps, int(std::ceil(width / 512)));

        // The bitmap comes from the same function as the banded one, so both have the same size,
        // format and scale.
        QImage whole = view->bitmapImageRepForCachingDisplayInRect(rect);
        {
            QPainter painter(&whole);
            // Smoothing changes the pixels at the edges of the letters, so the reference has to be
            // drawn with these hints to compare equal.
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                                   | QPainter::SmoothPixmapTransform);
            painter.setClipRect(rect);
            // A browser's white, then the page's own background.
            painter.fillRect(rect, Qt::white);
            painter.fillRect(rect, QColor(0x10, 0x20, 0x30));
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = rect;
            // Draws the view's own laid out document, so line breaks and glyph positions are the
            // same in both bitmaps.
            view->mainFrame().document()->documentLayout()->draw(&painter, context);
        }
        // The rows compared below are read with the length of whole's rows, so the sizes have to
        // match first.
        ASSERT_EQ(banded.size(), whole.size());
        // Counts the rows that differ, not the pixels.
        int differing = 0;
        for (int y = 0; y < whole.height(); ++y)
            differing
                += std::memcmp(banded.constScanLine(y), whole.constScanLine(y), size_t(whole.bytesPerLine()))
                != 0;
        EXPECT_EQ(differing, 0);
    }
}

} // namespace
} // namespace lustrava
