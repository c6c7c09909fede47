// The whole window from the keyboard alone: every control is reached with Tab and works with keys,
// Image Text and the help have their shortcuts. Real key events on the shown window throughout.
#include "LaunchFixture.h"

#include "app/HelpWindow.h"
#include "platform/SettingsStore.h"
#include "render/ReflectionSettings.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QActionGroup>
#include <QButtonGroup>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

const QKeySequence imageTextKeys(Qt::CTRL | Qt::Key_Return);

class Keyboard : public LaunchFixture
{
protected:
    void SetUp() override
    {
        m_savedTemp = qgetenv("TMPDIR");
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("temp")));
        qputenv("TMPDIR", QFile::encodeName(m_dir.filePath(QStringLiteral("temp"))));
        launch();
        activate();
    }

    void TearDown() override
    {
        hideOtherWindows();
        close();
        qputenv("TMPDIR", m_savedTemp);
    }

    void activate()
    {
        ui.window->activateWindow();
        QApplication::processEvents();
    }

    // The colour panel or the help, opened by a control, go; the main window is active again.
    void hideOtherWindows()
    {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window != ui.window.get() && window->isVisible())
                window->hide();
        for (HelpWindow *help : ui.window->findChildren<HelpWindow *>())
            help->hide();
    }

    static QWidget *focused() { return QApplication::focusWidget(); }

    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        ASSERT_NE(focused(), nullptr);
        QTest::keyClick(focused(), key, modifiers);
    }

    static void press(const QKeySequence &keys)
    {
        ASSERT_NE(focused(), nullptr);
        QTest::keySequence(focused(), keys);
    }

    static QString nameOf(const QWidget *widget)
    {
        if (!widget)
            return QStringLiteral("nothing");
        QString name = QString::fromLatin1(widget->metaObject()->className());
        if (!widget->objectName().isEmpty())
            name += QLatin1Char(' ') + widget->objectName();
        if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            name += QStringLiteral(" \"%1\" (%2)").arg(button->text(), button->toolTip());
        return name;
    }

    // The controls the user acts on, as the window shows them: buttons, sliders, fields, boxes, the text
    // box and the viewer. Scroll bars are left out (their views scroll from the keyboard), and so are the
    // fields inside boxes, which take the focus for their box.
    QList<QWidget *> interactiveControls()
    {
        QList<QWidget *> controls;
        for (QWidget *widget : ui.window->findChildren<QWidget *>()) {
            if (!widget->isVisible() || !widget->isEnabled() || widget->focusProxy())
                continue;
            if (qobject_cast<QScrollBar *>(widget) || qobject_cast<QMenuBar *>(widget))
                continue;
            if (qobject_cast<QComboBox *>(widget->parentWidget()))
                continue;
            if (qobject_cast<QAbstractButton *>(widget) || qobject_cast<QAbstractSlider *>(widget)
                || qobject_cast<QLineEdit *>(widget) || qobject_cast<QComboBox *>(widget)
                || qobject_cast<QTextEdit *>(widget) || widget == &viewer())
                controls.append(widget);
        }
        return controls;
    }

    // The focus from the focused control on, one Tab (or Shift+Tab) at a time, until it comes back.
    QList<QWidget *> tabCycle(bool forward)
    {
        QList<QWidget *> cycle { focused() };
        for (int step = 0; step < 200; ++step) {
            QTest::keyClick(focused(), Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
            if (focused() == cycle.front() || cycle.contains(focused()))
                break;
            cycle.append(focused());
        }
        EXPECT_EQ(focused(), cycle.front()) << "the focus went round to " << nameOf(focused()).toStdString();
        return cycle;
    }

    // The number a field shows, written in the locale's way or in the C way.
    static double shownNumber(const QLineEdit &field)
    {
        bool ok = false;
        const double number = QLocale().toDouble(field.text(), &ok);
        return ok ? number : field.text().toDouble();
    }

    static const QButtonGroup *exclusiveGroup(const QWidget *control)
    {
        const auto *button = qobject_cast<const QAbstractButton *>(control);
        return button && button->group() && button->group()->exclusive() ? button->group() : nullptr;
    }

    QByteArray m_savedTemp;
};

