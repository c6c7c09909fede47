#pragma once

#include "platform/geometry/Geometry.h"

#include "adapters/web/WebDelegates.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

namespace lustrava {

class WebView;

// Shows an alert to the user: message text and informative text.
using AlertFunction = std::function<void(const QString &message, const QString &informative)>;
// Runs between the capture's steps, so a long capture can let the window repaint.
using StepFunction = std::function<void()>;

// The largest page the capture draws, in pixels at the capture scale. A larger page is refused with a
// message before anything is drawn or written: one long line of large text would otherwise take a
// bitmap of gigabytes and minutes to draw.
inline constexpr qint64 maxPageWidthPixels = 131'072;
inline constexpr qint64 maxPageHeightPixels = 32'768;
inline constexpr qint64 maxPagePixels = qint64(1) << 25;

// The refusal of a page of that capture size in points at the capture scale: the alert's message and
// informative text. None when the page may be drawn.
struct PageRefusal
{
    QString message, informative;
};
std::optional<PageRefusal> pageSizeRefusal(double widthPoints, double heightPoints, double scale);

// The load bookkeeping the capture's web view reports to: frame-load, user-interface and resource-load
// delegate in one, counting into the three counters it is given (the controller's). Nothing reads the
// counters to decide anything.
class PageLoadDelegate : public WebFrameLoadDelegate, public WebResourceLoadDelegate, public WebUIDelegate
{
public:
    PageLoadDelegate(int &resourceCount, int &resourceFailedCount, int &resourceCompletedCount);

    void initResourceCounters();
    // A status hook without effect.
    void updateResourceStatus() { }

    QVariant identifierForInitialRequest(WebView &, const URLRequest &, WebDataSource &) override;
    std::optional<URLRequest> willSendRequest(WebView &, const QVariant &, const URLRequest &request,
                                              const QUrl &, WebDataSource &) override;
    void didFinishLoadingFromDataSource(WebView &, const QVariant &, WebDataSource &) override;
    void didFailLoadingWithError(WebView &, const QVariant &, const WebError &, WebDataSource &) override;
    void didStartProvisionalLoadForFrame(WebView &, WebFrame &) override;
    void didReceiveTitle(WebView &, const QString &, WebFrame &) override { }
    // The end of the load is taken from the progress-finished notification alone.
    void didFinishLoadForFrame(WebView &, WebFrame &) override { }

private:
    int &m_resourceCount;
    int &m_resourceFailedCount;
    int &m_resourceCompletedCount;
};

// The capture size for a document view's frame: its width and height truncated to whole numbers, each
// plus 20; 20 by 20 without a document view.
void captureSizeForDocumentFrame(const QRectF *documentFrame, qint64 &width, qint64 &height);
// The capture size of the view's loaded document; the out-values stay as they were without a view.
void GetPageCaptureSize(const WebView *view, qint64 &width, qint64 &height);

// The refusal of the loaded view's page, by its capture size; none when it may be drawn.
std::optional<PageRefusal> pageSizeRefusal(const WebView &view);
// The refusal of the page that text of the estimated extent (points) will make: as wide as the view
// (twice the text) or the text with the page's margins, as high as the text with them.
std::optional<PageRefusal> pageSizeRefusalForText(CGSize estimated);

// Draws the loaded view at its capture size, keys out the page background, writes the picture as LZW
// TIFF to path and then trims the file to its content. When trimming fails the alert says so and the
// keyed, untrimmed picture stays in the file. A page beyond the bound is refused with an alert and
// nothing is written. betweenSteps runs after each band drawn and each later step.
void imageWebView(WebView &view, const QString &path, const AlertFunction &alert,
                  const StepFunction &betweenSteps = {});

// Renders the page at url off screen in a view of twice the estimated width and four times its height,
// waits for it to load, and captures it (imageWebView) into a new TIFF file in the temporary folder.
// The file's path, whether or not a picture could be written to it; none without a URL, a view or a
// temporary folder, and none (after its alert, with no file made) for a page beyond the bound.
std::optional<QString> imageURL(const QString &url, CGSize inSize, PageLoadDelegate &delegate,
                                const AlertFunction &alert, const StepFunction &betweenSteps = {});

} // namespace lustrava
