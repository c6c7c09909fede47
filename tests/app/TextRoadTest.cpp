// The text road as a user takes it: typing, pasting and imaging through the window's own text view,
// checked on the pixels of the picture and its composite.
#include "TextRoadFixture.h"

#include "adapters/web/WebView.h"
#include "sources/PageCapture.h"
#include "sources/StyledTextHTML.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QTimer>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

class TextImagedAsShown : public TextRoad
{
protected:
    // How many pixels of the text view's page are painted exactly in the colour.
    int shownIn(const QColor &color)
    {
        const QImage shot = view().viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (QColor(shot.pixel(x, y)) == color)
                    ++count;
        return count;
    }

    // The picture holds solid ink in the colour on a keyed background, and the composite shows it with
    // its reflection below in the same colour.
    void expectImagedIn(const QColor &ink, const QColor &page)
    {
        const QList<Shown> shown = takeAlerts();
        ASSERT_TRUE(shown.isEmpty()) << shown.front().text.toStdString() << " "
                                     << shown.front().informative.toStdString();
        ASSERT_TRUE(m_newPicture);
        const Bitmap text = picture();
        EXPECT_GT(countPixels(text, 0, text.height(), solid(ink)), 0);
        EXPECT_GT(countPixels(text, 0, text.height(), transparent), 0);
        EXPECT_EQ(countPixels(text, 0, text.height(), solid(page)), 0);

        const Bitmap reflected = composite();
        ASSERT_GE(reflected.height(), 2 * text.height());
        EXPECT_GT(countPixels(reflected, 0, text.height(), solid(ink)), 0);
        // Below the picture its reflection: faded, premultiplied ink of the same colour.
        const auto faded = [&](const uchar *p) {
            if (p[3] == 0)
                return false;
            const int expected[]
                = { ink.red() * p[3] / 255, ink.green() * p[3] / 255, ink.blue() * p[3] / 255 };
            for (int c = 0; c < 3; ++c)
                if (std::abs(p[c] - expected[c]) > 1)
                    return false;
            return true;
        };
        EXPECT_GT(countPixels(reflected, text.height(), reflected.height(), faded), 0);
    }
};

TEST_F(TextImagedAsShown, TypedTextWithoutAColourImagesInTheWhiteItIsShownInOnADarkViewer)
{
    selectAllAndDelete();
    type(QStringLiteral("Hello"));
    EXPECT_EQ(view().palette().color(QPalette::Base), QColor(Qt::black));
    EXPECT_GT(shownIn(Qt::white), 0);
    imageText();
    expectImagedIn(Qt::white, Qt::black);
}

TEST_F(TextImagedAsShown, PastedPlainTextImagesInTheColourItIsShownIn)
{
    selectAllAndDelete();
    pasteText(QStringLiteral("Pasted"));
    EXPECT_EQ(view().toPlainText(), QStringLiteral("Pasted"));
    imageText();
    expectImagedIn(Qt::white, Qt::black);
}

TEST_F(TextImagedAsShown, OnALightViewerTextWithoutAColourIsShownAndImagedDark)
{
    chooseViewerColor(Qt::white);
    ASSERT_EQ(controller().backgroundColorString(), QStringLiteral("#FFFFFF"));
    selectAllAndDelete();
    type(QStringLiteral("Dark ink"));
    EXPECT_EQ(view().palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_GT(shownIn(Qt::black), 0);
    imageText();
    expectImagedIn(Qt::black, Qt::white);
}

TEST_F(TextImagedAsShown, TheDefaultFontReachesThePage)
{
    selectAllAndDelete();
    type(QStringLiteral("Hg"));
    CGSize size;
    const auto page = controller().getHTMLMessage(UTF8StringEncoding, &size);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->contains(QLatin1String("font-size:48pt"))) << page->toStdString();
    EXPECT_TRUE(page->contains(QLatin1String("color:#ffffff"))) << page->toStdString();
    imageText();
    // Text of 48 points at the capture scale: taller than 48 pixels, as "H" over "g" is.
    EXPECT_GT(picture().height(), 48 * WebView::captureScale() * 0.8);
}

// Rich text from a browser or a word processor: what the box shows of it is what is imaged.
class PastedRichText : public TextRoad
{
protected:
    void pasteHtml(const QString &html)
    {
        selectAllAndDelete();
        auto *data = new QMimeData;
        data->setHtml(html);
        data->setText(QTextDocumentFragment::fromHtml(html).toPlainText());
        paste(data);
        // Shown before it is measured or imaged, as the user sees it. (With some fonts the very same
        // layout is drawn half a point wider at the capture scale once it has been on the screen.)
        QApplication::processEvents();
    }

