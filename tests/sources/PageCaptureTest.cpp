/*
 * Runs the whole way from a page address to a picture file: a web view loads the page, the wait
 * ends when loading does, the page is drawn, its background is keyed out and the result is trimmed
 * to the ink. Pages are written to the test's own folder, while captures land in the system's
 * temporary folder. A delegate counts resources through references into the fixture, and alerts
 * are collected as text instead of being shown. Size limits are tested both on plain numbers and
 * on a real page that exceeds them.
 */
#include "sources/PageCapture.h"
#include "sources/HTMLMessage.h"
#include "sources/PageLoadWaiter.h"
#include "sources/StyledTextHTML.h"

#include "adapters/web/WebView.h"
#include "render/ImageConversions.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <cmath>

#include <gtest/gtest.h>

namespace lustrava {
namespace {

// The controller's counters, and the view's frame when its load started.
struct Counters
{
    // The odd start value makes a reset visible: a test that finds 0 knows the counter was really
    // set, not merely left alone.
    int count = -5, failed = -5, completed = -5;
};

class RecordingDelegate : public PageLoadDelegate
{
public:
    explicit RecordingDelegate(Counters &c) : PageLoadDelegate(c.count, c.failed, c.completed) { }
    void didStartProvisionalLoadForFrame(WebView &view, WebFrame &frame) override
    {
        // Noted before the base class runs, because the view's frame may change later in the
        // capture. A further start would overwrite it.
        frameAtStart = view.frame();
        PageLoadDelegate::didStartProvisionalLoadForFrame(view, frame);
    }
    QRectF frameAtStart;
};

class PageCapture : public ::testing::Test
{
protected:
    // The page of the text as imaging writes it, in a file of the test's folder.
    QString writeTextPage(const QString &text, const QColor &color, const QString &background)
    {
        QTextDocument document;
        document.setDefaultFont(QFont(QStringLiteral("Times"), 48));
        QTextCharFormat format;
        format.setForeground(color);
        QTextCursor(&document).insertText(text, format);
        CGSize size;
        const auto page = getHTMLMessage(document, UTF8StringEncoding, size, background);
        // A missing page is reported here but does not stop the helper, so an empty file is
        // written and the test goes on.
        EXPECT_TRUE(page);
        return writeFile(page.value_or(QString()));
    }

    QString writeFile(const QString &html)
    {
        // The running number keeps the pages of one test apart. The file is flushed and closed
        // when it goes out of scope, before the path is used.
        const QString path = m_dir.filePath(QStringLiteral("page%1.html").arg(++m_files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(html.toUtf8());
        return path;
    }

    std::optional<QString> capture(const QString &url, CGSize size = { 300, 60 })
    {
        // Each alert is stored as one string with " / " between its two parts, which is the form
        // trimAlert is written in.
        return imageURL(url, size, delegate, [this](const QString &message, const QString &informative) {
            alerts.push_back(message + " / " + informative);
        });
    }

    QImage picture(const QString &path)
    {
        // A file that cannot be read gives a null picture, which callers check before they look at
        // pixels.
        const ImageRef image = Image::initByReferencingFile(path);
        return image && image->isValid() ? getCGImageRef(*image).image() : QImage();
    }

    // The alpha is the fourth byte of each pixel. A picture without pixels also counts as
    // transparent, so the tests first check that there is one.
    static bool fullyTransparent(const QImage &image)
    {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.constScanLine(y)[x * 4 + 3] != 0)
                    return false;
        return true;
    }

    const QString trimAlert
        = QStringLiteral("The image could not be trimmed. / If you are imaging text, make sure "
                         "its color is not the same as the background color of the image viewer.");
    QTemporaryDir m_dir;
    int m_files = 0;
    Counters counters;
    // Has to come after counters, since members are built in the order of their declaration and
    // the delegate keeps referring to the counters.
    RecordingDelegate delegate { counters };
    std::vector<QString> alerts;
};

TEST(PageCaptureSize, TruncatesTheDocumentFrameAndAddsAMargin)
{
    qint64 w = 0, h = 0;
    const QRectF frame(0, 0, 90.6, 40.2);
    captureSizeForDocumentFrame(&frame, w, h);
    // The fraction is cut off and 20 is added: 90.6 becomes 90 + 20 = 110 and 40.2 becomes 60.
    // Without a frame only the 20 remains.
    EXPECT_EQ(w, 110);
    EXPECT_EQ(h, 60);
    captureSizeForDocumentFrame(nullptr, w, h);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 20);

    w = h = 7;
    // Without a view the outputs keep their values, whereas a view with no page loaded yields the
    // bare margin.
    GetPageCaptureSize(nullptr, w, h);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 7);
    auto empty = WebView::initWithFrame(QRectF(0, 0, 300, 200));
    GetPageCaptureSize(empty.get(), w, h);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 20);
}

