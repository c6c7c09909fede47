// The format bar and its shortcuts, driven as the user does, and what they do to the imaged text.
#include "TextRoadFixture.h"

#include <QAction>
#include <QComboBox>
#include <QFontComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QTextBlock>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

// The tests never call launch() themselves and count on the base fixture to have the window, the
// text view and the bar ready. Formats are read through separate cursors, so looking at the text
// does not disturb the selection; moveTo() alone changes the view's cursor.
class FormatBarTest : public TextRoad
{
protected:
    // Two lines of different lengths in the default style.
    void typeTwoLines()
    {
        selectAllAndDelete();
        type(QStringLiteral("A long first line"));
        // Return starts a new block, and alignment belongs to blocks, so each of the two lines
        // carries its own.
        QTest::keyClick(&view(), Qt::Key_Return);
        type(QStringLiteral("short"));
    }

    // A cursor reports the format of the character before it, so position 3 reads the third
    // character. At the start of a block that is not empty it reads the character after it
    // instead.
    QTextCharFormat formatAt(int position)
    {
        QTextCursor cursor(view().document());
        cursor.setPosition(position);
        return cursor.charFormat();
    }

    // Drops any selection, and setting the cursor on the view is what makes the bar show the
    // format at the new place.
    void moveTo(int position)
    {
        QTextCursor cursor(view().document());
        cursor.setPosition(position);
        view().setTextCursor(cursor);
    }

    // Finds the button through its default action, as the bar hands out actions only. The result
    // is null when no button carries the action.
    QToolButton *buttonOf(QAction *action)
    {
        for (QToolButton *button : bar().findChildren<QToolButton *>())
            if (button->defaultAction() == action)
                return button;
        return nullptr;
    }

    // Counts pixels whose fourth byte, the alpha, is not zero, so the result measures how much the
    // letters cover whatever their colour.
    int inkOf(const Bitmap &bitmap)
    {
        return countPixels(bitmap, 0, bitmap.height(), [](const uchar *p) { return p[3] != 0; });
    }
};

TEST_F(FormatBarTest, SitsAboveTheTextViewWithEveryControl)
{
    ASSERT_NE(ui.window->findChild<FormatBar *>(), nullptr);
    EXPECT_TRUE(bar().isVisible());
    // Both positions are mapped to the window, since y() alone is relative to each widget's own
    // parent.
    EXPECT_LT(bar().mapTo(ui.window.get(), QPoint(0, 0)).y(),
              view().mapTo(ui.window.get(), QPoint(0, 0)).y());
    EXPECT_LE(bar().height(), 40);
    for (QAction *action :
         { bar().boldAction(), bar().italicAction(), bar().underlineAction(), bar().textColorAction(),
           bar().alignLeftAction(), bar().alignCenterAction(), bar().alignRightAction() })
        EXPECT_NE(buttonOf(action), nullptr) << action->objectName().toStdString();
    EXPECT_TRUE(bar().familyBox()->isVisible());
    EXPECT_TRUE(bar().sizeBox()->isVisible());
}

TEST_F(FormatBarTest, CtrlBMakesTheSelectionBoldAndTheImageHeavier)
{
    selectAllAndDelete();
    type(QStringLiteral("Weight"));
    imageText();
    const int normalInk = inkOf(picture());
    EXPECT_FALSE(bar().boldAction()->isChecked());

    // Typing leaves nothing selected, and without a selection the shortcut would only affect text
    // typed afterwards.
    QTest::keySequence(&view(), QKeySequence::SelectAll);
    QTest::keySequence(&view(), QKeySequence::Bold);
    EXPECT_EQ(formatAt(3).fontWeight(), QFont::Bold);
    EXPECT_TRUE(bar().boldAction()->isChecked());
    imageText();
    EXPECT_TRUE(takeAlerts().isEmpty());
    ASSERT_TRUE(m_newPicture);
    // Bold strokes cover more pixels, so this shows that the weight reached the image and not just
    // the document.
    EXPECT_GT(inkOf(picture()), normalInk);

    // Again: no longer bold.
    QTest::keySequence(&view(), QKeySequence::Bold);
    EXPECT_NE(formatAt(3).fontWeight(), QFont::Bold);
    EXPECT_FALSE(bar().boldAction()->isChecked());
}

