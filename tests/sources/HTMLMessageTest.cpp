/*
 * Follows styled text on its way to an HTML page: the document is written as HTML, its body style
 * is moved into an inner element, and the bare body tag that remains is given a background colour.
 * The order matters, because the background is only added to a body tag without attributes. Most
 * results are read back into a second text document, so the tests compare formats rather than
 * markup. The text's size is measured along with the message and must describe the unwrapped text.
 */
#include "sources/HTMLMessage.h"
#include "sources/StyledTextHTML.h"
#include "sources/TextMeasure.h"

#include "adapters/web/DataURL.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace lustrava {
namespace {

TEST(BodyBackground, RewritesEveryBareBodyTagInAnyCaseAndNoOther)
{
    struct Case
    {
        const char *html;
        const char *expected;
    };
    // The opening tag is rewritten in lower case whatever its case was, while closing tags keep
    // theirs. A tag that already has an attribute stays as it is, even if that attribute is no
    // background.
    const Case cases[] = {
        { "<html><body>x</body></html>", "<html><body bgcolor=\"#12AB0F\">x</body></html>" },
        { "<HTML><BODY>x</BODY></HTML>", "<HTML><body bgcolor=\"#12AB0F\">x</BODY></HTML>" },
        { "<Body>a</Body><bOdY>b", "<body bgcolor=\"#12AB0F\">a</Body><body bgcolor=\"#12AB0F\">b" },
        { "<body style=\"color:red\">x</body>", "<body style=\"color:red\">x</body>" },
        { "<body bgcolor=\"#FFFFFF\">x</body>", "<body bgcolor=\"#FFFFFF\">x</body>" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(withBodyBackground(QString::fromUtf8(c.html), QStringLiteral("#12AB0F")).toStdString(),
                  c.expected);
}

// A document styled as the text view lets the user style it.
class StyledText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Neither text below sets everything: the first has no font of its own and takes this one,
        // and the second has no colour. The tests rely on both gaps.
        document.setDefaultFont(QFont(QStringLiteral("Times"), 48));
        QTextCursor cursor(&document);
        QTextCharFormat red;
        red.setForeground(QColor(0xff, 0x10, 0x20));
        red.setFontWeight(QFont::Bold);
        cursor.insertText(QStringLiteral("First line"), red);
        QTextBlockFormat centred;
        centred.setAlignment(Qt::AlignHCenter);
        // Starts the second block; the first text went into the block that an empty document
        // already has.
        cursor.insertBlock(centred);
        QTextCharFormat small;
        small.setFontPointSize(20);
        small.setFontItalic(true);
        small.setFontUnderline(true);
        small.setFontFamilies({ QStringLiteral("Courier") });
        cursor.insertText(QStringLiteral("second"), small);
    }

    QTextCharFormat formatAt(const QTextDocument &doc, int block, int offset = 1)
    {
        // A cursor reports the format of the character before it, so an offset of 1 reads the
        // first character of the block.
        QTextCursor cursor(doc.findBlockByNumber(block));
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, offset);
        return cursor.charFormat();
    }

    QTextDocument document;
};

TEST_F(StyledText, WritesABareBodyTagAndKeepsTheStylesThroughTheRoundTrip)
{
    const QString html = styledTextHTML(document);
    // The background step depends on this: a body tag that kept its style attribute would be
    // passed over and the page would get no colour.
    EXPECT_EQ(html.count(QStringLiteral("<body>")), 1);
    EXPECT_FALSE(html.contains(QRegularExpression(QStringLiteral("<body\\s"))));

    QTextDocument read;
    read.setHtml(html);
    ASSERT_EQ(read.blockCount(), 2);
    EXPECT_EQ(read.findBlockByNumber(0).text(), QStringLiteral("First line"));
    EXPECT_EQ(read.findBlockByNumber(1).text(), QStringLiteral("second"));
    // The mask drops the other alignment bits, so only the horizontal part is compared.
    EXPECT_EQ(read.findBlockByNumber(1).blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);

    const QTextCharFormat first = formatAt(read, 0);
    EXPECT_EQ(first.foreground().color(), QColor(0xff, 0x10, 0x20));
    EXPECT_EQ(first.fontWeight(), QFont::Bold);
    // The default font reaches the text from the element that took it over from the body tag.
    EXPECT_EQ(first.font().family(), QStringLiteral("Times"));
    EXPECT_EQ(first.font().pointSizeF(), 48);

    const QTextCharFormat second = formatAt(read, 1);
    // The second text's own size must win over the 48 points inherited from the enclosing element.
    EXPECT_EQ(second.font().pointSizeF(), 20);
    EXPECT_TRUE(second.fontItalic());
    EXPECT_TRUE(second.fontUnderline());
    EXPECT_EQ(second.fontFamilies().toStringList().value(0), QStringLiteral("Courier"));
}