TEST_F(Keyboard, TabReachesEveryControlAndShiftTabGoesTheOtherWay)
{
    // The window starts with the focus on a control, so the keys work from the start.
    ASSERT_NE(focused(), nullptr);
    ASSERT_EQ(focused()->window(), ui.window.get());
    const QList<QWidget *> forward = tabCycle(true);
    for (QWidget *control : interactiveControls()) {
        // Of a row of buttons that chooses one, Tab reaches the chosen one; the arrows go to the others.
        if (const QButtonGroup *group = exclusiveGroup(control)) {
            EXPECT_TRUE(forward.contains(group->checkedButton())) << nameOf(control).toStdString();
            continue;
        }
        EXPECT_TRUE(forward.contains(control)) << nameOf(control).toStdString() << " is never reached";
    }
    // The text box is one stop among the others, not the end of the road.
    EXPECT_TRUE(forward.contains(controller().textView));

    QList<QWidget *> backward = tabCycle(false);
    ASSERT_FALSE(backward.isEmpty());

    std::reverse(backward.begin() + 1, backward.end());
    EXPECT_EQ(backward, forward);
}

// The viewer's Tool and Zoom rows: Tab stops at the chosen segment, the arrows choose another.
TEST_F(Keyboard, TheArrowsChooseInARowOfSegments)
{
    const QList<QWidget *> forward = tabCycle(true);
    QList<const QButtonGroup *> groups;
    for (QWidget *control : forward)
        if (const QButtonGroup *group = exclusiveGroup(control); group && !groups.contains(group))
            groups.append(group);
    ASSERT_FALSE(groups.isEmpty());
    for (const QButtonGroup *group : groups) {
        const QList<QAbstractButton *> buttons = group->buttons();
        SCOPED_TRACE(nameOf(buttons.front()).toStdString());
        buttons.front()->setFocus(Qt::TabFocusReason);
        for (qsizetype i = 1; i < buttons.size(); ++i) {
            QSignalSpy clicked(buttons[i], &QAbstractButton::clicked);
            press(Qt::Key_Right);
            EXPECT_EQ(focused(), buttons[i]);
            EXPECT_TRUE(buttons[i]->isChecked());
            EXPECT_EQ(clicked.count(), 1);
        }
    }
}

TEST_F(Keyboard, TabAndShiftTabLeaveTheTextBoxAndCtrlTabTypesATab)
{
    QTextEdit &view = *controller().textView;
    view.setFocus(Qt::TabFocusReason);
    const QString text = view.toPlainText();
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), ui.window->ui.imageTextButton);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), &view);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_NE(focused(), &view);
    EXPECT_EQ(view.toPlainText(), text);

    view.setFocus(Qt::TabFocusReason);
    press(Qt::Key_End, Qt::ControlModifier);
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(focused(), &view);
    EXPECT_EQ(view.toPlainText(), text + QLatin1Char('\t'));
}