TEST_F(FormatBarTest, ItalicAndUnderlineByShortcutAndTheBarShowsTheFormatUnderTheCursor)
{
    selectAllAndDelete();
    type(QStringLiteral("plain "));
    // With nothing selected the shortcuts set the format of what is typed next. The first word and
    // its space end at position 6, so position 9 lies in the styled word and position 3 in the
    // plain one.
    QTest::keySequence(&view(), QKeySequence::Italic);
    QTest::keySequence(&view(), QKeySequence::Underline);
    type(QStringLiteral("styled"));
    EXPECT_TRUE(formatAt(9).fontItalic());
    EXPECT_TRUE(formatAt(9).fontUnderline());
    EXPECT_FALSE(formatAt(3).fontItalic());

    moveTo(3);
    EXPECT_FALSE(bar().italicAction()->isChecked());
    EXPECT_FALSE(bar().underlineAction()->isChecked());
    moveTo(9);
    EXPECT_TRUE(bar().italicAction()->isChecked());
    EXPECT_TRUE(bar().underlineAction()->isChecked());
}

TEST_F(FormatBarTest, TheFamilyAndSizeBoxesStyleTheSelectionAndShowIt)
{
    typeTwoLines();
    QTest::keySequence(&view(), QKeySequence::SelectAll);
    imageText();
    const int tallAt48 = picture().height();

    QLineEdit *size = bar().sizeBox()->lineEdit();
    // Selects the old number so that the typed digits replace it; Return then applies the size.
    size->selectAll();
    QTest::keyClicks(size, QStringLiteral("20"));
    QTest::keyClick(size, Qt::Key_Return);
    EXPECT_EQ(formatAt(3).fontPointSize(), 20);
    // Some family other than the one shown.
    QFontComboBox *family = bar().familyBox();
    const int other = family->currentIndex() == 0 ? 1 : 0;
    const QString chosen = family->itemText(other);
    // Setting the index in code does not emit textActivated, which reports a choice by the user,
    // so the signal is sent by hand.
    family->setCurrentIndex(other);
    emit family->textActivated(chosen);
    // value(0) gives an empty string when the format names no family, so the check then fails
    // instead of reading past the list.
    EXPECT_EQ(formatAt(3).fontFamilies().toStringList().value(0), chosen);

    // Moving the cursor makes the boxes read from the text, so they cannot pass by still showing
    // what was entered.
    moveTo(0);
    moveTo(4);
    EXPECT_EQ(bar().sizeBox()->currentText(), QStringLiteral("20"));
    EXPECT_EQ(family->currentFont().family(), QFont(chosen).family());
    imageText();
    ASSERT_TRUE(m_newPicture);
    // 20 of 48 points is about 0.42 of the height; the limit of two thirds leaves room for the
    // taller lines another family may have.
    EXPECT_LT(picture().height(), tallAt48 * 2 / 3);
}

