// Text imaging: the text view's styled text turned into the current picture.
#include "VorlaneDesktopController.h"

#include "adapters/viewer/ImageView.h"
#include "sources/CleanURL.h"
#include "sources/HTMLMessage.h"
#include "sources/PageCapture.h"
#include "sources/StyledTextHTML.h"
#include "sources/TemporaryFiles.h"
#include "sources/TextMeasure.h"

#include <QEvent>
#include <QMainWindow>
#include <QPalette>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

namespace lustrava {

namespace {

// How long the sample text stays unless the user edits it first.
constexpr int sampleTextMilliseconds = 15'000;

// Tells the controller when the text view's frame changes; its bounds changes come from its scroll bars.
class FrameWatcher : public QObject
{
public:
    FrameWatcher(QTextEdit *view, VorlaneDesktopController &controller)
        : QObject(view), m_controller(controller)
    {
        view->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
            m_controller.textViewBoundsChanged(watched);
        return false;
    }

private:
    VorlaneDesktopController &m_controller;
};

} // namespace

void VorlaneDesktopController::startTextImaging()
{
    if (!textView)
        return;
    new FrameWatcher(textView, *this);
    for (QScrollBar *bar : { textView->horizontalScrollBar(), textView->verticalScrollBar() })
        connect(bar, &QScrollBar::valueChanged, this, [this] { textViewBoundsChanged(textView); });
    // Qt's text view asks no question before an edit; every change of the text (typed, pasted, dropped or
    // restyled) is reported as soon as it is made.
    connect(textView->document(), &QTextDocument::contentsChange, this,
            [this](int position, int removed, int added) {
                const QString inserted = textView->document()->toPlainText().mid(position, added);
                shouldChangeTextInRanges(textView, { { position, removed } }, { inserted });
            });

    // The text is imaged light on the viewer's dark background by default: a dark page lets the white
    // sample text, and what the user types after it, show as it will come out.
    QPalette page = textView->palette();
    page.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    page.setColor(QPalette::Text, Qt::white);
    textView->setPalette(page);
    textView->setFont(QFont(QStringLiteral("Times"), 48));
    textView->insertPlainText(QStringLiteral("Enter text for imaging here"));
    QTextCursor all(textView->document());
    all.select(QTextCursor::Document);
    QTextCharFormat white;
    white.setForeground(QColor(Qt::white));
    all.mergeCharFormat(white);

    // Started after the sample text, whose insertion counts as an edit.
    clearTextTimer = new QTimer(this);
    clearTextTimer->setSingleShot(true);
    clearTextTimer->setInterval(sampleTextMilliseconds);
    QTimer *timer = clearTextTimer;
    connect(timer, &QTimer::timeout, this, [this, timer] { clearTextTimerAction(timer); });
    clearTextTimer->start();
}

void VorlaneDesktopController::clearTextTimerAction(QTimer *timer)
{
    // No timer any more while the text is replaced, so the replacement cancels nothing.
    if (clearTextTimer == timer)
        clearTextTimer = nullptr;
    if (timer)
        timer->deleteLater();
    if (textView)
        textView->setPlainText(QStringLiteral("\r"));
}

bool VorlaneDesktopController::shouldChangeTextInRanges(QTextEdit *, const QList<std::pair<int, int>> &,
                                                        const QStringList &)
{
    if (clearTextTimer) {
        clearTextTimer->stop();
        clearTextTimer->deleteLater();
        clearTextTimer = nullptr;
    }
    return true;
}

void VorlaneDesktopController::textViewBoundsChanged(QObject *object)
{
    if (object && object == textView && resultView)
        resultView->zoomImageToFit(this);
}

void VorlaneDesktopController::estimateTextSize(CGSize *size)
{
    if (textView && size)
        lustrava::estimateTextSize(*textView->document(), *size);
}

std::optional<QString> VorlaneDesktopController::getHTMLMessage(unsigned encoding, CGSize *estimatedSize)
{
    if (!textView || !estimatedSize)
        return std::nullopt;
    return lustrava::getHTMLMessage(*textView->document(), encoding, *estimatedSize, backgroundColorString());
}

std::optional<QString> VorlaneDesktopController::imageURL(const QString &url, const CGSize &inSize)
{
    PageLoadDelegate delegate(resourceCount, resourceFailedCount, resourceCompletedCount);
    return lustrava::imageURL(url, inSize, delegate,
                              [this](const QString &message, const QString &informative) {
                                  doAlert(message, informative, resultWindow, AlertStyle::Informational);
                              });
}

void VorlaneDesktopController::imageText(QObject *)
{
    imageTextIntoPicture();
    // In every outcome the window lays itself out again.
    resizeFudge();
}

void VorlaneDesktopController::imageTextIntoPicture()
{
    // Measuring may fail; the page then gets room for a line or two of large text.
    CGSize estimatedSize = fallbackTextSize;
    const std::optional<QString> page = getHTMLMessage(UTF8StringEncoding, &estimatedSize);
    if (!page) {
        doAlert(QStringLiteral("There is no text to image."), QStringLiteral("Enter text and try again."),
                resultWindow, AlertStyle::Informational);
        return;
    }

    const TemporaryFile file = createTemporaryFile(QStringLiteral("html"));
    QString error = file.error;
    if (!file.ok() || !writeFileNoFollow(file.path, page->toUtf8(), &error)) {
        if (!error.isEmpty())
            doAlert(QStringLiteral("There was an error saving the text as HTML."),
                    QStringLiteral("The text can not be imaged."), resultWindow, AlertStyle::Informational);
        return;
    }

    const std::optional<QString> cleaned = CreateCleanURLString(file.path);
    if (!cleaned)
        return;
    const std::optional<QString> picturePath
        = imageURL(QStringLiteral("file://%1").arg(*cleaned), estimatedSize);
    if (!picturePath)
        return;
    imagePathChanged(*picturePath);
    if (resultView)
        resultView->zoomImageToActualSize(this);
}

} // namespace lustrava
