#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>

#include <optional>

namespace lustrava {

class WebDataSource;
class WebFrame;
class WebView;

// A load request: the address of one resource.
struct URLRequest
{
    QUrl url;
};

// Why a resource or a page did not load.
struct WebError
{
    QUrl url;
    QString description;
};

// Told about the page load of a frame. Every operation has a default that does nothing.
class WebFrameLoadDelegate
{
public:
    virtual ~WebFrameLoadDelegate() = default;
    virtual void didStartProvisionalLoadForFrame(WebView &, WebFrame &) { }
    virtual void didReceiveTitle(WebView &, const QString &, WebFrame &) { }
    virtual void didFinishLoadForFrame(WebView &, WebFrame &) { }
    virtual void didFailLoadWithError(WebView &, const WebError &, WebFrame &) { }
};

// Told about every resource the page loads, the page itself first. The identifier the first call gives
// comes back in the later calls for that resource.
class WebResourceLoadDelegate
{
public:
    virtual ~WebResourceLoadDelegate() = default;
    virtual QVariant identifierForInitialRequest(WebView &, const URLRequest &, WebDataSource &)
    {
        return {};
    }
    // The request to send instead; none cancels the resource. redirectResponse is the address that
    // redirected here, empty for a first request.
    virtual std::optional<URLRequest> willSendRequest(WebView &, const QVariant &, const URLRequest &request,
                                                      const QUrl & /*redirectResponse*/, WebDataSource &)
    {
        return request;
    }
    virtual void didFinishLoadingFromDataSource(WebView &, const QVariant &, WebDataSource &) { }
    virtual void didFailLoadingWithError(WebView &, const QVariant &, const WebError &, WebDataSource &) { }
};

// The page's questions to the user interface (alerts, new windows). The engine's defaults answer them
// when the delegate does not.
class WebUIDelegate
{
public:
    virtual ~WebUIDelegate() = default;
};

} // namespace lustrava