// Pasted headings, <big> and <small> carry a size relative to the text's; the size box replaces it.
TEST_F(FormatBarTest, TheSizeBoxResizesPastedHeadingsAndRelativeSizes)
{
    selectAllAndDelete();
    auto *data = new QMimeData;
    // A heading, a larger and a smaller run together make sure that the box replaces relative
    // sizes in both directions.
    data->setHtml(QStringLiteral("<h1>Title</h1><p><big>big</big> <small>small</small></p>"));
    data->setText(QStringLiteral("Title\nbig small"));
    paste(data);
    imageText();
    ASSERT_TRUE(m_newPicture);
    const int tallBefore = picture().height();

    QTest::keySequence(&view(), QKeySequence::SelectAll);
    QLineEdit *size = bar().sizeBox()->lineEdit();
    size->selectAll();
    QTest::keyClicks(size, QStringLiteral("20"));
    QTest::keyClick(size, Qt::Key_Return);
    // What the box lays the text out in: 20 points everywhere.
    for (QTextBlock block = view().document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            EXPECT_EQ(it.fragment().charFormat().font().pointSizeF(), 20)
                << it.fragment().text().toStdString();
    // Position 2 lies in the former heading, where the box would show 96 if the relative size had
    // survived.
    moveTo(2);
    EXPECT_EQ(bar().sizeBox()->currentText(), QStringLiteral("20"));
    imageText();
    ASSERT_TRUE(m_newPicture);
    // The heading drops from 96 points to 20 and the rest from around 48, so less than half the
    // height remains even if some spacing does not shrink.
    EXPECT_LT(picture().height(), tallBefore / 2);
}

// The size box shows the size the text is shown in, also where that size is relative to the text's.
TEST_F(FormatBarTest, TheSizeBoxShowsTheSizeOfPastedHeadingsAndRelativeSizes)
{
    selectAllAndDelete();
    auto *data = new QMimeData;
    data->setHtml(QStringLiteral("<h1>Title</h1><p><small>small</small> plain</p>"));
    data->setText(QStringLiteral("Title\nsmall plain"));
    paste(data);
    struct Case
    {
        int position;
        QString shown;
    };
    // The heading is twice the view's 48 points, small text 0.8 of them.
    const Case cases[] = { { 0, "96" }, { 3, "96" }, { 8, "38.4" }, { 14, "48" } };
    for (const Case &c : cases) {
        // Goes elsewhere first, so that arriving at the tested position is a real move even if the
        // cursor was already there.
        moveTo(c.position == 0 ? 1 : 0);
        moveTo(c.position);
        EXPECT_EQ(bar().sizeBox()->currentText(), c.shown) << "at " << c.position;
    }
}

TEST_F(FormatBarTest, AlignmentShortcutsMoveTheShortLineInTheImage)
{
    typeTwoLines();
    QTest::keySequence(&view(), QKeySequence::SelectAll);
    struct Case
    {
        QKeySequence keys;
        Qt::Alignment alignment;
        QAction *(FormatBar::*action)() const;
    };
    // Left comes last because text starts out left aligned; tried first, its shortcut would prove
    // nothing.
    const Case cases[] = {
        { QKeySequence(Qt::CTRL | Qt::Key_E), Qt::AlignHCenter, &FormatBar::alignCenterAction },
        { QKeySequence(Qt::CTRL | Qt::Key_R), Qt::AlignRight, &FormatBar::alignRightAction },
        { QKeySequence(Qt::CTRL | Qt::Key_L), Qt::AlignLeft, &FormatBar::alignLeftAction },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys.toString().toStdString());
        // The selection made before the loop has to last through all rounds, since each shortcut
        // must reach both blocks.
        QTest::keySequence(&view(), c.keys);
        for (QTextBlock block = view().document()->begin(); block.isValid(); block = block.next())
            EXPECT_EQ(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, c.alignment);
        EXPECT_TRUE((bar().*c.action)()->isChecked());

        imageText();
        ASSERT_TRUE(m_newPicture);
        const Bitmap text = picture();
        // Each band is a range of rows with ink, one for each line of text, with the long line
        // first.
        const QList<std::pair<int, int>> bands = inkBands(text);
        ASSERT_EQ(bands.size(), 2);
        const auto [longLeft, longRight] = inkColumns(text, bands[0]);
        const auto [shortLeft, shortRight] = inkColumns(text, bands[1]);
        // Guards the measurement: if the short line were nearly as long as the other, its left,
        // centred and right places would lie too close together to tell apart.
        ASSERT_LT(shortRight - shortLeft, (longRight - longLeft) / 2);
        // Within a letter's side bearing of the alignment edge; the other edges lie far apart.
        const int bearing = 12;
        // The room the short line can move in. With widths of 400 and 120 it is 280, so against
        // the long line's left edge the short one starts at 0 when left aligned, at 140 when
        // centred and at 280 when right aligned, each give or take the bearing.
        const int gap = (longRight - longLeft) - (shortRight - shortLeft);
        if (c.alignment == Qt::AlignLeft) {
            EXPECT_LE(std::abs(shortLeft - longLeft), bearing);
        } else if (c.alignment == Qt::AlignRight) {
            EXPECT_LE(std::abs(shortRight - longRight), bearing);
            EXPECT_GE(shortLeft - longLeft, gap - bearing);
        } else {
            // The sums of the edges are twice the centres, which avoids halving and is why the
            // tolerance is doubled too.
            EXPECT_LE(std::abs((shortLeft + shortRight) - (longLeft + longRight)), 2 * bearing);
            EXPECT_GE(shortLeft - longLeft, gap / 2 - bearing);
        }
    }
}

TEST_F(FormatBarTest, TheTextColourButtonOpensThePanelForTheText)
{
    selectAllAndDelete();
    type(QStringLiteral("Red"));
    QTest::keySequence(&view(), QKeySequence::SelectAll);
    QToolButton *button = buttonOf(bar().textColorAction());
    ASSERT_NE(button, nullptr);
    // Opened from the bar, the panel must serve the selected text, although the same panel also
    // sets the viewer's background.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(ColorPanel::shared().isVisible());
    pickInPanel(QColor(255, 0, 0));
    EXPECT_EQ(formatAt(1).foreground().color(), QColor(255, 0, 0));
    // The viewer keeps its colour; the bar shows the text's.
    EXPECT_EQ(controller().backgroundColorString(), QStringLiteral("#000000"));
    // The action carries the colour as its data, which makes the colour shown by the bar readable
    // here.
    EXPECT_EQ(bar().textColorAction()->data().value<QColor>(), QColor(255, 0, 0));

    imageText();
    EXPECT_TRUE(takeAlerts().isEmpty());
    ASSERT_TRUE(m_newPicture);
    const Bitmap text = picture();
    // Red must be present and white absent: the first shows that the pick reached the image, the
    // second that no part of the text was left white.
    EXPECT_GT(countPixels(text, 0, text.height(), solid(QColor(255, 0, 0))), 0);
    EXPECT_EQ(countPixels(text, 0, text.height(), solid(Qt::white)), 0);
}

} // namespace
