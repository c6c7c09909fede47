// Edit ▸ Undo and Redo through the shown window with real keys and mouse: each step puts back the very
// preview shown before it and the settings file's value, and comes again with either redo key.
#include "LaunchFixture.h"
#include "SliderHandle.h"

#include "adapters/dialogs/ColorPanel.h"
#include "app/HelpWindow.h"
#include "app/UndoHistory.h"
#include "platform/SettingsStore.h"

#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QDir>
#include <QDropEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>
#include <QUndoStack>

#include <optional>

// Failures name the sizes and the first pixel that differs from a plain picture.
void PrintTo(const QImage &image, std::ostream *out)
{
    *out << image.width() << "x" << image.height() << " first pixel " << std::hex
         << (image.isNull() ? 0u : image.pixel(0, 0)) << " middle "
         << (image.isNull() ? 0u : image.pixel(image.width() / 2, image.height() / 2)) << std::dec;
}

using namespace lustrava;
using namespace lustrava::testing;

namespace {

const QKeySequence undoKeys(Qt::CTRL | Qt::Key_Z);
const QKeySequence redoKeys[]
    = { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y) };

class UndoRedo : public LaunchFixture
{
protected:
    void SetUp() override
    {
        launch();
        ui.window->activateWindow();
        QApplication::processEvents();
        // The side panel takes its width once shown; the preview is made again for the viewer as it is
        // then, as the window does on showing, so that each grab below is for the viewer's one size.
        controller().windowDidShow();
    }

    QSlider *slider(const QString &key) { return ui.window->findChild<QSlider *>(key + "Slider"); }
    QLineEdit *field(const QString &key) { return ui.window->findChild<QLineEdit *>(key + "TextField"); }
    QAction *action(const char *name) { return ui.window->findChild<QAction *>(QLatin1String(name)); }
    // The menu's text as the user reads it.
    QString undoText() { return action("actionUndo")->text().remove(QLatin1Char('&')); }
    QUndoStack &stack() { return controller().undoHistory().stack(); }

    // The picture the viewer shows now.
    QImage shown() { return viewer().image().image().convertToFormat(QImage::Format_RGBA8888_Premultiplied); }

    // What the settings file holds, read afresh.
    std::optional<float> filed(const QString &key) { return SettingsStore(settingsPath()).floatValue(key); }
    std::optional<bool> filedBool(const QString &key) { return SettingsStore(settingsPath()).boolValue(key); }

    // Keys go where the focus is, as the user's do; the moves' rebuild runs when the loop turns.
    static void press(const QKeySequence &keys)
    {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keySequence(focus, keys);
        QApplication::processEvents();
    }

    void type(const QString &key, const QString &text)
    {
        QLineEdit *f = field(key);
        f->setFocus();
        QTest::keyClick(f, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(f, Qt::Key_Delete);
        QTest::keyClicks(f, text);
        QTest::keyClick(f, Qt::Key_Return);
        QApplication::processEvents();
    }

    void drag(QSlider &s, int pixels)
    {
        QPoint at = handleCentre(s);
        QTest::mousePress(&s, Qt::LeftButton, {}, at);
        for (int i = 0; i < 4; ++i) {
            at += QPoint(pixels / 4, 0);
            QTest::mouseMove(&s, at);
            QApplication::processEvents(); // a real drag spans turns of the loop, each rebuilding
        }
        QTest::mouseRelease(&s, Qt::LeftButton, {}, at);
        QApplication::processEvents();
    }

    // A picture file of the test's own, one colour.
    QString picture(const QString &name, QColor colour, QSize size = QSize(40, 24))
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
};

} // namespace