TEST_F(PageCapture, TrimsTheKeyedTextPageToItsInk)
{
    const QString page = writeTextPage(QStringLiteral("Ink"), Qt::black, QStringLiteral("#FFFFFF"));
    const auto path = capture(QStringLiteral("file://") + page, { 300, 60 });
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->endsWith(QLatin1String(".tif")));
    EXPECT_EQ(QFileInfo(*path).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_TRUE(alerts.empty());
    // The view got twice the estimated width and four times its height before the load.
    EXPECT_EQ(delegate.frameAtStart, QRectF(0, 0, 600, 240));
    EXPECT_EQ(counters.count, 1);
    EXPECT_EQ(counters.completed, 1);
    EXPECT_EQ(counters.failed, 0);

    const QImage trimmed = picture(*path);
    ASSERT_FALSE(trimmed.isNull());
    // Cut to the ink: smaller than the page, and ink on every edge.
    EXPECT_LT(trimmed.width(), 600);
    EXPECT_LT(trimmed.height(), 120);
    EXPECT_GT(trimmed.width(), 40);
    // The loops include the last row and column, because QRect's right() and bottom() lie inside
    // the rectangle: a width of 1 gives right() equal to left().
    auto opaqueIn = [&](QRect r) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (trimmed.constScanLine(y)[x * 4 + 3] > 0)
                    return true;
        return false;
    };
    const int w = trimmed.width(), h = trimmed.height();
    // An edge column or row without any opaque pixel would mean the cut was too wide.
    EXPECT_TRUE(opaqueIn({ 0, 0, 1, h }));
    EXPECT_TRUE(opaqueIn({ w - 1, 0, 1, h }));
    EXPECT_TRUE(opaqueIn({ 0, 0, w, 1 }));
    EXPECT_TRUE(opaqueIn({ 0, h - 1, w, 1 }));
    // The capture is outside the test's folder and is not removed with it, so the test deletes it.
    QFile::remove(*path);
}

TEST_F(PageCapture, TextInTheBackgroundColourLeavesATransparentPictureAndTheAlert)
{
    const QString page = writeTextPage(QStringLiteral("Invisible"), Qt::white, QStringLiteral("#FFFFFF"));
    const auto path = capture(QStringLiteral("file://") + page);
    ASSERT_TRUE(path);
    // Keying clears the text together with the background, so trimming finds no content. That
    // raises the alert but does not fail the capture: the untrimmed picture is still written and
    // its path returned.
    EXPECT_EQ(alerts, std::vector<QString> { trimAlert });
    const QImage untrimmed = picture(*path);
    ASSERT_FALSE(untrimmed.isNull());
    EXPECT_GT(untrimmed.width(), 600);
    EXPECT_TRUE(fullyTransparent(untrimmed));
    QFile::remove(*path);
}

TEST_F(PageCapture, AnAddressThatIsNoURLCapturesTheEmptyView)
{
    const auto path = capture(QStringLiteral("file:///not a url/x.html"));
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->endsWith(QLatin1String(".tif")));
    EXPECT_EQ(alerts, std::vector<QString> { trimAlert });
    // No load started, yet the counter went from -5 to 0, so it is reset before the address is
    // looked at or regardless of it.
    EXPECT_EQ(counters.count, 0);
    const QImage empty = picture(*path);
    EXPECT_EQ(empty.size(), QSize(20, 20) * WebView::captureScale());
    EXPECT_TRUE(fullyTransparent(empty));
    QFile::remove(*path);

    // A missing address or a size that is not a number gives no file at all, unlike the malformed
    // address above.
    EXPECT_FALSE(capture(QString()));
    EXPECT_FALSE(capture(QStringLiteral("file:///x.html"), { qQNaN(), 1 }));
}

TEST_F(PageCapture, CountsTheResourcesAndStaysOffTheNetwork)
{
    QImage dot(2, 2, QImage::Format_RGB32);
    dot.fill(Qt::blue);
    const QString local = m_dir.filePath(QStringLiteral("dot.png"));
    ASSERT_TRUE(dot.save(local));
    const QString page
        = writeFile(QStringLiteral("<html><body><img src=\"dot.png\" /><img "
                                   "src=\"https://example.invalid/far.png\" /></body></html>"));
    const auto path = capture(QStringLiteral("file://") + page);
    ASSERT_TRUE(path);
    // The page and its two pictures make three. The page and the local picture complete; the
    // remote one fails, which must not keep the wait from ending.
    EXPECT_EQ(counters.count, 3);
    EXPECT_EQ(counters.completed, 2);
    EXPECT_EQ(counters.failed, 1);
    QFile::remove(*path);
}

TEST_F(PageCapture, TheClearColourStringGivesABlackPage)
{
    const QString page = writeTextPage(QStringLiteral("x"), Qt::white, QStringLiteral("#000000"));
    auto view = WebView::initWithFrame(QRectF(0, 0, 200, 100));
    LoadPageAndWait(view.get(), QStringLiteral("file://") + page);
    ASSERT_TRUE(ImageURL::pageLoaded());
    // Drawn straight from the view rather than through imageURL, whose keying would clear the very
    // background being checked. The corner pixel lies away from the text.
    QImage bitmap = view->bitmapImageRepForCachingDisplayInRect(view->visibleRect());
    view->cacheDisplayInRect(view->visibleRect(), bitmap);
    EXPECT_EQ(bitmap.pixelColor(0, 0), QColor(Qt::black));
}

