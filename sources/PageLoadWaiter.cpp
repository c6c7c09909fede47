#include "PageLoadWaiter.h"

#include "adapters/web/WebNotifications.h"
#include "adapters/web/WebView.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>

namespace lustrava {

namespace {

// Written and read on the main thread only.
bool pageLoadedFlag = false;

} // namespace

ImageURL::ImageURL()
{
    pageLoadedFlag = false;
    connect(&WebNotificationCenter::defaultCenter(), &WebNotificationCenter::progressFinished, this,
            &ImageURL::webPageFinishedLoading);
}

ImageURL::~ImageURL() = default;

bool ImageURL::pageLoaded()
{
    return pageLoadedFlag;
}

void ImageURL::webPageFinishedLoading(WebView *)
{
    disconnect(&WebNotificationCenter::defaultCenter(), &WebNotificationCenter::progressFinished, this,
               &ImageURL::webPageFinishedLoading);
    pageLoadedFlag = true;
}

void LoadPageAndWait(WebView *view, const QString &url, std::chrono::milliseconds timeout)
{
    if (!view)
        return;
    const QUrl address(url, QUrl::StrictMode);
    if (url.isEmpty() || !address.isValid())
        return;
    const URLRequest request { address };

    // Subscribed before the load starts, so a fast load cannot be missed.
    ImageURL waiter;
    view->mainFrame().loadRequest(request);

    const QDeadlineTimer deadline(timeout);
    // Wakes the wait below when nothing else arrives before the deadline.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(timeout);
    QEventLoop loop;
    while (!ImageURL::pageLoaded() && !deadline.hasExpired())
        loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
}

} // namespace lustrava