// Keys on one slider, however many, are one step named after it, for every slider.
TEST_F(UndoRedo, ARunOfKeysOnASliderIsOneStepPutBackPixelForPixel)
{
    struct Case
    {
        const char *key;
        Qt::Key arrow;
        int presses;
    };
    const Case cases[] = {
        { "perspectiveWidth", Qt::Key_Right, 5 }, { "perspectiveHeight", Qt::Key_Left, 3 },
        { "offset", Qt::Key_PageUp, 2 },          { "start", Qt::Key_Right, 4 },
        { "gradient", Qt::Key_Right, 6 },         { "alpha", Qt::Key_Left, 7 },
        { "imagePerspective", Qt::Key_Right, 3 },
    };
    for (const Case &c : cases) {
        const QString key = QLatin1String(c.key);
        QSlider *s = slider(key);
        ASSERT_NE(s, nullptr) << c.key;
        s->setFocus();
        QApplication::processEvents();
        const QImage before = shown();
        const std::optional<float> filedBefore = filed(key);
        const int positionBefore = s->value();
        for (int i = 0; i < c.presses; ++i)
            press(QKeySequence(c.arrow));
        ASSERT_NE(s->value(), positionBefore) << c.key;
        const QImage after = shown();
        ASSERT_NE(after, before) << c.key;
        const QString label = QString::fromUtf8(findReflectionSetting(c.key)->label.data());
        EXPECT_EQ(undoText(), QStringLiteral("Undo ") + label) << c.key;

        press(undoKeys);
        EXPECT_EQ(s->value(), positionBefore) << c.key;
        EXPECT_EQ(shown(), before) << c.key;
        EXPECT_EQ(filed(key), filedBefore) << c.key;
        for (const QKeySequence &redo : redoKeys) {
            press(redo);
            EXPECT_EQ(shown(), after) << c.key << " " << redo.toString().toStdString();
            EXPECT_EQ(filed(key), controller().settings().floatValue(key)) << c.key;
            EXPECT_NE(filed(key), filedBefore) << c.key;
            press(undoKeys);
            EXPECT_EQ(shown(), before) << c.key;
        }
        press(redoKeys[0]); // the next case starts from here
    }
    EXPECT_EQ(stack().count(), int(std::size(cases)));
}

// A drag is a step, and keys after it on the same slider another.
TEST_F(UndoRedo, ADragAndTheKeysAfterItAreTwoSteps)
{
    QSlider &spread = *slider(QStringLiteral("perspectiveWidth"));
    spread.setFocus();
    QApplication::processEvents();
    const QImage start = shown();
    drag(spread, 80);
    const int dragged = spread.value();
    ASSERT_GT(dragged, 0);
    const QImage afterDrag = shown();
    ASSERT_NE(afterDrag, start);
    press(QKeySequence(Qt::Key_Right));
    press(QKeySequence(Qt::Key_Right));
    ASSERT_NE(shown(), afterDrag);
    EXPECT_EQ(stack().count(), 2);

    press(undoKeys);
    EXPECT_EQ(spread.value(), dragged);
    EXPECT_EQ(shown(), afterDrag);
    EXPECT_EQ(filed(QStringLiteral("perspectiveWidth")), float(dragged) / 10);
    press(undoKeys);
    EXPECT_EQ(shown(), start);
    EXPECT_EQ(filed(QStringLiteral("perspectiveWidth")), 0.0f);
    EXPECT_FALSE(action("actionUndo")->isEnabled());
    EXPECT_EQ(undoText(), QStringLiteral("Undo"));
}

// Keys that take a slider back where the run began leave nothing to undo; the step before stays.
TEST_F(UndoRedo, ARunThatEndsWhereItBeganIsNoStep)
{
    type(QStringLiteral("gradient"), QStringLiteral("12"));
    QSlider &fade = *slider(QStringLiteral("start"));
    fade.setFocus();
    QApplication::processEvents();
    const QImage before = shown();
    press(QKeySequence(Qt::Key_Right));
    press(QKeySequence(Qt::Key_Right));
    press(QKeySequence(Qt::Key_Left));
    press(QKeySequence(Qt::Key_Left));
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(stack().count(), 1);
    EXPECT_EQ(undoText(), QStringLiteral("Undo Fade"));
}