    // The height of each block's first line in the box, in points.
    QList<double> shownLineHeights()
    {
        QList<double> heights;
        for (QTextBlock block = view().document()->begin(); block.isValid(); block = block.next())
            if (block.layout()->lineCount() > 0)
                heights.append(block.layout()->lineAt(0).height());
        return heights;
    }

    static int bandHeight(const std::pair<int, int> &band) { return band.second - band.first; }
};

// Headings, <big>, <small> and <font size> are sized relative to the box's font; the page must not size
// them relative to a font of its own.
TEST_F(PastedRichText, RelativeSizesImageAtTheSizeTheBoxShows)
{
    pasteHtml(QStringLiteral("<h1>Hh</h1><p>Hh</p><p><big>Hh</big></p><p><small>Hh</small></p>"));
    const QList<double> shown = shownLineHeights();
    ASSERT_EQ(shown.size(), 4);
    // The box shows the heading at twice the text's size, larger text larger, smaller text smaller.
    ASSERT_GT(shown[0], 1.6 * shown[1]);
    ASSERT_GT(shown[2], shown[1]);
    ASSERT_LT(shown[3], shown[1]);

    imageText();
    ASSERT_TRUE(takeAlerts().isEmpty());
    ASSERT_TRUE(m_newPicture);
    const Bitmap text = picture();
    const QList<std::pair<int, int>> bands = inkBands(text);
    ASSERT_EQ(bands.size(), 4);
    // "Hh" in each line: the ink's height grows with the font's size as the box's lines do.
    const double body = bandHeight(bands[1]);
    for (int line : { 0, 2, 3 })
        EXPECT_NEAR(bandHeight(bands[line]) / body, shown[line] / shown[1], 0.1)
            << "line " << line << ": " << bandHeight(bands[line]) << " against " << body;
    // Everything in the colour the box shows text without one in.
    EXPECT_GT(countPixels(text, 0, text.height(), solid(Qt::white)), 0);
}

// A list's bullets and numbers are shown in the text's colour; they are imaged in it too, not in a
// black that the dark page keys away.
TEST_F(PastedRichText, ListMarkersAreImagedAsShown)
{
    pasteHtml(QStringLiteral("<p>Item</p>"));
    imageText();
    ASSERT_TRUE(takeAlerts().isEmpty());
    const int plainWidth = picture().width();

    for (const QString &list :
         { QStringLiteral("<ul><li>Item</li></ul>"), QStringLiteral("<ol><li>Item</li></ol>") }) {
        SCOPED_TRACE(list.toStdString());
        pasteHtml(list);
        ASSERT_NE(view().document()->begin().textList(), nullptr);
        imageText();
        ASSERT_TRUE(takeAlerts().isEmpty());
        ASSERT_TRUE(m_newPicture);
        const Bitmap text = picture();
        // The marker stands left of the word, apart from it: the picture is wider by at least the gap.
        EXPECT_GT(text.width(), plainWidth + 10);
        // And it is white, as shown: solid white ink within the picture's first columns.
        int markerInk = 0;
        for (int y = 0; y < text.height(); ++y)
            for (int x = 0; x < text.width() - plainWidth; ++x)
                if (solid(Qt::white)(text.row(y) + x * 4))
                    ++markerInk;
        EXPECT_GT(markerInk, 0);
    }
}

// Pasted rich text of every common kind: the text view's own layout, drawn at the capture scale on its
// page, takes the same room as the imaged picture. (A block's background and a rule span the page's
// width, which is not the box's, so they are left out.)
TEST_F(PastedRichText, EveryKindOfRichTextTakesTheRoomItIsShownIn)
{
    const char *const samples[] = {
        "<p>Plain</p>",
        "<h2>Heading two</h2>",
        "<p>a<sup>sup</sup> b<sub>sub</sub></p>",
        "<table border=1 cellpadding=8><tr><td>c1</td><td>c2</td></tr></table>",
        "<blockquote>quoted</blockquote>",
        "<pre>pre  formatted</pre>",
        "<p style='letter-spacing:10px'>spaced</p>",
        "<p style='line-height:200%'>l1<br>l2</p>",
        "<p><s>strike</s> <u>under</u> <span style='text-decoration:overline'>over</span></p>",
        "<ul><li>one<ul><li>two</li></ul></li></ul>",
        "<p style='font-size:20px'>px size</p>",
        "<p style='font-size:2em'>em size</p>",
        "<p><font size='1'>one</font> <font size='+2'>plus</font></p>",
        "<p style='font-family:monospace'>mono</p>",
        "<p>tab\there</p>",
        "<p style='text-indent:40px'>indent</p>",
        "<p style='margin-left:60px'>margin</p>",
    };
    const qreal scale = WebView::captureScale();
    for (const char *html : samples) {
        SCOPED_TRACE(html);
        pasteHtml(QString::fromUtf8(html));
        std::unique_ptr<QTextDocument> shown(view().document()->clone());
        shown->setTextWidth(-1);
        const QColor page = view().palette().color(QPalette::Base);
        QImage drawn((shown->size() * scale).toSize() + QSize(2, 2), QImage::Format_RGB32);
        drawn.fill(page);
        {
            QPainter painter(&drawn);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            painter.scale(scale, scale);
            QAbstractTextDocumentLayout::PaintContext context;
            context.palette = view().palette();
            shown->documentLayout()->draw(&painter, context);
        }
        QRect ink;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (QColor(drawn.pixel(x, y)) != page)
                    ink |= QRect(x, y, 1, 1);

        imageText();
        ASSERT_TRUE(takeAlerts().isEmpty());
        ASSERT_TRUE(m_newPicture);
        EXPECT_EQ(QSize(picture().width(), picture().height()), ink.size());
    }
}