// Each control the Tab key reaches does its work from the keyboard: what it shows, or what it does to
// what the user sees, changes.
TEST_F(Keyboard, EveryControlReachedWorksFromTheKeyboard)
{
    const QList<QWidget *> cycle = tabCycle(true);
    for (QWidget *control : cycle) {
        SCOPED_TRACE(nameOf(control).toStdString());
        hideOtherWindows();
        activate();
        control->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(focused(), control);
        if (auto *slider = qobject_cast<QAbstractSlider *>(control)) {
            // Its field shows the setting's range, end to end.
            const QString key = control->objectName().chopped(int(qstrlen("Slider")));
            const ReflectionSetting *setting = findReflectionSetting(key.toStdString());
            ASSERT_NE(setting, nullptr);
            auto *field = ui.window->findChild<QLineEdit *>(key + QLatin1String("TextField"));
            ASSERT_NE(field, nullptr);
            press(Qt::Key_End);
            EXPECT_EQ(slider->value(), slider->maximum());
            EXPECT_DOUBLE_EQ(shownNumber(*field), setting->maximum) << field->text().toStdString();
            press(Qt::Key_Home);
            EXPECT_EQ(slider->value(), slider->minimum());
            EXPECT_DOUBLE_EQ(shownNumber(*field), setting->minimum) << field->text().toStdString();
            press(Qt::Key_PageUp);
            EXPECT_GT(shownNumber(*field), setting->minimum) << field->text().toStdString();
        } else if (auto *field = qobject_cast<QLineEdit *>(control)) {
            if (field->isReadOnly()) {
                press(QKeySequence::SelectAll);
                press(QKeySequence::Copy);
                EXPECT_EQ(QGuiApplication::clipboard()->text(), field->text());
                continue;
            }
            // A setting's field: the number typed goes to its slider.
            const QString key = control->objectName().chopped(int(qstrlen("TextField")));
            const ReflectionSetting *setting = findReflectionSetting(key.toStdString());
            ASSERT_NE(setting, nullptr);
            const int typed = int(setting->minimum + setting->maximum) / 2 + 1;
            press(QKeySequence::SelectAll);
            QTest::keyClicks(focused(), QString::number(typed));
            press(Qt::Key_Return);
            EXPECT_EQ(controller().settings().floatValue(key), float(typed));
            auto *slider = ui.window->findChild<QAbstractSlider *>(key + QLatin1String("Slider"));
            ASSERT_NE(slider, nullptr);
            EXPECT_GT(slider->value(), slider->minimum());
            EXPECT_LT(slider->value(), slider->maximum());
        } else if (auto *box = qobject_cast<QComboBox *>(control)) {
            ASSERT_GT(box->count(), 1);
            const int before = box->currentIndex();
            press(before + 1 < box->count() ? Qt::Key_Down : Qt::Key_Up);
            EXPECT_NE(box->currentIndex(), before);
            // The text box takes the font or the size chosen.
            const QFont shown = controller().textView->currentFont();
            if (box->objectName() == QLatin1String("fontSizeBox"))
                EXPECT_EQ(shown.pointSize(), box->currentText().toInt());
            else
                EXPECT_EQ(shown.families().value(0, shown.family()), box->currentText());
        } else if (auto *text = qobject_cast<QTextEdit *>(control)) {
            press(Qt::Key_End, Qt::ControlModifier);
            QTest::keyClicks(focused(), QStringLiteral("Z"));
            EXPECT_TRUE(text->toPlainText().endsWith(QLatin1Char('Z')));
        } else if (auto *presets = qobject_cast<QListWidget *>(control)) {
            // The presets: the arrows go from one to the next, Return gives the picture its look.
            const QImage before = viewer().image().image();
            press(Qt::Key_End);
            EXPECT_EQ(presets->currentRow(), presets->count() - 1);
            press(Qt::Key_Return);
            EXPECT_NE(viewer().image().image(), before);
        } else if (control->objectName() == QLatin1String("presetMenuButton")) {
            // The presets' menu: Space opens it, the arrows go through its items, Esc closes it and
            // leaves the focus where it was.
            auto *menu = ui.window->findChild<QMenu *>(QStringLiteral("presetMenu"));
            ASSERT_NE(menu, nullptr);
            press(Qt::Key_Space);
            ASSERT_TRUE(menu->isVisible());
            QTest::keyClick(menu, Qt::Key_Down);
            ASSERT_NE(menu->activeAction(), nullptr);
            EXPECT_TRUE(menu->activeAction()->isEnabled());
            EXPECT_FALSE(menu->activeAction()->text().isEmpty());
            QTest::keyClick(menu, Qt::Key_Escape);
            EXPECT_FALSE(menu->isVisible());
            EXPECT_EQ(focused(), control);
        } else if (control == &viewer()) {
            const double before = viewer().zoomFactor();
            press(Qt::Key_Plus, Qt::ControlModifier);
            EXPECT_GT(viewer().zoomFactor(), before);
        } else if (auto *button = qobject_cast<QAbstractButton *>(control)) {
            QSignalSpy clicked(button, &QAbstractButton::clicked);
            const bool checked = button->isChecked();
            press(Qt::Key_Space);
            EXPECT_EQ(clicked.count(), 1);
            // A box ticks; a choice of a group (the alignments, a row of segments) stays chosen.
            const auto *tool = qobject_cast<QToolButton *>(button);
            const QActionGroup *actions
                = tool && tool->defaultAction() ? tool->defaultAction()->actionGroup() : nullptr;
            if ((actions && actions->isExclusive()) || exclusiveGroup(button))
                EXPECT_TRUE(button->isChecked());
            else if (button->isCheckable())
                EXPECT_NE(button->isChecked(), checked);
            takeAlerts();
        } else {
            ADD_FAILURE() << "Tab stops at what is no control";
        }
    }
}

TEST_F(Keyboard, CtrlReturnImagesTheTextFromTheTextBoxAndFromAnyOtherControl)
{
    QPushButton &button = *ui.window->ui.imageTextButton;
    const QString keys = imageTextKeys.toString(QKeySequence::NativeText);
    EXPECT_TRUE(button.toolTip().contains(keys)) << button.toolTip().toStdString();
    // And the Edit menu offers it, with the shortcut.
    QAction *item = nullptr;
    for (QAction *menu : ui.window->menuBar()->actions())
        if (menu->menu())
            for (QAction *action : menu->menu()->actions())
                if (action->shortcuts().contains(imageTextKeys))
                    item = action;
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text().remove(QLatin1Char('&')), QStringLiteral("Image Text"));

    QTextEdit &view = *controller().textView;
    view.setFocus(Qt::TabFocusReason);
    press(QKeySequence::SelectAll);
    QTest::keyClicks(focused(), QStringLiteral("Hi"));
    const ImageRef before = controller().model.image;
    press(imageTextKeys);
    EXPECT_TRUE(takeAlerts().isEmpty());
    ASSERT_TRUE(controller().model.image);
    EXPECT_NE(controller().model.image, before);
    // The text box took no line end from it.
    EXPECT_EQ(view.toPlainText(), QStringLiteral("Hi"));

    const ImageRef first = controller().model.image;
    ui.window->ui.resetButton->setFocus(Qt::TabFocusReason);
    press(imageTextKeys);
    EXPECT_TRUE(takeAlerts().isEmpty());
    EXPECT_NE(controller().model.image, first);
}

