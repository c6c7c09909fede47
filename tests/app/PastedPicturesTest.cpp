// Pictures pasted or dropped into the text view: taken in at their natural size and imaged with it.
#include "TextRoadFixture.h"

#include "ForeignPictures.h"

#include "adapters/web/WebView.h"
#include "platform/PictureIO.h"

#include <QBuffer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QTextBlock>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

// Odd, prime sides, so a doubled or halved size cannot pass for the right one.
constexpr int pictureWidth = 37, pictureHeight = 23;
// The three channels differ from one another, so a swap of red and blue on the way through an
// encoder or the capture would show.
const QColor pictureColor(0, 200, 60);

QImage solidPicture()
{
    QImage picture(pictureWidth, pictureHeight, QImage::Format_RGB32);
    picture.fill(pictureColor);
    return picture;
}

// The expectation also catches a Qt installation without a writer for the format, which would
// otherwise look like a failed paste of empty data.
QByteArray encoded(const QImage &picture, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&buffer, format)) << format;
    return bytes;
}

// The two ways in, paste and drop, end in the same checks: the size recorded in the document, then
// the pixels of the imaged text.
class PastedPictures : public TextRoad
{
protected:
    // The sizes of the pictures in the text view's document, in the order they come.
    QList<QSizeF> pictureSizes()
    {
        QList<QSizeF> sizes;
        for (QTextBlock block = view().document()->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat()) {
                    // Width and height are read from the format, not from the picture, and are 0
                    // when never set. A picture inserted without an explicit size therefore fails
                    // the comparison.
                    const QTextImageFormat format = it.fragment().charFormat().toImageFormat();
                    sizes.append({ format.width(), format.height() });
                }
        return sizes;
    }