TEST_F(StyledText, EmbedsPastedPicturesAsDataAddresses)
{
    QImage picture(6, 4, QImage::Format_ARGB32);
    picture.fill(QColor(0, 200, 0));
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    // The document stores the picture as a resource under a generated name, which means nothing
    // outside this document. The written page therefore has to carry the bytes itself.
    cursor.insertImage(picture);

    const QString html = styledTextHTML(document);
    const QRegularExpressionMatch source
        = QRegularExpression(QStringLiteral("<img src=\"(data:[^\"]+)\"")).match(html);
    ASSERT_TRUE(source.hasMatch()) << html.toStdString();
    // Decoding the address and loading the bytes shows that the embedded data is a complete
    // picture, not just a well-formed address.
    const auto content = decodeDataURL(QUrl(source.captured(1)));
    ASSERT_TRUE(content);
    const QImage embedded = QImage::fromData(content->bytes);
    EXPECT_EQ(embedded.size(), picture.size());
    EXPECT_EQ(embedded.pixelColor(3, 2), QColor(0, 200, 0));
    // The text view's own document is left as it was.
    EXPECT_FALSE(document.toHtml().contains(QLatin1String("data:")));
}

TEST_F(StyledText, TextWithoutAColourIsWrittenInTheColourItIsShownIn)
{
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    // An empty format has no foreground, unlike the red text in the first block.
    cursor.insertText(QStringLiteral(" plain"), QTextCharFormat());
    for (const QColor &shown : { QColor(Qt::white), QColor(Qt::black), QColor(0x12, 0x34, 0x56) }) {
        SCOPED_TRACE(shown.name().toStdString());
        QTextDocument read;
        read.setHtml(styledTextHTML(document, shown));
        // The explicit colour stays; the colourless text takes the shown one, and so does "second".
        EXPECT_EQ(formatAt(read, 0).foreground().color(), QColor(0xff, 0x10, 0x20));
        // The second block now reads "second plain". Offset 10 reads the "a" of "plain" and offset
        // 2 below reads the "e" of "second".
        const QTextCharFormat plain = formatAt(read, 1, 10);
        // A brush without a style still reports black as its colour, so without this check the
        // black case would pass even if no colour had been written.
        ASSERT_NE(plain.foreground().style(), Qt::NoBrush);
        EXPECT_EQ(plain.foreground().color(), shown);
        EXPECT_EQ(formatAt(read, 1, 2).foreground().color(), shown);
    }
    // The text view's own document keeps its colourless text.
    EXPECT_EQ(formatAt(document, 1, 10).foreground().style(), Qt::NoBrush);
}

TEST_F(StyledText, PicturesAreWrittenWithTheSizeTheyAreLaidOutAt)
{
    struct Case
    {
        QSize pixels;
        qreal pixelRatio;
        double width, height; // set on the format; 0 for none
        QSizeF written;
    };
    // With no size on the format, the pixels are divided by the pixel ratio: 74 x 46 at 2 gives 37
    // x 23. With one side given, the other keeps the proportions: width 74 gives height 23 * 74 /
    // 37 = 46. With both given, they are taken as they are, even if that distorts the picture.
    const Case cases[] = {
        { { 37, 23 }, 1, 0, 0, { 37, 23 } },  { { 74, 46 }, 2, 0, 0, { 37, 23 } },
        { { 37, 23 }, 1, 74, 0, { 74, 46 } }, { { 37, 23 }, 1, 0, 46, { 74, 46 } },
        { { 37, 23 }, 1, 10, 5, { 10, 5 } },  { { 1, 1 }, 1, 0, 0, { 1, 1 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.pixels.width() << "x" << c.pixels.height() << " " << c.width);
        QTextDocument text;
        QImage picture(c.pixels, QImage::Format_ARGB32);
        picture.fill(Qt::blue);
        picture.setDevicePixelRatio(c.pixelRatio);
        text.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("pasted:1")), picture);
        QTextImageFormat format;
        format.setName(QStringLiteral("pasted:1"));
        // A side left at 0 must stay unset on the format, since a stored 0 would not be the same
        // as having no size.
        if (c.width > 0)
            format.setWidth(c.width);
        if (c.height > 0)
            format.setHeight(c.height);
        QTextCursor(&text).insertImage(format);

        QTextDocument read;
        read.setHtml(styledTextHTML(text));
        // The picture counts as one character, so the default offset of 1 lands just behind it and
        // reads its format.
        const QTextImageFormat written = formatAt(read, 0).toImageFormat();
        ASSERT_TRUE(written.isValid());
        EXPECT_TRUE(written.name().startsWith(QLatin1String("data:image/png")));
        EXPECT_DOUBLE_EQ(written.width(), c.written.width());
        EXPECT_DOUBLE_EQ(written.height(), c.written.height());
    }
}

