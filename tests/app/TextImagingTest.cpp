/*
 * Checks the way from the text view to a new picture: the text becomes an HTML page, the page a
 * TIFF file, and that file, trimmed to its ink, the picture of the model. The fixture points
 * TMPDIR at a folder of its own before any test launches the interface, so the files written can
 * be listed and counted. Failures are read from the message boxes the window owns. The timer that
 * clears the sample text is checked too, by calling its action directly.
 */
#include "LaunchFixture.h"

#include "adapters/web/WebView.h"
#include "render/ImageConversions.h"
#include "sources/StyledTextHTML.h"
#include "sources/TextMeasure.h"

#include <QDir>
#include <QMessageBox>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

const QString sampleText = QStringLiteral("Enter text for imaging here");

// Every file imaging writes goes into a temporary folder of the test's own, whose path holds blanks.
class TextImagingTest : public LaunchFixture
{
protected:
    void SetUp() override
    {
        m_savedTemp = qgetenv("TMPDIR");
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("temp with blanks")));
        m_temp = m_dir.filePath(QStringLiteral("temp with blanks"));
        qputenv("TMPDIR", QFile::encodeName(m_temp));
    }

    // The interface is closed first, so that anything it writes while ending still goes into the
    // test's folder and not into the restored one.
    void TearDown() override
    {
        close();
        qputenv("TMPDIR", m_savedTemp);
    }

    // Gives bare file names from the top of the folder; tests join them with m_temp where they
    // need a path.
    QStringList written(const QString &extension) const
    {
        return QDir(m_temp).entryList({ QStringLiteral("*.") + extension }, QDir::Files);
    }

    // Reads the boxes without closing them, so a second call in the same test would list the same
    // ones again. It works only because the alerts do not block: imageText() has to return while
    // its box is open.
    QStringList alerts() const
    {
        QStringList texts;
        for (const QMessageBox *box : ui.window->findChildren<QMessageBox *>())
            texts << box->text();
        return texts;
    }

    QTextEdit &textView() { return *controller().textView; }

    QString m_temp;
    QByteArray m_savedTemp;
};

// Expects four bytes to a pixel with alpha last: for x = 2 that is byte 11 of the row. A bitmap
// without pixels counts as transparent.
bool fullyTransparent(const Bitmap &bitmap)
{
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            if (bitmap.row(y)[x * 4 + 3] != 0)
                return false;
    return true;
}

} // namespace

