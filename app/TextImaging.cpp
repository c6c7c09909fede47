// Text imaging: the text view's styled text turned into the current picture.
#include "VorlaneDesktopController.h"

#include "StyledTextView.h"

#include "adapters/viewer/ImageView.h"
#include "adapters/web/WebView.h"
#include "output/ViewerControls.h"
#include "sources/CleanURL.h"
#include "sources/HTMLMessage.h"
#include "sources/PageCapture.h"
#include "sources/StyledTextHTML.h"
#include "sources/TemporaryFiles.h"
#include "sources/TextMeasure.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPalette>
#include <QScrollBar>
#include <QTextBlock>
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

// The colour text without a colour of its own is shown in on a page of that colour: black on a light
// page, white on a dark one, so that it shows and is imaged in the colour it shows in.
QColor defaultTextColorOn(const QColor &page)
{
    const double luminance = 0.2126 * page.redF() + 0.7152 * page.greenF() + 0.0722 * page.blueF();
    return luminance > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

// The colours the text is drawn in, by their colour strings, each once, in the order they first come.
QStringList textColorStrings(const QTextDocument &document, const QColor &defaultColor)
{
    QStringList colors;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat() || it.fragment().text().trimmed().isEmpty())
                continue;
            const QColor color
                = format.foreground().style() == Qt::NoBrush ? defaultColor : format.foreground().color();
            const QString name = backgroundColorString(Color::fromQColor(color));
            if (!colors.contains(name))
                colors.append(name);
        }
    return colors;
}

// The busy cursor while the text is imaged.
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// Between the capture's steps the window repaints and timers run; input waits until the text is
// imaged, so nothing starts a second capture or changes the window under this one.
void serveWindow()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Whether a click or a Tab into the view selects the whole text: while the sample text stands.
void selectSampleOnEntry(QTextEdit *view, bool on)
{
    if (auto *styled = qobject_cast<StyledTextView *>(view))
        styled->setSelectsAllOnEntry(on);
}

const QString trimFailure = QStringLiteral("The image could not be trimmed.");

} // namespace

void VorlaneDesktopController::showTextViewPage()
{
    if (!textView)
        return;
    // The page is the viewer's colour, opaque as the imaged page is (the clear colour gives black).
    const QColor page = QColor::fromString(backgroundColorString());
    QPalette palette = textView->palette();
    palette.setColor(QPalette::Base, page);
    palette.setColor(QPalette::Text, defaultTextColorOn(page));
    textView->setPalette(palette);
}

QColor VorlaneDesktopController::textViewTextColor() const
{
    return textView ? textView->palette().color(QPalette::Text) : QColor(Qt::black);
}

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

    // The view shows the text on the page it is imaged on: the viewer's background colour, which the
    // colour's text field shows whenever it changes.
    showTextViewPage();
    if (resultViewBackgroundColorTextField)
        connect(resultViewBackgroundColorTextField, &QLineEdit::textChanged, this,
                [this] { showTextViewPage(); });
    if (auto *styled = qobject_cast<StyledTextView *>(textView))
        connect(styled, &StyledTextView::pictureRefused, this,
                [this](const QString &message, const QString &informative) {
                    doAlert(message, informative, resultWindow, AlertStyle::Informational);
                });
    // Lines as they will image: a long line stays one line.
    textView->setLineWrapMode(QTextEdit::NoWrap);
    textView->setFont(QFont(QStringLiteral("Times"), 48));
    textView->insertPlainText(QStringLiteral("Enter text for imaging here"));
    QTextCursor all(textView->document());
    all.select(QTextCursor::Document);
    QTextCharFormat white;
    white.setForeground(QColor(Qt::white));
    all.mergeCharFormat(white);
    // Shown from its start, not scrolled to where the insertion left the cursor.
    textView->moveCursor(QTextCursor::Start);
    textView->horizontalScrollBar()->setValue(0);
    textView->verticalScrollBar()->setValue(0);

    // Started after the sample text, whose insertion counts as an edit.
    clearTextTimer = new QTimer(this);
    clearTextTimer->setSingleShot(true);
    // A coarse timer may fire up to a twentieth of its interval early.
    clearTextTimer->setTimerType(Qt::PreciseTimer);
    clearTextTimer->setInterval(sampleTextMilliseconds);
    QTimer *timer = clearTextTimer;
    connect(timer, &QTimer::timeout, this, [this, timer] { clearTextTimerAction(timer); });
    clearTextTimer->start();
    // While the sample stands, a click or a Tab into the view selects it, so typing replaces it.
    selectSampleOnEntry(textView, true);
}

void VorlaneDesktopController::clearTextTimerAction(QTimer *timer)
{
    // No timer any more while the text is replaced, so the replacement cancels nothing.
    if (clearTextTimer == timer) {
        clearTextTimer = nullptr;
        selectSampleOnEntry(textView, false);
    }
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
        selectSampleOnEntry(textView, false);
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
    // Text without a colour of its own is written in the colour the view shows it in.
    return lustrava::getHTMLMessage(*textView->document(), encoding, *estimatedSize, backgroundColorString(),
                                    textViewTextColor());
}

std::optional<QString> VorlaneDesktopController::imageURL(const QString &url, const CGSize &inSize)
{
    PageLoadDelegate delegate(resourceCount, resourceFailedCount, resourceCompletedCount);
    return lustrava::imageURL(
        url, inSize, delegate,
        [this](const QString &message, const QString &informative) {
            QString shown = informative;
            // A failed trim names the colours that met.
            if (message == trimFailure && textView) {
                const QStringList text = textColorStrings(*textView->document(), textViewTextColor());
                if (!text.isEmpty())
                    shown += QStringLiteral(" The text is %1; the background is %2.")
                                 .arg(text.join(QStringLiteral(", ")), backgroundColorString());
            }
            doAlert(message, shown, resultWindow, AlertStyle::Informational);
        },
        serveWindow);
}

void VorlaneDesktopController::imageText(QObject *)
{
    {
        const BusyCursor busy;
        imageTextIntoPicture();
    }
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
    // A page beyond the bound is refused before anything is written.
    if (const std::optional<PageRefusal> refusal = pageSizeRefusalForText(estimatedSize)) {
        doAlert(refusal->message, refusal->informative, resultWindow, AlertStyle::Informational);
        return;
    }

    const TemporaryFile file = createTemporaryFile(QStringLiteral("html"));
    const Status written
        = file.ok() ? writeFileNoFollow(file.path, page->toUtf8()) : Status(Failure { file.error });
    if (!written) {
        if (!written.reason().isEmpty())
            doAlert(QStringLiteral("There was an error saving the text as HTML."),
                    QStringLiteral("The text can not be imaged."), resultWindow, AlertStyle::Informational);
        return;
    }

    // The URL from the path itself: whatever the temporary folder's name holds, it names this file.
    const std::optional<QString> picturePath = imageURL(fileURLString(file.path), estimatedSize);
    if (!picturePath)
        return;
    const ImageRef before = model.image;
    imagePathChanged(*picturePath);
    if (model.image != before) {
        model.title = QStringLiteral("Text");
        model.textPageColor = Color::fromQColor(QColor::fromString(backgroundColorString()));
        showTitle();
        undoHistory().record(QStringLiteral("Image Text"));
    }
    if (resultView)
        resultView->zoomImageToActualSize(this);
}

} // namespace lustrava