TEST_F(StyledText, MovesTheBodyStyleInsideAndLeavesPagesWithoutOne)
{
    // The new element opens right after the body tag and closes right before the body's end, so it
    // encloses the whole content. The style text is carried over exactly, its leading space
    // included.
    EXPECT_EQ(
        withBareBodyTag(QStringLiteral("<html><body style=\" font-size:9pt;\">\n<p>x</p></body></html>")),
        QStringLiteral("<html><body><div style=\" font-size:9pt;\">\n<p>x</p></div></body></html>"));
    EXPECT_EQ(withBareBodyTag(QStringLiteral("<html><body><p>x</p></body></html>")),
              QStringLiteral("<html><body><p>x</p></body></html>"));
    EXPECT_EQ(withBareBodyTag(QStringLiteral("<p>x</p>")), QStringLiteral("<p>x</p>"));
}

TEST_F(StyledText, TheMessageIsThePageWithTheBackgroundAndTheMeasuredSize)
{
    // The size is an output. Starting from -1 shows that the call really fills it in.
    CGSize size { -1, -1 };
    const auto message = getHTMLMessage(document, UTF8StringEncoding, size, QStringLiteral("#00FF00"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->count(QStringLiteral("<body bgcolor=\"#00FF00\">")), 1);
    CGSize measured { -1, -1 };
    estimateTextSize(document, measured);
    EXPECT_EQ(size, measured);

    // Only UTF-8 is written.
    EXPECT_FALSE(getHTMLMessage(document, 1, size, QStringLiteral("#00FF00")));
}

TEST(TextMessage, AnEmptyDocumentGivesNoneAndLeavesTheSize)
{
    QTextDocument empty;
    // The caller's fallback has to survive, so neither call may touch the size when there is no
    // text to measure.
    CGSize size = fallbackTextSize;
    EXPECT_FALSE(getHTMLMessage(empty, UTF8StringEncoding, size, QStringLiteral("#000000")));
    estimateTextSize(empty, size);
    EXPECT_EQ(size, fallbackTextSize);
}

TEST(TextSize, IsTheUnwrappedExtentOfTheText)
{
    QTextDocument document;
    document.setDefaultFont(QFont(QStringLiteral("Times"), 48));
    document.setPlainText(QStringLiteral("word"));
    CGSize one;
    estimateTextSize(document, one);
    EXPECT_GT(one.width, 0);
    EXPECT_GT(one.height, 48);

    // A long line stays one line, however long; a line end adds a line.
    document.setPlainText(QString(QStringLiteral("word ")).repeated(200));
    CGSize longLine;
    estimateTextSize(document, longLine);
    // There are 200 words, each followed by a space, so the line is well over 100 times as wide as
    // a single word. Wrapping at some width would break this and the equal height below.
    EXPECT_GT(longLine.width, 100 * one.width);
    EXPECT_DOUBLE_EQ(longLine.height, one.height);

    document.setPlainText(QStringLiteral("word\nword"));
    CGSize twoLines;
    estimateTextSize(document, twoLines);
    EXPECT_DOUBLE_EQ(twoLines.width, one.width);
    // Two lines may differ from twice one line by up to 1, which leaves room for rounding in the
    // line heights.
    EXPECT_NEAR(twoLines.height, 2 * one.height, 1);
}

} // namespace
} // namespace lustrava