// A preview made again with nothing changed (full screen rebuilds it) is the one undo brings back.
TEST_F(UndoRedo, APreviewRemadeWithoutAChangeIsTheOneUndoneTo)
{
    controller().windowDidEnterFullScreen();
    const QImage before = shown();
    type(QStringLiteral("perspectiveWidth"), QStringLiteral("40"));
    ASSERT_NE(shown(), before);
    viewer().setFocus();
    press(undoKeys);
    EXPECT_EQ(shown(), before);
}

// A typed value is a step; Ctrl+Z in the field, once the value is taken, undoes it, and typing that has
// not been taken is the field's own to undo.
TEST_F(UndoRedo, TypedValuesAreAStepEach)
{
    const QString height = QStringLiteral("perspectiveHeight");
    const QImage start = shown();
    type(height, QStringLiteral("37"));
    const QImage at37 = shown();
    type(height, QStringLiteral("150"));
    ASSERT_NE(shown(), at37);
    EXPECT_EQ(undoText(), QStringLiteral("Undo Height"));
    EXPECT_EQ(stack().count(), 2);

    ASSERT_EQ(QApplication::focusWidget(), field(height));
    press(undoKeys);
    EXPECT_EQ(field(height)->text(), QStringLiteral("37.000000"));
    EXPECT_EQ(shown(), at37);
    EXPECT_EQ(filed(height), 37.0f);

    // Typing in progress: Ctrl+Z takes back the keys, the settings stay.
    QTest::keyClicks(field(height), QStringLiteral("5"));
    press(undoKeys);
    EXPECT_EQ(field(height)->text(), QStringLiteral("37.000000"));
    EXPECT_EQ(stack().index(), 1);
    EXPECT_EQ(filed(height), 37.0f);

    press(undoKeys);
    EXPECT_EQ(shown(), start);
    EXPECT_EQ(filed(height), 100.0f);
}

// The tick box, a colour from the panel, the clear button and Reset are steps of their own.
TEST_F(UndoRedo, BackgroundColourTickBoxAndReset)
{
    QCheckBox &tick = *controller().applyBackgroundColorButton;
    const QImage start = shown();
    tick.setFocus();
    press(QKeySequence(Qt::Key_Space));
    ASSERT_TRUE(tick.isChecked());
    const QImage ticked = shown();
    EXPECT_EQ(undoText(), QStringLiteral("Undo Background colour"));

    controller().backgroundColor();
    QColorDialog *panel = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QColorDialog *>(widget))
            panel = dialog;
    ASSERT_NE(panel, nullptr);
    controller().resultViewBackgroundColorTextField->setFocus();
    panel->setCurrentColor(QColor(0, 200, 0));
    panel->setCurrentColor(QColor(0, 100, 200)); // picks in a row: one step
    panel->hide();
    ui.window->activateWindow();
    QApplication::processEvents();
    const QImage blue = shown();
    ASSERT_NE(blue, ticked);
    EXPECT_EQ(undoText(), QStringLiteral("Undo Colour"));

    type(QStringLiteral("alpha"), QStringLiteral("90"));
    const QImage typed = shown();
    QTest::mouseClick(ui.window->ui.resetButton, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_FALSE(tick.isChecked());
    EXPECT_EQ(undoText(), QStringLiteral("Undo Reset"));

    ui.window->ui.resetButton->setFocus();
    press(undoKeys);
    EXPECT_TRUE(tick.isChecked());
    EXPECT_EQ(field(QStringLiteral("alpha"))->text(), QStringLiteral("90.000000"));
    EXPECT_EQ(filed(QStringLiteral("alpha")), 90.0f);
    EXPECT_EQ(shown(), typed);
    press(undoKeys); // the typed opacity
    EXPECT_EQ(shown(), blue);
    press(undoKeys); // the colour
    EXPECT_EQ(shown(), ticked);
    EXPECT_EQ(controller().resultViewBackgroundColorTextField->text(), QStringLiteral("#000000"));
    EXPECT_EQ(viewer().backgroundColor(), Color::black());
    // The colour in the file too: a launch shows it.
    launch();
    ui.window->activateWindow();
    EXPECT_EQ(controller().model.resultViewBackgroundColor, Color::black());
    EXPECT_TRUE(controller().applyBackgroundColorButton->isChecked());
    EXPECT_EQ(filedBool(QStringLiteral("applyBackgroundColor")), true);
    EXPECT_FALSE(action("actionUndo")->isEnabled()); // a launch starts afresh
    (void)start;
}