// The box breaks lines only where the text does, as the image does.
TEST_F(TextRoad, TheTextViewShowsTheLinesAsTheyImage)
{
    selectAllAndDelete();
    type(QStringLiteral("Hello Lustrava"));
    QTest::keyClick(&view(), Qt::Key_Return);
    type(QStringLiteral("Second line"));
    int lines = 0;
    for (QTextBlock block = view().document()->begin(); block.isValid(); block = block.next())
        lines += block.layout()->lineCount();
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(view().lineWrapMode(), QTextEdit::NoWrap);
    // Wider than the box: it scrolls sideways instead.
    ASSERT_LT(view().viewport()->width(), 14 * 48);
    EXPECT_GT(view().horizontalScrollBar()->maximum(), 0);

    imageText();
    EXPECT_TRUE(takeAlerts().isEmpty());
    EXPECT_EQ(inkBands(picture()).size(), 2);
}

TEST_F(TextRoad, ALineBeyondThePageBoundIsRefusedAndNothingIsWritten)
{
    selectAllAndDelete();
    pasteText(QString(QStringLiteral("Reflections ")).repeated(400));
    const ImageRef before = controller().model.image;
    imageText();
    const QList<Shown> shown = takeAlerts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.front().text, QStringLiteral("The text is too large to image."));
    EXPECT_TRUE(shown.front().informative.contains(QStringLiteral("131,072 × 32,768")))
        << shown.front().informative.toStdString();
    EXPECT_TRUE(QDir(m_temp).isEmpty());
    EXPECT_EQ(controller().model.image, before);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(TextRoad, ALongLineIsImagedWithABusyCursorAndTheWindowServedBetweenSteps)
{
    selectAllAndDelete();
    pasteText(QString(QStringLiteral("Reflections ")).repeated(90));
    std::vector<Qt::CursorShape> cursors;
    int turns = 0;
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] {
        ++turns;
        if (const QCursor *cursor = QApplication::overrideCursor())
            cursors.push_back(cursor->shape());
    });
    turn.start(0);
    imageText();
    turn.stop();
    EXPECT_TRUE(takeAlerts().isEmpty());
    ASSERT_TRUE(m_newPicture);
    // The page is drawn in bands of 512 points, and the event loop is served after each.
    const Bitmap text = picture();
    EXPECT_GT(turns, text.width() / int(512 * WebView::captureScale()));
    ASSERT_FALSE(cursors.empty());
    EXPECT_EQ(std::count(cursors.begin(), cursors.end(), Qt::WaitCursor), qsizetype(cursors.size()));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(inkBands(text).size(), 1);
}

TEST(TextRoadStart, TheSampleTextIsShownFromItsStartAndItsTimerIsPrecise)
{
    QTemporaryDir dir;
    MainInterface ui = loadMainInterface(dir.filePath(QStringLiteral("lustrava.conf")));
    ui.window->resize(1100, 760);
    ui.window->show();
    QApplication::processEvents();
    QTextEdit &view = *ui.controller->textView;
    EXPECT_EQ(view.textCursor().position(), 0);
    EXPECT_EQ(view.horizontalScrollBar()->value(), 0);
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    // The first letter is at the view's left edge, not scrolled out of it.
    const QRect first = view.cursorRect(QTextCursor(view.document()));
    EXPECT_GE(first.left(), 0);
    EXPECT_LE(first.left(), int(view.document()->documentMargin()) + 1);
    ASSERT_NE(ui.controller->clearTextTimer, nullptr);
    EXPECT_EQ(ui.controller->clearTextTimer->timerType(), Qt::PreciseTimer);
    ui.controller.reset();
}

