#include "StyledTextView.h"

#include "CarriedPicture.h"
#include "OpenPanel.h"

#include "platform/LocalPath.h"
#include "platform/PictureIO.h"

#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextImageFormat>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace lustrava {

namespace {

// The largest picture taken in, in pixels: beyond it the text view and the page would need gigabytes.
constexpr qint64 maxPicturePixels = 40'000'000;

QString localFile(const QUrl &url)
{
    return LocalPath::fromUrl(url);
}

bool isPictureFile(const QUrl &url)
{
    return url.isLocalFile()
        && OpenPanel::photoExtensions().contains(QFileInfo(localFile(url)).suffix(), Qt::CaseInsensitive);
}

QList<QUrl> pictureFiles(const QMimeData *source)
{
    QList<QUrl> files;
    if (source->hasUrls())
        for (const QUrl &url : source->urls())
            if (isPictureFile(url))
                files.append(url);
    return files;
}

// Reads a picture file with the one reader, its size checked from its header before a pixel is
// decoded.
Result<QImage> readPictureFile(const QString &path)
{
    if (const Result<QSize> size = PictureIO::probeSize(path);
        size.ok() && qint64(size->width()) * size->height() > maxPicturePixels)
        return Failure { QStringLiteral(
                             "The picture is %1 × %2 pixels; pictures of up to %3 pixels are taken.")
                             .arg(size->width())
                             .arg(size->height())
                             .arg(maxPicturePixels) };
    return PictureIO::readFile(path);
}

// Whether the HTML holds any text besides pictures.
bool hasWords(const QString &html)
{
    QString text = QTextDocumentFragment::fromHtml(html).toPlainText();
    text.remove(QChar::ObjectReplacementCharacter);
    return !text.trimmed().isEmpty();
}

} // namespace

StyledTextView::StyledTextView(QWidget *parent) : QTextEdit(parent)
{
    setLineWrapMode(QTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Otherwise Tab would type a tab and nothing after the view could be reached from the keyboard.
    setTabChangesFocus(true);
}

void StyledTextView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::ControlModifier && !isReadOnly()) {
        textCursor().insertText(QStringLiteral("\t"));
        ensureCursorVisible();
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void StyledTextView::mouseReleaseEvent(QMouseEvent *event)
{
    QTextEdit::mouseReleaseEvent(event);
    // After the view placed the cursor; a drag that selected part of the text keeps its selection.
    if (m_selectsAllOnEntry && event->button() == Qt::LeftButton && !textCursor().hasSelection())
        selectAllFromTheStart();
}

void StyledTextView::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    const bool tabbed = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    if (m_selectsAllOnEntry && tabbed)
        selectAllFromTheStart();
}

void StyledTextView::selectAllFromTheStart()
{
    QTextCursor all(document());
    all.movePosition(QTextCursor::End);
    all.movePosition(QTextCursor::Start, QTextCursor::KeepAnchor);
    setTextCursor(all);
}

void StyledTextView::insertPicture(const QImage &picture)
{
    if (picture.isNull())
        return;
    // The document keeps the pixels; the page writer embeds them.
    const QUrl name(QStringLiteral("lustrava-picture:%1").arg(++m_pictures));
    document()->addResource(QTextDocument::ImageResource, name, picture);
    QTextImageFormat format;
    format.setName(name.toString());
    const QSizeF natural = QSizeF(picture.size()) / picture.devicePixelRatio();
    format.setWidth(natural.width());
    format.setHeight(natural.height());
    textCursor().insertImage(format);
}

bool StyledTextView::canInsertFromMimeData(const QMimeData *source) const
{
    return source
        && (CarriedPicture::offersPicture(*source) || !pictureFiles(source).isEmpty()
            || QTextEdit::canInsertFromMimeData(source));
}

void StyledTextView::insertFromMimeData(const QMimeData *source)
{
    if (!source)
        return;
    const QList<QUrl> files = pictureFiles(source);
    // Rich text from another program comes as it is; picture data, or files, become pictures. A
    // browser's copied picture comes as both: its HTML only points at the picture, which the page,
    // kept off the network, could not show.
    const bool richText = acceptRichText() && source->hasHtml() && hasWords(source->html());
    if (!files.isEmpty()) {
        for (const QUrl &url : files) {
            const Result<QImage> picture = readPictureFile(localFile(url));
            if (!picture) {
                emit pictureRefused(
                    QStringLiteral("The picture could not be added to the text."),
                    QStringLiteral("%1: %2").arg(LocalPath::shownFileName(localFile(url)), picture.reason()));
                continue;
            }
            insertPicture(*picture);
        }
        return;
    }
    if (!richText && CarriedPicture::offersPicture(*source)) {
        const Result<QImage> picture = CarriedPicture::read(*source, maxPicturePixels);
        if (picture) {
            insertPicture(*picture);
            return;
        }
        if (!source->hasText()) {
            emit pictureRefused(
                QStringLiteral("The picture could not be added to the text."),
                QStringLiteral("The picture on the clipboard or in the dropped data cannot be read: %1")
                    .arg(picture.reason()));
            return;
        }
    }
    const int start = textCursor().selectionStart();
    QTextEdit::insertFromMimeData(source);
    if (richText)
        dropWhatThePageCannotShow(start, textCursor().position());
}

void StyledTextView::dropWhatThePageCannotShow(int start, int end)
{
    // The page's HTML writer has no letter spacing: shown here, it would be lost in the image.
    struct Piece
    {
        int from, to;
        QTextCharFormat format;
    };
    std::vector<Piece> pieces;
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() < end;
         block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (!format.hasProperty(QTextFormat::FontLetterSpacing)
                && !format.hasProperty(QTextFormat::FontLetterSpacingType))
                continue;
            format.clearProperty(QTextFormat::FontLetterSpacing);
            format.clearProperty(QTextFormat::FontLetterSpacingType);
            const int from = std::max(start, fragment.position());
            const int to = std::min(end, fragment.position() + fragment.length());
            if (from < to)
                pieces.push_back({ from, to, format });
        }
    for (const Piece &piece : pieces) {
        QTextCursor cursor(document());
        cursor.setPosition(piece.from);
        cursor.setPosition(piece.to, QTextCursor::KeepAnchor);
        cursor.setCharFormat(piece.format);
    }
}

} // namespace lustrava
