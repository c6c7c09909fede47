/*
 * Announces finished loads through one shared object, from its event loop.
 */
#include "WebNotifications.h"

#include "WebView.h"

#include <QPointer>

namespace lustrava {

WebNotificationCenter &WebNotificationCenter::defaultCenter()
{
    static WebNotificationCenter center;
    return center;
}

void WebNotificationCenter::postProgressFinished(WebView *sender)
{
    // The view may be destroyed before the queued call runs; receivers then get null.
    QPointer<WebView> guarded(sender);
    QMetaObject::invokeMethod(
        this, [this, guarded] { emit progressFinished(guarded.data()); }, Qt::QueuedConnection);
}

} // namespace lustrava