// A new picture is a step: undo shows the picture before it, its title and the same preview.
TEST_F(UndoRedo, OpenedAndDroppedPicturesAreSteps)
{
    const QImage stripes = shown();
    const QString title = ui.window->windowTitle();
    ASSERT_TRUE(controller().openFile(picture(QStringLiteral("red.png"), Qt::red)));
    const QImage red = shown();
    const QString redName = controller().model.saveFilename;
    EXPECT_EQ(undoText(), QStringLiteral("Undo Open"));
    // Dropped on the viewer, as the window system does.
    QMimeData dropped;
    dropped.setImageData(QImage(30, 30, QImage::Format_RGB32));
    const QPoint at = viewer().rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&viewer(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&viewer(), &drop);
    ASSERT_EQ(controller().model.title, QStringLiteral("Dropped"));
    EXPECT_EQ(undoText(), QStringLiteral("Undo Drop"));

    viewer().setFocus();
    press(undoKeys);
    EXPECT_EQ(shown(), red);
    EXPECT_EQ(controller().model.saveFilename, redName);
    press(undoKeys);
    EXPECT_EQ(shown(), stripes);
    EXPECT_EQ(ui.window->windowTitle(), title);
    press(redoKeys[1]);
    EXPECT_EQ(shown(), red);
    EXPECT_EQ(ui.window->windowTitle(), QStringLiteral("red.png \u2014 Lustrava"));

    // Edit ▸ Paste by its keys.
    QImage clip(16, 48, QImage::Format_RGB32);
    clip.fill(Qt::darkCyan);
    QGuiApplication::clipboard()->setImage(clip);
    press(QKeySequence(Qt::CTRL | Qt::Key_V));
    EXPECT_EQ(controller().model.title, QStringLiteral("Pasted"));
    EXPECT_EQ(undoText(), QStringLiteral("Undo Paste"));
    press(undoKeys);
    EXPECT_EQ(shown(), red);

    // A change after an undo drops what was to redo.
    type(QStringLiteral("offset"), QStringLiteral("20"));
    EXPECT_FALSE(action("actionRedo")->isEnabled());
}

// Only so many pictures are kept: undo goes back through the last pictureStepLimit of them.
TEST_F(UndoRedo, PictureStepsAreBounded)
{
    const int limit = UndoHistory::pictureStepLimit;
    QStringList opened;
    for (int i = 0; i < limit + 3; ++i) {
        opened << picture(QStringLiteral("p%1.png").arg(i), QColor(20 * i, 0, 255 - 20 * i),
                          QSize(20 + i, 20));
        ASSERT_TRUE(controller().openFile(opened.back()));
        type(QStringLiteral("offset"), QString::number(i + 1)); // settings steps between
    }
    viewer().setFocus();
    int undone = 0;
    while (action("actionUndo")->isEnabled() && undone < 1000) {
        press(undoKeys);
        ++undone;
    }
    // The kept picture steps, each with its settings step after it, and the settings step of the
    // picture before the oldest kept, which that picture stays held for.
    EXPECT_EQ(undone, 2 * limit + 1);
    const QString oldest = QFileInfo(opened[opened.size() - 1 - limit]).fileName();
    EXPECT_EQ(ui.window->windowTitle(), oldest + QStringLiteral(" \u2014 Lustrava"));
}

