/*
 * Renders a web page off screen and turns it into a trimmed TIFF file with a transparent
 * background. imageURL resets the counters, creates the view, attaches the delegate, loads the
 * page, checks its size and only then creates the file for imageWebView. That function draws the
 * view, keys and writes the picture, then reads the file back to trim it. Page sizes, loaded or
 * estimated, pass through captureSizeForDocumentFrame and are judged by the three-argument
 * pageSizeRefusal. The delegate counts into integers it holds by reference, which must outlive it.
 */
#include "PageCapture.h"

#include "ColorKeying.h"
#include "ContentTrimming.h"
#include "PageLoadWaiter.h"
#include "TemporaryFiles.h"

#include "adapters/web/WebView.h"
#include "platform/FilterImage.h"
#include "platform/Image.h"
#include "platform/TiffCodec.h"
#include "render/Compositor.h"
#include "render/ImageConversions.h"

#include <QLocale>

#include <cmath>
#include <exception>

namespace lustrava {

namespace {

// The tolerance with which the keyed page is trimmed to its content.
constexpr int pageTrimTolerance = 10;

// Added as unsigned, where overflow is defined: INT_MAX wraps to INT_MIN.
int incremented(int value)
{
    return int(unsigned(value) + 1u);
}

// Clamped before the conversion, as a double outside the range of qint64 has no defined result
// there. 612.7 gives 632, -3.9 gives 17, and infinity or NaN gives 20.
qint64 truncatedPlus20(double extent)
{
    if (!std::isfinite(extent))
        return 20;
    return qint64(std::trunc(std::clamp(extent, -1e15, 1e15))) + 20;
}

QString pixels(qint64 count)
{
    return QLocale(QLocale::English).toString(count);
}

void step(const StepFunction &betweenSteps)
{
    if (betweenSteps)
        betweenSteps();
}

} // namespace

std::optional<PageRefusal> pageSizeRefusal(double widthPoints, double heightPoints, double scale)
{
    // The test below asks whether the page fits, so NaN, which fails every such comparison, is
    // refused. At scale 2 a page of 5,000 by 4,000 points is 10,000 by 8,000 pixels: within both
    // side limits, but its 80,000,000 pixels exceed the 33,554,432 allowed in all.
    const double w = std::ceil(widthPoints * scale), h = std::ceil(heightPoints * scale);
    if (w <= double(maxPageWidthPixels) && h <= double(maxPageHeightPixels) && w * h <= double(maxPagePixels))
        return std::nullopt;
    // Keeps extents that do not fit a qint64 away from the conversion.
    const auto shown = [](double extent) {
        return std::isfinite(extent) && extent < 1e15 ? pixels(qint64(extent)) : QStringLiteral("too many");
    };
    return PageRefusal {
        QStringLiteral("The text is too large to image."),
        QStringLiteral("Its page would be %1 × %2 pixels; a page can be at most %3 × %4 pixels and %5 "
                       "pixels in all. Use shorter lines, fewer lines or a smaller font.")
            .arg(shown(w), shown(h), pixels(maxPageWidthPixels), pixels(maxPageHeightPixels),
                 pixels(maxPagePixels)),
    };
}

std::optional<PageRefusal> pageSizeRefusal(const WebView &view)
{
    qint64 W = 20, H = 20;
    GetPageCaptureSize(&view, W, H);
    return pageSizeRefusal(double(W), double(H), WebView::captureScale());
}

std::optional<PageRefusal> pageSizeRefusalForText(CGSize estimated)
{
    const double margins = 2 * WebView::pageMargin;
    // Twice the width wins once the text is wider than both margins together; narrower text takes
    // its width plus the margins.
    const QRectF frame(0, 0, std::max(2 * estimated.width, estimated.width + margins),
                       estimated.height + margins);
    qint64 W = 20, H = 20;
    captureSizeForDocumentFrame(&frame, W, H);
    return pageSizeRefusal(double(W), double(H), WebView::captureScale());
}

PageLoadDelegate::PageLoadDelegate(int &resourceCount, int &resourceFailedCount, int &resourceCompletedCount)
    : m_resourceCount(resourceCount), m_resourceFailedCount(resourceFailedCount),
      m_resourceCompletedCount(resourceCompletedCount)
{ }

void PageLoadDelegate::initResourceCounters()
{
    m_resourceCount = 0;
    m_resourceFailedCount = 0;
    m_resourceCompletedCount = 0;
}

QVariant PageLoadDelegate::identifierForInitialRequest(WebView &, const URLRequest &, WebDataSource &)
{
    // The count before the increment, so after a reset the first request is 0 and the next 1.
    const QVariant identifier(m_resourceCount);
    m_resourceCount = incremented(m_resourceCount);
    return identifier;
}

std::optional<URLRequest> PageLoadDelegate::willSendRequest(WebView &, const QVariant &,
                                                            const URLRequest &request, const QUrl &,
                                                            WebDataSource &)
{
    return request;
}

void PageLoadDelegate::didFinishLoadingFromDataSource(WebView &, const QVariant &, WebDataSource &)
{
    m_resourceCompletedCount = incremented(m_resourceCompletedCount);
    updateResourceStatus();
}

void PageLoadDelegate::didFailLoadingWithError(WebView &, const QVariant &, const WebError &, WebDataSource &)
{
    m_resourceFailedCount = incremented(m_resourceFailedCount);
    updateResourceStatus();
}

void PageLoadDelegate::didStartProvisionalLoadForFrame(WebView &, WebFrame &)
{
    updateResourceStatus();
}

void captureSizeForDocumentFrame(const QRectF *documentFrame, qint64 &width, qint64 &height)
{
    if (!documentFrame) {
        width = height = 20;
        return;
    }
    width = truncatedPlus20(documentFrame->width());
    height = truncatedPlus20(documentFrame->height());
}

void GetPageCaptureSize(const WebView *view, qint64 &width, qint64 &height)
{
    if (!view)
        return;
    const WebDocumentView *document = view->mainFrame().frameView().documentView();
    if (!document) {
        captureSizeForDocumentFrame(nullptr, width, height);
        return;
    }
    const QRectF frame = document->frame();
    captureSizeForDocumentFrame(&frame, width, height);
}

// Works in two phases joined by the file at path: the keyed picture is written first, then read
// back and trimmed. A failure to draw, key or write raises no alert; a refused page and an
// exception while trimming do.
void imageWebView(WebView &view, const QString &path, const AlertFunction &alert,
                  const StepFunction &betweenSteps)
{
    if (const std::optional<PageRefusal> refusal = pageSizeRefusal(view)) {
        if (alert)
            alert(refusal->message, refusal->informative);
        return;
    }
    qint64 W = 20, H = 20;
    GetPageCaptureSize(&view, W, H);
    view.setFrame(QRectF(0, 0, double(W), double(H)));

    const QRectF visible = view.visibleRect();
    QImage cached = view.bitmapImageRepForCachingDisplayInRect(visible);
    if (cached.isNull())
        return;
    view.cacheDisplayInRect(visible, cached, betweenSteps);
    cached.setDevicePixelRatio(1);

    ImageRef captured = Image::initWithSize(visible.size());
    captured->addRepresentation(ImageRep(Bitmap(std::move(cached)), visible.size()));
    Bitmap picture = getCGImageRef(*captured);
    if (!picture.isNull()) {
        const FilterImage wrapped = FilterImage::imageWithCGImage(picture);
        // When keying or rendering fails, picture keeps the unkeyed pixels and those are written.
        if (const FilterImage keyed = wrapped ? CreateColorKeyedImage(wrapped) : FilterImage()) {
            const Bitmap rendered = CreateRenderedImage(keyed);
            if (!rendered.isNull())
                picture = rendered;
        }
        step(betweenSteps);
        const QByteArray tiff = TiffCodec::encode(picture.image(), TiffCodec::Compression::LZW).valueOr({});
        // Replaced rather than written into, so that a full disk leaves the file empty, never half a picture.
        if (!tiff.isEmpty())
            (void)replaceFileNoFollow(path, tiff);
    }
    // The drawn pixels are let go before the file is read back, so that both are not held at once.
    picture = {};
    captured.reset();
    step(betweenSteps);

    try {
        const ImageRef written = Image::initByReferencingFile(path);
        // A file without a readable picture ends here without an alert.
        if (!written || !written->isValid())
            return;
        // The target size equals the used rectangle that scaleImageToSize finds again with the
        // same tolerance, so the picture is cut but not scaled. A page without content gives sides
        // that are not positive, so that call throws and the alert below appears.
        const CGRect used = NSImageExtensions::usedRect(*written, pageTrimTolerance);
        const ImageRef trimmed
            = NSImageExtensions::scaleImageToSize(*written, used.size, true, pageTrimTolerance, false, false);
        if (trimmed) {
            const QByteArray tiff = trimmed->TIFFRepresentation();
            // A failed rewrite keeps the keyed picture already there.
            if (!tiff.isEmpty())
                (void)replaceFileNoFollow(path, tiff);
        }
    } catch (const std::exception &) {
        if (alert)
            alert(QStringLiteral("The image could not be trimmed."),
                  QStringLiteral(
                      "If you are imaging text, make sure its color is not the same as the background "
                      "color of the image viewer."));
    }
}

std::optional<QString> imageURL(const QString &url, CGSize inSize, PageLoadDelegate &delegate,
                                const AlertFunction &alert, const StepFunction &betweenSteps)
{
    delegate.initResourceCounters();
    if (url.isNull())
        return std::nullopt;
    const std::unique_ptr<WebView> view
        = WebView::initWithFrame(QRectF(0, 0, 2 * inSize.width, 4 * inSize.height));
    if (!view)
        return std::nullopt;
    // Attached before the load, so that its requests are counted from the first. The delegate must
    // live as long as the view, which ends with this call.
    view->setFrameLoadDelegate(&delegate);
    view->setUIDelegate(&delegate);
    view->setResourceLoadDelegate(&delegate);

    // May return on its time-out, or without loading for an invalid address; the capture then goes
    // on with what the view holds.
    LoadPageAndWait(view.get(), url);
    // Refused before the capture file is made, so nothing is left behind.
    if (const std::optional<PageRefusal> refusal = pageSizeRefusal(*view)) {
        if (alert)
            alert(refusal->message, refusal->informative);
        return std::nullopt;
    }

    const TemporaryFile capture = createTemporaryFile(QStringLiteral("tif"));
    if (!capture.ok())
        return std::nullopt;
    imageWebView(*view, capture.path, alert, betweenSteps);
    return capture.path;
}

} // namespace lustrava