TEST_F(PageCapture, TheWaitServesTimersWhileThePageLoads)
{
    bool timerRan = false;
    // A timer of 0 fires only when an event loop runs, so it can be set off by nothing but the
    // wait below.
    QTimer::singleShot(0, [&] { timerRan = true; });
    const QString page = writeFile(QStringLiteral("<html><body><p>x</p></body></html>"));
    auto view = WebView::initWithFrame(QRectF(0, 0, 100, 100));
    LoadPageAndWait(view.get(), QStringLiteral("file://") + page);
    EXPECT_TRUE(ImageURL::pageLoaded());
    EXPECT_TRUE(timerRan);
    EXPECT_NE(view->mainFrame().frameView().documentView(), nullptr);
}

TEST(PageBound, RefusesPagesBeyondTheStatedPixelsAtTheCaptureScale)
{
    struct Case
    {
        double width, height, scale;
        bool refused;
    };
    // Each side is multiplied by the scale and rounded up: 65,536.25 * 2 = 131,072.5 counts as
    // 131,073. The 2,897 square is within both side limits and fails on its total alone. Sizes
    // that are not finite are refused too.
    const Case cases[] = {
        { 65'536, 100, 2, false }, // exactly the widest page
        { 65'536.25, 100, 2, true }, // half a pixel more, rounded up
        { 100, 16'384, 2, false }, // exactly the highest page
        { 100, 16'384.4, 2, true },  { 2'896, 2'896, 2, false }, // 33,547,264 pixels
        { 2'897, 2'897, 2, true }, // 33,570,436 pixels
        { 43'691, 50, 3, true }, // 131,073 pixels at three per point
        { 43'690, 50, 3, false },    { 1, 1, 2, false },
        { qQNaN(), 10, 2, true },    { 10, qInf(), 2, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.scale);
        const std::optional<PageRefusal> refusal = pageSizeRefusal(c.width, c.height, c.scale);
        EXPECT_EQ(refusal.has_value(), c.refused);
        if (refusal) {
            EXPECT_EQ(refusal->message, QStringLiteral("The text is too large to image."));
        }
    }
    // The total of 140,000 * 200 = 28,000,000 pixels would be allowed, so the width alone causes
    // this refusal. The message gives pixels at the capture scale, not points.
    const auto refusal = pageSizeRefusal(70'000, 100, 2);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(
        refusal->informative,
        QStringLiteral("Its page would be 140,000 × 200 pixels; a page can be at most 131,072 × 32,768 "
                       "pixels and 33,554,432 pixels in all. Use shorter lines, fewer lines or a smaller "
                       "font."));
}

TEST_F(PageCapture, APageBeyondTheBoundIsRefusedWithoutAFile)
{
    const QByteArray savedTemp = qgetenv("TMPDIR");
    const QString temp = m_dir.filePath(QStringLiteral("temp"));
    ASSERT_TRUE(QDir().mkpath(temp));
    // Pointing the temporary folder at an empty one of its own lets the test see whether the
    // capture left anything behind. The page itself is written outside it.
    qputenv("TMPDIR", QFile::encodeName(temp));
    const QString page
        = writeTextPage(QString(QStringLiteral("Long ")).repeated(700), Qt::black, QStringLiteral("#FFFFFF"));
    // The size passed in is small on purpose, so the refusal has to come from the page as it was
    // laid out.
    const auto path = capture(QStringLiteral("file://") + page, { 300, 60 });
    // Restored before the checks, so a failing assertion cannot leave the changed folder to later
    // tests.
    qputenv("TMPDIR", savedTemp);
    EXPECT_FALSE(path);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alerts.front().startsWith(QLatin1String("The text is too large to image. / ")));
    EXPECT_TRUE(QDir(temp).isEmpty());
}

TEST(PageBound, TheTextsEstimateGivesThePageTheCaptureWillMake)
{
    // Twice the text's width (the view's), or the text with the margins where that is wider.
    const double scale = WebView::captureScale();
    // The 20 is the margin that the capture adds to the page. At a scale of 2, a limit of 131,072
    // pixels leaves 65,536 - 20 = 65,516 points, so a text may be 32,758 wide.
    const double widest = double(maxPageWidthPixels) / scale - 20;
    EXPECT_FALSE(pageSizeRefusalForText({ std::floor(widest / 2), 50 }));
    EXPECT_TRUE(pageSizeRefusalForText({ std::floor(widest / 2) + 1, 50 }));
    // The height is not doubled, but the page's own margin comes off at the top and the bottom as
    // well.
    const double highest = double(maxPageHeightPixels) / scale - 20 - 2 * WebView::pageMargin;
    EXPECT_FALSE(pageSizeRefusalForText({ 10, std::floor(highest) }));
    EXPECT_TRUE(pageSizeRefusalForText({ 10, std::floor(highest) + 1 }));
}

} // namespace
} // namespace lustrava