// The entry point for applying settings together (a preset) makes one step.
TEST_F(UndoRedo, SettingsAppliedTogetherAreOneStep)
{
    const QImage start = shown();
    controller().applySettingsStep(QStringLiteral("Deep Mirror"), [](SettingsStore &store) {
        store.setFloat(QStringLiteral("perspectiveHeight"), 180);
        store.setFloat(QStringLiteral("alpha"), 255);
        store.setFloat(QStringLiteral("imagePerspective"), 0);
    });
    EXPECT_EQ(field(QStringLiteral("alpha"))->text(), QStringLiteral("255.000000"));
    EXPECT_EQ(filed(QStringLiteral("perspectiveHeight")), 180.0f);
    ASSERT_NE(shown(), start);
    EXPECT_EQ(undoText(), QStringLiteral("Undo Deep Mirror"));
    viewer().setFocus();
    press(undoKeys);
    EXPECT_EQ(shown(), start);
    EXPECT_EQ(filed(QStringLiteral("perspectiveHeight")), 100.0f);
    EXPECT_EQ(filed(QStringLiteral("alpha")), 200.0f);
    EXPECT_EQ(slider(QStringLiteral("imagePerspective"))->value(), 500);
}

// Image Text is a step; undone from outside the text box it brings back the picture before.
TEST_F(UndoRedo, ImageTextIsAStep)
{
    const QImage stripes = shown();
    QTextEdit &text = *controller().textView;
    text.setFocus();
    QTest::keyClick(&text, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&text, QStringLiteral("Hi"));
    press(QKeySequence(Qt::CTRL | Qt::Key_Return));
    ASSERT_EQ(controller().model.title, QStringLiteral("Text"));
    EXPECT_EQ(undoText(), QStringLiteral("Undo Image Text"));
    const QImage imaged = shown();
    viewer().setFocus();
    press(undoKeys);
    EXPECT_EQ(controller().model.title, QStringLiteral("Stripes"));
    EXPECT_EQ(shown(), stripes);
    EXPECT_EQ(text.toPlainText(), QStringLiteral("Hi")); // the box keeps what was typed
    press(redoKeys[0]);
    EXPECT_EQ(controller().model.title, QStringLiteral("Text"));
    EXPECT_EQ(shown(), imaged);
}

// The help's list of shortcuts, built from the window's actions, has both.
TEST_F(UndoRedo, TheHelpListsUndoAndRedo)
{
    type(QStringLiteral("offset"), QStringLiteral("5"));
    press(QKeySequence(Qt::Key_F1));
    HelpWindow *help = ui.window->findChild<HelpWindow *>();
    ASSERT_NE(help, nullptr);
    const QString listed = help->browser()->toPlainText();
    for (const QKeySequence &keys : { undoKeys, redoKeys[0] }) {
        const QString key = keys.toString(QKeySequence::NativeText);
        EXPECT_TRUE(
            listed.contains(QRegularExpression(QRegularExpression::escape(key) + "\\s*(Undo|Redo)\\n")))
            << key.toStdString() << "\n"
            << listed.toStdString();
    }
    help->hide();
}

// Ctrl+Z in the text box undoes the typing, never a setting.
TEST_F(UndoRedo, TheTextBoxKeepsItsOwnUndo)
{
    type(QStringLiteral("offset"), QStringLiteral("30"));
    const QImage typed = shown();
    QTextEdit &text = *controller().textView;
    text.setFocus();
    text.moveCursor(QTextCursor::End);
    const QString before = text.toPlainText();
    QTest::keyClicks(&text, QStringLiteral("xyz"));
    ASSERT_EQ(text.toPlainText(), before + QStringLiteral("xyz"));
    press(undoKeys);
    EXPECT_EQ(text.toPlainText(), before);
    EXPECT_EQ(field(QStringLiteral("offset"))->text(), QStringLiteral("30.000000"));
    EXPECT_EQ(controller().settings().floatValue(QStringLiteral("offset")), 30.0f);
    EXPECT_EQ(shown(), typed);
    EXPECT_EQ(stack().index(), 1);
}
