/*
 * Checks how a colour picked in the panel reaches the model, the viewer, the text field and the
 * stored settings. The tests launch, open the panel with backgroundColor() and then set its
 * current colour in code, which stands for a pick by the user. Where a pick lands depends on the
 * focus: on the selected text when the text view has it, otherwise on the background. A second
 * launch() within a test plays the restart and reads back what the first run stored.
 */
#include "LaunchFixture.h"

#include "adapters/dialogs/ColorPanel.h"

#include <QColorDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

class BackgroundColour : public LaunchFixture
{
protected:
    // The panel is a window of its own and no child of the main one, so it is looked up among the
    // top-level widgets. The result is null when no colour dialog exists, and a dialog that is
    // hidden is found as well.
    QColorDialog *panel()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QColorDialog *>(widget))
                return dialog;
        return nullptr;
    }
    QString field() { return controller().resultViewBackgroundColorTextField->text(); }
};

} // namespace

TEST_F(BackgroundColour, PanelStaysOpenAndAppliesEachPickLive)
{
    launch();
    controller().backgroundColor();
    QColorDialog *dialog = panel();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_TRUE(dialog->testOption(QColorDialog::ShowAlphaChannel));
    // Moves the focus away from the text view, which would otherwise take the picks for its text.
    controller().resultViewBackgroundColorTextField->setFocus();

    // The first pick is half transparent: its alpha of 128 must reach the model and the viewer,
    // while the field writes only red, green and blue, so 0, 128, 255 reads #0080FF.
    const QColor picks[] = { QColor(0, 128, 255, 128), QColor(10, 20, 30) };
    const char *const strings[] = { "#0080FF", "#0A141E" };
    for (int i = 0; i < 2; ++i) {
        const qint64 before = shownKey();
        dialog->setCurrentColor(picks[i]);
        EXPECT_EQ(controller().model.resultViewBackgroundColor, Color::fromQColor(picks[i]));
        EXPECT_EQ(viewer().backgroundColor(), Color::fromQColor(picks[i]));
        EXPECT_EQ(field(), QLatin1String(strings[i]));
        EXPECT_NE(shownKey(), before); // rebuilt, though the composite is not filled
        EXPECT_TRUE(dialog->isVisible());
    }
}

TEST_F(BackgroundColour, PickWhileTheTextViewHasTheFocusColoursTheSelectedText)
{
    launch();
    controller().backgroundColor();
    QColorDialog *dialog = panel();
    ASSERT_NE(dialog, nullptr);
    dialog->setCurrentColor(Qt::black);
    // Leaves the background transparent, so any red found there later could only come from the
    // pick below.
    controller().clearBackgroundColor();
    QTextEdit &text = *controller().textView;
    text.setPlainText(QStringLiteral("Reflect me"));
    QTextCursor cursor(text.document());
    cursor.select(QTextCursor::Document);
    text.setTextCursor(cursor);
    text.setFocus();
    // Asks the window rather than the application, because a window remembers its focus widget
    // even when it is not the active one.
    ASSERT_EQ(ui.window->focusWidget(), &text);

    const qint64 before = shownKey();
    dialog->setCurrentColor(QColor(200, 0, 0));
    EXPECT_EQ(controller().model.resultViewBackgroundColor, Color::clear());
    EXPECT_EQ(viewer().backgroundColor(), Color::clear());
    // The cleared colour reads as black, since the field leaves out the alpha.
    EXPECT_EQ(field(), QStringLiteral("#000000"));
    EXPECT_EQ(shownKey(), before);
    EXPECT_EQ(text.textCursor().charFormat().foreground().color(), QColor(200, 0, 0));
}

TEST_F(BackgroundColour, SurvivesARestartBesideItsSwitch)
{
    // Stored before the launch so that the controller starts with the switch on; the corner pixel
    // checked further down is filled only then.
    storeRaw(QStringLiteral("applyBackgroundColor"), QStringLiteral("true"));
    launch();
    controller().backgroundColor();
    controller().resultViewBackgroundColorTextField->setFocus(); // not the text view's colour
    // These fractions fall on whole 8-bit steps: 0.2, 0.6 and 0.8 of 255 are 51, 153 and 204, or
    // 33, 99 and CC in hex. The pixel check can therefore ask for equality.
    panel()->setCurrentColor(QColor::fromRgbF(0.2f, 0.6f, 0.8f, 1));
    EXPECT_EQ(field(), QStringLiteral("#3399CC"));
    const Color taken = controller().model.resultViewBackgroundColor; // as the panel gives it

    launch();
    // The channels are compared exactly, so storing and reading back may not round them.
    EXPECT_EQ(controller().model.resultViewBackgroundColor.red, taken.red);
    EXPECT_EQ(controller().model.resultViewBackgroundColor.green, taken.green);
    EXPECT_EQ(controller().model.resultViewBackgroundColor.blue, taken.blue);
    EXPECT_EQ(controller().model.resultViewBackgroundColor.alpha, taken.alpha);
    EXPECT_EQ(field(), QStringLiteral("#3399CC"));
    EXPECT_TRUE(controller().applyBackgroundColorButton->isChecked());
    // The composite is filled with it: the corner beside the tilted picture.
    const QImage shown = viewer().image().image().convertToFormat(QImage::Format_RGBA8888);
    EXPECT_EQ(shown.pixelColor(0, 0), QColor::fromRgbF(0.2f, 0.6f, 0.8f, 1).toRgb());

    // Clearing is remembered too; the reflection settings' keys are as they were.
    controller().clearBackgroundColor();
    launch();
    EXPECT_EQ(controller().model.resultViewBackgroundColor.alpha, 0);
    EXPECT_EQ(controller().settings().floatValue(QStringLiteral("perspectiveHeight")), 100.0f);

    // Nonsense under the key counts as missing: black.
    close();
    // Written while no window is open, so the next launch meets it as a value left by an earlier
    // run.
    storeRaw(QStringLiteral("backgroundColor"), QStringLiteral("purple"));
    launch();
    EXPECT_EQ(field(), QStringLiteral("#000000"));
    // The alpha tells the default black from the cleared colour, as both read #000000 in the
    // field.
    EXPECT_EQ(controller().model.resultViewBackgroundColor.alpha, 1);
}

TEST_F(BackgroundColour, ResetKeepsTheColourAndOpenRecent)
{
    const QString photo = m_dir.filePath(QStringLiteral("kept.png"));
    QImage picture(13, 7, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(photo));
    launch();
    controller().openFile(photo);
    controller().backgroundColor();
    ASSERT_NE(panel(), nullptr);
    panel()->setCurrentColor(QColor(0, 170, 0));
    panel()->close();

    // Reset puts the reflection settings back; the colour shown and the photos opened are no settings of
    // the reflection.
    QTest::mouseClick(ui.window->ui.resetButton, Qt::LeftButton);
    EXPECT_EQ(field(), QStringLiteral("#00AA00"));

    launch();
    EXPECT_EQ(field(), QStringLiteral("#00AA00"));
    // Only the photo opened by hand is listed; the built-in picture shown at launch does not count
    // as recent.
    EXPECT_EQ(controller().recentFiles().paths(), QStringList { photo });
}