TEST_F(TextImagingTest, StartsWithTheWhiteSampleTextAndItsTimer)
{
    launch();
    EXPECT_EQ(textView().toPlainText(), sampleText);
    // The white belongs to the characters themselves, so it is read from the first fragment,
    // whereas the font below is the default of the document.
    const QTextCharFormat format = textView().document()->begin().begin().fragment().charFormat();
    EXPECT_EQ(format.foreground().color(), QColor(Qt::white));
    EXPECT_EQ(textView().document()->defaultFont().family(), QStringLiteral("Times"));
    EXPECT_EQ(textView().document()->defaultFont().pointSizeF(), 48);
    ASSERT_NE(controller().clearTextTimer, nullptr);
    EXPECT_TRUE(controller().clearTextTimer->isActive());
    EXPECT_TRUE(controller().clearTextTimer->isSingleShot());
    // In milliseconds: the sample text stays for 15 seconds.
    EXPECT_EQ(controller().clearTextTimer->interval(), 15'000);
}

TEST_F(TextImagingTest, EditingBeforeTheTimerKeepsTheSampleText)
{
    launch();
    QTest::keyClicks(&textView(), QStringLiteral("!"));
    // The first key typed gives up the timer, so what the user has begun is not cleared later.
    EXPECT_EQ(controller().clearTextTimer, nullptr);
    // The new character may stand before or after the sample text, as the cursor is not moved
    // first.
    EXPECT_TRUE(textView().toPlainText().contains(sampleText));
}

TEST_F(TextImagingTest, TheTimerLeavesOneCarriageReturnThatCannotBeTrimmed)
{
    launch();
    // Called directly, which spares the test the 15 seconds.
    controller().clearTextTimerAction(controller().clearTextTimer);
    EXPECT_EQ(controller().clearTextTimer, nullptr);
    EXPECT_TRUE(textView().toPlainText().trimmed().isEmpty());
    // The text is blank but the document is not empty. That is why imaging goes on below, unlike
    // for a cleared view: both files are written, and only the trimming finds no ink to cut to.
    EXPECT_FALSE(textView().document()->isEmpty());

    controller().imageText();
    EXPECT_EQ(alerts(), QStringList { QStringLiteral("The image could not be trimmed.") });
    EXPECT_EQ(written(QStringLiteral("html")).size(), 1);
    ASSERT_EQ(written(QStringLiteral("tif")).size(), 1);
}

TEST_F(TextImagingTest, WhatIsTypedAfterTheSampleTextGoesBecomesThePicture)
{
    // The user's usual road: the timer clears the view, they type, they press Image Text.
    launch();
    controller().clearTextTimerAction(controller().clearTextTimer);
    // Typing goes on after the carriage return the timer left, as it would for a user.
    textView().moveCursor(QTextCursor::End);
    QTest::keyClicks(&textView(), QStringLiteral("Hello"));
    const ImageRef before = controller().model.image;
    controller().imageText();
    EXPECT_TRUE(alerts().isEmpty()) << alerts().join(' ').toStdString();
    ASSERT_TRUE(controller().model.image);
    EXPECT_NE(controller().model.image, before);
    // A new picture alone would not prove much: a blank page gives one too. Some pixel must hold
    // ink.
    EXPECT_FALSE(fullyTransparent(controller().model.image->bitmapForDrawing()));
}

TEST_F(TextImagingTest, AnEmptyTextViewWritesNothingAndSaysSo)
{
    launch();
    const ImageRef before = controller().model.image;
    // Leaves a really empty document, without the carriage return of the timer, so imaging stops
    // before it writes a page.
    textView().clear();
    controller().imageText();
    EXPECT_EQ(alerts(), QStringList { QStringLiteral("There is no text to image.") });
    EXPECT_TRUE(QDir(m_temp).isEmpty());
    // The refusal also leaves the former picture in place.
    EXPECT_EQ(controller().model.image, before);
}

TEST_F(TextImagingTest, TheTextBecomesTheTrimmedPictureThroughAFolderWithBlanks)
{
    launch();
    controller().imageText();
    EXPECT_TRUE(alerts().isEmpty());
    const QStringList pictures = written(QStringLiteral("tif"));
    ASSERT_EQ(pictures.size(), 1);
    ASSERT_TRUE(controller().model.image);
    EXPECT_EQ(controller().model.image->filePath(), QDir(m_temp).filePath(pictures.front()));
    // Only the last suffix is dropped: a file named a.b.tif would be saved as "a.b Reflection".
    EXPECT_EQ(controller().model.saveFilename,
              QFileInfo(pictures.front()).completeBaseName() + " Reflection");

    // Cut to the ink: about one line of 48-point text, far smaller than the page it was drawn on.
    CGSize text;
    estimateTextSize(*textView().document(), text);
    const Bitmap picture = getCGImageRef(*controller().model.image);
    // The estimate is in page units and the picture in captured pixels, so the bounds are
    // multiplied by the scale. A text 60 high at scale 2 allows a picture at most 120 high, and
    // more than 40.
    const qreal scale = WebView::captureScale();
    EXPECT_LE(picture.width(), text.width * scale);
    EXPECT_LE(picture.height(), text.height * scale);
    // The lower bound catches a trim that cuts away the letters as well.
    EXPECT_GT(picture.height(), text.height * scale / 3);
    EXPECT_FALSE(viewer().image().isNull());
}

TEST_F(TextImagingTest, TextInTheViewersBackgroundColourBecomesATransparentPicture)
{
    launch();
    // Opaque white, the colour of the sample text: once the background is made transparent, no
    // letter remains.
    controller().model.resultViewBackgroundColor = Color { 1, 1, 1, 1 };
    controller().imageText();
    EXPECT_EQ(alerts(), QStringList { QStringLiteral("The image could not be trimmed.") });
    const QStringList pictures = written(QStringLiteral("tif"));
    ASSERT_EQ(pictures.size(), 1);
    ASSERT_TRUE(controller().model.image);
    // The alert does not stop the imaging: the untrimmed file still becomes the picture.
    EXPECT_EQ(controller().model.image->filePath(), QDir(m_temp).filePath(pictures.front()));
    EXPECT_TRUE(fullyTransparent(getCGImageRef(*controller().model.image)));
}

TEST_F(TextImagingTest, TheClearBackgroundGivesTheBlackPageBody)
{
    launch();
    controller().clearBackgroundColor();
    // Goes in as the fallback and is overwritten with the measured size; the last check shows that
    // this happened.
    CGSize size = fallbackTextSize;
    const auto page = controller().getHTMLMessage(UTF8StringEncoding, &size);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->contains(QLatin1String("<body bgcolor=\"#000000\">")));
    EXPECT_NE(size, fallbackTextSize);
}