    // Sends the whole sequence of a real drag, because a text widget decides on enter and move
    // whether it will take the drop. The events go to the viewport, where a scroll area receives
    // them. They only borrow the data, so this method takes ownership and deletes it at the end;
    // callers must not use it afterwards.
    void drop(QMimeData *data)
    {
        QWidget *target = view().viewport();
        const QPoint at(10, 10);
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QDropEvent dropped(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        delete data;
    }

    // The imaged picture is the pasted one at its size in points, drawn at the capture scale.
    void expectImagedAtNaturalSize(int colorTolerance)
    {
        // Alerts are looked at before the picture, so a failure is reported with the application's
        // own message. At a capture scale of 2 the width may be 74 or 75 and the height 46 or 47.
        imageText();
        const QList<Shown> shown = takeAlerts();
        ASSERT_TRUE(shown.isEmpty()) << shown.front().text.toStdString();
        ASSERT_TRUE(m_newPicture);
        const Bitmap imaged = picture();
        const double scale = WebView::captureScale();
        // The picture may sit across a pixel edge at the capture scale, so one row or column more.
        EXPECT_GE(imaged.width(), int(pictureWidth * scale));
        EXPECT_LE(imaged.width(), int(pictureWidth * scale) + 1);
        EXPECT_GE(imaged.height(), int(pictureHeight * scale));
        EXPECT_LE(imaged.height(), int(pictureHeight * scale) + 1);
        // Four bytes per pixel, in the order red, green, blue, alpha. The middle is clear of the
        // edges, where a picture lying across a pixel boundary may be blended.
        const uchar *middle = imaged.row(imaged.height() / 2) + imaged.width() / 2 * 4;
        EXPECT_EQ(middle[3], 255);
        EXPECT_NEAR(middle[0], pictureColor.red(), colorTolerance);
        EXPECT_NEAR(middle[1], pictureColor.green(), colorTolerance);
        EXPECT_NEAR(middle[2], pictureColor.blue(), colorTolerance);
    }
};

TEST_F(PastedPictures, PictureDataOfEachTypeIsPastedAtItsNaturalSizeAndImagedSo)
{
    struct Case
    {
        const char *type;
        const char *format;
        int colorTolerance; // JPEG is lossy
    };
    const Case cases[] = { { "image/png", "PNG", 0 },
                           { "image/tiff", "TIFF", 0 },
                           { "image/jpeg", "JPEG", 12 },
                           { "image/bmp", "BMP", 0 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        // Each case starts from an empty document, so exactly one picture is expected.
        selectAllAndDelete();
        auto *data = new QMimeData;
        data->setData(QLatin1String(c.type), encoded(solidPicture(), c.format));
        // The clipboard takes ownership of the data, so it is not deleted here.
        QGuiApplication::clipboard()->setMimeData(data);
        EXPECT_TRUE(view().canPaste());
        QTest::keySequence(&view(), QKeySequence::Paste);
        EXPECT_EQ(pictureSizes(), QList<QSizeF> { QSizeF(pictureWidth, pictureHeight) });
        expectImagedAtNaturalSize(c.colorTolerance);
    }
}

TEST_F(PastedPictures, APictureOfAnotherProgramIsPastedBetweenText)
{
    selectAllAndDelete();
    type(QStringLiteral("ab"));
    auto *data = new QMimeData;
    // Offers a decoded QImage with no encoded type chosen by the test, the other form in which
    // picture data can arrive.
    data->setImageData(solidPicture());
    paste(data);
    type(QStringLiteral("cd"));
    EXPECT_EQ(pictureSizes(), QList<QSizeF> { QSizeF(pictureWidth, pictureHeight) });
    // The picture counts as one placeholder character in the plain text: two letters, the picture,
    // two letters make 5.
    EXPECT_EQ(view().toPlainText().size(), 5);
    imageText();
    ASSERT_TRUE(m_newPicture);
    const Bitmap imaged = picture();
    EXPECT_GT(countPixels(imaged, 0, imaged.height(), solid(pictureColor)), 0);
    EXPECT_GT(countPixels(imaged, 0, imaged.height(), solid(Qt::white)), 0);
}

TEST_F(PastedPictures, ADroppedPictureFileGoesInAtItsNaturalSize)
{
    selectAllAndDelete();
    const QString path = m_dir.filePath(QStringLiteral("dropped.png"));
    ASSERT_TRUE(solidPicture().save(path));
    auto *data = new QMimeData;
    // Only the file's address is offered, so the picture has to be read from disk.
    data->setUrls({ QUrl::fromLocalFile(path) });
    drop(data);
    EXPECT_EQ(pictureSizes(), QList<QSizeF> { QSizeF(pictureWidth, pictureHeight) });
    expectImagedAtNaturalSize(0);
}

TEST_F(PastedPictures, ADroppedFileThatIsNoPictureIsRefusedWithAMessage)
{
    selectAllAndDelete();
    type(QStringLiteral("kept"));
    const QString path = m_dir.filePath(QStringLiteral("broken.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The first eight bytes are a correct PNG signature, so the file passes for a PNG by name and
    // by first bytes and fails only when decoded.
    file.write("\x89PNG\r\n\x1a\n this is not a picture");
    file.close();
    auto *data = new QMimeData;
    data->setUrls({ QUrl::fromLocalFile(path) });
    drop(data);
    EXPECT_TRUE(pictureSizes().isEmpty());
    // A refused drop must leave neither a placeholder character nor the file's path in the text.
    EXPECT_EQ(view().toPlainText(), QStringLiteral("kept"));
    const QList<Shown> shown = takeAlerts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.front().text, QStringLiteral("The picture could not be added to the text."));
    EXPECT_TRUE(shown.front().informative.startsWith(QLatin1String("broken.png: ")));
}

} // namespace

// The text view reads pictures with the one reader too: what it refuses (a JPEG cut short, GIF data
// under PNG's type, a cut JPEG file dropped) is never taken in by Qt's decoders, and the alert gives
// the reader's reason.
TEST_F(PastedPictures, PicturesOurReaderRefusesAreNotTakenIntoTheText)
{
    // Busy enough that most of the JPEG is its scan, so that the cut falls inside it.
    QImage busy(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < busy.height(); ++y)
        for (int x = 0; x < busy.width(); ++x)
            busy.setPixel(x, y, qRgb((x * 37) % 256, (y * 53) % 256, ((x ^ y) * 29) % 256));
    const QByteArray jpeg = encoded(busy, "JPEG");
    const QByteArray cutJpeg = jpeg.left(jpeg.size() * 6 / 10);
    const QByteArray gif = gifBytes();
    // Qt's decoders open both.
    ASSERT_FALSE(QImage::fromData(cutJpeg).isNull());
    ASSERT_FALSE(QImage::fromData(gif).isNull());

    struct Case
    {
        const char *what;
        const char *type; // empty: dropped as the file cut.jpg
        QByteArray bytes;
    };
    const Case cases[] = {
        { "a JPEG cut short", "image/jpeg", cutJpeg },
        { "GIF data offered as PNG", "image/png", gif },
        { "a cut JPEG file dropped", "", cutJpeg },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        selectAllAndDelete();
        type(QStringLiteral("kept"));
        auto *data = new QMimeData;
        const QString reason = PictureIO::readData(c.bytes).reason();
        ASSERT_FALSE(reason.isEmpty());
        QString informative;
        if (*c.type) {
            data->setData(QLatin1String(c.type), c.bytes);
            paste(data);
            informative
                = QStringLiteral("The picture on the clipboard or in the dropped data cannot be read: ")
                + reason;
        } else {
            const QString path = m_dir.filePath(QStringLiteral("cut.jpg"));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.bytes);
            file.close();
            data->setUrls({ QUrl::fromLocalFile(path) });
            drop(data);
            informative = QStringLiteral("cut.jpg: ") + reason;
        }
        EXPECT_TRUE(pictureSizes().isEmpty());
        EXPECT_EQ(view().toPlainText(), QStringLiteral("kept"));
        const QList<Shown> shown = takeAlerts();
        EXPECT_EQ(shown.size(), 1);
        if (shown.size() != 1)
            continue;
        EXPECT_EQ(shown.front().text, QStringLiteral("The picture could not be added to the text."));
        EXPECT_EQ(shown.front().informative, informative);
    }
}