TEST_F(TextRoad, TheTrimAlertNamesTheTextColourAndTheBackgroundColour)
{
    // The sample text is white; so is the viewer now.
    chooseViewerColor(Qt::white);
    imageText();
    const QList<Shown> shown = takeAlerts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.front().text, QStringLiteral("The image could not be trimmed."));
    EXPECT_EQ(
        shown.front().informative,
        QStringLiteral("If you are imaging text, make sure its color is not the same as the background color "
                       "of the image viewer. The text is #FFFFFF; the background is #FFFFFF."));
}

// The page and the picture are written into the temporary folder; whatever its name holds, the page's
// address names that page, and the text is imaged.
TEST_F(TextRoad, TextIsImagedWhateverTheTemporaryFolderIsCalled)
{
    const char *const folders[] = {
        "with blanks", "100%", "%41", "a#b", "why?", "\u00e9t\u00e9 \u65e5\u672c", "%2F #?%",
    };
    QPushButton &imageTextButton = *ui.window->ui.imageTextButton;
    for (const char *name : folders) {
        SCOPED_TRACE(name);
        const QString folder = m_dir.filePath(QString::fromUtf8(name));
        ASSERT_TRUE(QDir().mkpath(folder));
        qputenv("TMPDIR", QFile::encodeName(folder));
        selectAllAndDelete();
        type(QStringLiteral("Hello"));
        const ImageRef before = controller().model.image;
        QTest::mouseClick(&imageTextButton, Qt::LeftButton);

        const QList<Shown> shown = takeAlerts();
        EXPECT_TRUE(shown.isEmpty()) << (shown.isEmpty() ? "" : shown.front().text.toStdString());
        if (!controller().model.image || controller().model.image == before) {
            ADD_FAILURE() << "no new picture";
            continue;
        }
        const Bitmap text = picture();
        EXPECT_GT(countPixels(text, 0, text.height(), solid(Qt::white)), 0);
        // Both files went where the folder is, not into a folder the name was mistaken for.
        EXPECT_EQ(QDir(folder).entryList({ QStringLiteral("*.html") }, QDir::Files).size(), 1);
        EXPECT_EQ(QFileInfo(controller().model.image->filePath()).absolutePath(),
                  QDir(folder).absolutePath());
    }
}

class SampleText : public TextRoad
{
protected:
    const QString sample = QStringLiteral("Enter text for imaging here");

    // The place of the cursor before the character at position, in the view's viewport.
    QPoint pointAt(int position)
    {
        QTextCursor cursor(view().document());
        cursor.setPosition(position);
        return view().cursorRect(cursor).center();
    }
};

TEST_F(SampleText, AClickIntoItSelectsItSoTypingReplacesIt)
{
    ASSERT_EQ(view().toPlainText(), sample);
    QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, pointAt(6));
    EXPECT_EQ(view().textCursor().selectedText(), sample);
    // A click is no edit: the sample's timer runs on.
    ASSERT_NE(controller().clearTextTimer, nullptr);
    EXPECT_TRUE(controller().clearTextTimer->isActive());

    type(QStringLiteral("Hi"));
    EXPECT_EQ(view().toPlainText(), QStringLiteral("Hi"));
    EXPECT_EQ(controller().clearTextTimer, nullptr);

    // The user's own text: a click places the cursor, and typing goes there.
    QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, pointAt(1));
    EXPECT_FALSE(view().textCursor().hasSelection());
    type(QStringLiteral("o"));
    EXPECT_EQ(view().toPlainText(), QStringLiteral("Hoi"));
}

TEST_F(SampleText, ADragSelectsThePartDraggedOver)
{
    QTest::mousePress(view().viewport(), Qt::LeftButton, {}, pointAt(0));
    QTest::mouseMove(view().viewport(), pointAt(5));
    QTest::mouseRelease(view().viewport(), Qt::LeftButton, {}, pointAt(5));
    EXPECT_EQ(view().textCursor().selectedText(), QStringLiteral("Enter"));
}

TEST_F(SampleText, ATabOntoItSelectsIt)
{
    QWidget *before = view().previousInFocusChain();
    while (before && !(before->focusPolicy() & Qt::TabFocus && before->isVisible() && before->isEnabled()))
        before = before->previousInFocusChain();
    ASSERT_NE(before, nullptr);
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &view());
    EXPECT_EQ(view().textCursor().selectedText(), sample);
    type(QStringLiteral("Typed"));
    EXPECT_EQ(view().toPlainText(), QStringLiteral("Typed"));
}

} // namespace
