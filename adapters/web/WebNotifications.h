#pragma once

#include <QObject>
#include <QString>

namespace lustrava {

class WebView;

// The name under which the engine announces that a page load's progress has ended.
inline const QString WebViewProgressFinishedNotification
    = QStringLiteral("WebViewProgressFinishedNotification");

// Where the HTML engine's notifications are posted; anyone may subscribe, from any sender.
class WebNotificationCenter : public QObject
{
    Q_OBJECT

public:
    static WebNotificationCenter &defaultCenter();

    // Delivers progressFinished from the event loop, never from inside the call.
    void postProgressFinished(WebView *sender);

signals:
    // A load has ended, loaded or failed; sender is none when its view has gone meanwhile.
    void progressFinished(lustrava::WebView *sender);
};

} // namespace lustrava
