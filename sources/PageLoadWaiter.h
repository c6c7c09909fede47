#pragma once

#include <QObject>
#include <QString>

#include <chrono>

namespace lustrava {

class WebView;

// The page-load waiter. Creating one clears the process's page-loaded flag and subscribes it to the
// engine's progress-finished notification from any sender; the notification sets the flag. One page
// load is awaited at a time.
class ImageURL : public QObject
{
    Q_OBJECT

public:
    ImageURL();
    ~ImageURL() override;

    // The page-loaded flag.
    static bool pageLoaded();

public slots:
    void webPageFinishedLoading(lustrava::WebView *sender);
};

// How long a page is waited for before the capture goes on with what the view holds.
inline constexpr std::chrono::milliseconds pageLoadTimeout { 10'000 };

// Loads the page at url into the view and serves the event loop until the page has loaded or the
// time-out has passed. Timers and posted events are served while it waits; user input waits until
// after. An address that is not a valid URL is neither loaded nor awaited.
void LoadPageAndWait(WebView *view, const QString &url, std::chrono::milliseconds timeout = pageLoadTimeout);

} // namespace lustrava