TEST_F(Keyboard, F1AndTheHelpMenuOpenTheHelpWindow)
{
    press(Qt::Key_F1);
    QApplication::processEvents();
    HelpWindow *help = ui.window->findChild<HelpWindow *>();
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(help->isVisible());
    // It has the keys, so Esc (and Tab, and the arrows that scroll it) reach it.
    EXPECT_EQ(QApplication::activeWindow(), help);
    EXPECT_EQ(focused(), help->browser());
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Lustrava Help"));
    const QString text = help->browser()->toPlainText();
    const QStringList told = {
        // Where the settings live: the very file, and the rule that gives it.
        QDir::toNativeSeparators(settingsPath()),
        QStringLiteral("$XDG_CONFIG_HOME/lustrava/lustrava.conf"),
        QStringLiteral("~/.config/lustrava/lustrava.conf"),
        // The renderer.
        QStringLiteral("lustrava-render"),
        // The keys.
        QStringLiteral("Shift+Tab"),
        imageTextKeys.toString(QKeySequence::NativeText),
        QKeySequence(Qt::Key_F1).toString(QKeySequence::NativeText),
        QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText),
        QKeySequence(QKeySequence::Bold).toString(QKeySequence::NativeText),
        // The controls.
        QStringLiteral("Image Text"),
        QStringLiteral("Reset"),
    };
    for (const QString &words : told)
        EXPECT_TRUE(text.contains(words)) << words.toStdString();
    for (const ReflectionSetting &setting : reflectionSettings) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(setting.label.data(), qsizetype(setting.label.size()))));
        EXPECT_TRUE(
            text.contains(QString::fromUtf8(setting.cliFlag.data(), qsizetype(setting.cliFlag.size()))));
    }

    // Esc closes it; Help ▸ Lustrava Help, from the keyboard, opens the same window again.
    press(Qt::Key_Escape);
    EXPECT_FALSE(help->isVisible());
    activate();
    ui.window->ui.resetButton->setFocus(Qt::TabFocusReason);
    press(Qt::Key_H, Qt::AltModifier);
    QMenu *menu = ui.window->ui.menuHelp;
    ASSERT_TRUE(menu->isVisible());
    QTest::keyClick(menu, Qt::Key_H);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(ui.window->findChildren<HelpWindow *>().size(), 1);
}

// In a window too short for the side panel, the control Tab reaches is scrolled into view.
TEST_F(Keyboard, TheSidePanelScrollsToTheControlTabReaches)
{
    ui.window->resize(ui.window->minimumSize());
    QApplication::processEvents();
    auto *scroller = ui.window->findChild<QAbstractScrollArea *>(QStringLiteral("sidePanelScroller"));
    ASSERT_NE(scroller, nullptr);
    ASSERT_GT(scroller->verticalScrollBar()->maximum(), 0) << "the panel fits; nothing to scroll";
    const QList<QWidget *> cycle = tabCycle(true);
    int inPanel = 0;
    for (QWidget *control : cycle) {
        control->setFocus(Qt::TabFocusReason);
        QTest::keyClick(control, Qt::Key_Tab, Qt::ShiftModifier);
        QTest::keyClick(focused(), Qt::Key_Tab);
        ASSERT_EQ(focused(), control);
        if (!scroller->isAncestorOf(control))
            continue;
        ++inPanel;
        // All of it; of the text box, the line with the cursor, where typing goes.
        const auto *text = qobject_cast<QTextEdit *>(control);
        const QRect focus = text ? text->cursorRect().translated(text->viewport()->pos()) : control->rect();
        const QRect shown(control->mapTo(scroller->viewport(), focus.topLeft()), focus.size());
        EXPECT_TRUE(scroller->viewport()->rect().contains(shown)) << nameOf(control).toStdString();
    }
    EXPECT_GT(inPanel, 0);
}

} // namespace
