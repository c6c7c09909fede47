/*
 * Puts the main window and its controller together and joins them by signals. loadMainInterface
 * sets the order: resources, window, text view, controller, outlets, actions, and last
 * awakeFromNib, which thus finds everything connected. Most connections have the controller as
 * their context object, so they end when it is destroyed, which happens before the window goes.
 * Menu items and controls made in code rather than in the interface file (Image Text, Undo, Redo,
 * the recent photos) are added here too.
 */
#include "MainInterface.h"

#include "BeforeAfter.h"
#include "DragOutHandle.h"
#include "HelpWindow.h"
#include "SegmentedControl.h"
#include "SettingValues.h"
#include "TextEditing.h"

#include "platform/Image.h"
#include "platform/LocalPath.h"
#include "platform/SettingsStore.h"

#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QUndoStack>

// Q_INIT_RESOURCE declares a function of the global namespace, so it cannot be used inside
// namespace lustrava; this wrapper stands outside for that reason.
static void initialiseCompiledResources()
{
    Q_INIT_RESOURCE(lustrava);
}

namespace lustrava {

namespace {

using Controller = VorlaneDesktopController;

// Copies the widget pointers the controller works with. ui.textView must already be the view that
// setUpTextEditing returned, or the controller would keep the one from the interface file.
void connectOutlets(Controller &c, MainWindow &window)
{
    Ui::MainWindow &ui = window.ui;
    c.resultWindow = &window;
    c.textView = ui.textView;
    c.resultView = ui.resultView;
    c.resultViewBackgroundColorTextField = ui.resultViewBackgroundColorTextField;
    c.applyBackgroundColorButton = ui.applyBackgroundColorButton;

    // The settings' labels come from the settings' table.
    for (const ReflectionSetting &setting : reflectionSettings) {
        const QString text = QString::fromUtf8(setting.label.data(), qsizetype(setting.label.size()));
        // Labels are matched by object name: a settingKey of "size" looks for "sizeLabel". A
        // setting with no such label is passed over, so renaming a label in the interface file
        // silently leaves its text as it was there.
        if (auto *label = window.findChild<QLabel *>(settingKey(setting) + QLatin1String("Label")))
            label->setText(text);
    }
    // This setting's text stands on a button, which the label search does not reach. The table
    // must hold a setting of this name, since the result is used at once.
    ui.applyBackgroundColorButton->setText(
        QString::fromUtf8(findReflectionSetting("applyBackgroundColor")->label.data()));
}

// Connects a menu item or button to an action that takes its sender.
template<typename Sender, typename Signal>
void send(Sender *sender, Signal signal, Controller &c, void (Controller::*action)(QObject *))
{
    // The lambda takes no arguments, so those of the signal, such as the checked state of
    // triggered, are dropped. The sender pointer cannot outlive its object here, because the
    // connection ends with the sender.
    QObject::connect(sender, signal, &c, [&c, sender, action] { (c.*action)(sender); });
}

void connectViewerControls(Controller &c, MainWindow &window)
{
    Ui::MainWindow &ui = window.ui;
    // All four items and the zoom control call the same method; the sender passed along is what
    // distinguishes them.
    for (QAction *action : { ui.actionZoomOut, ui.actionZoomIn, ui.actionActualSize, ui.actionZoomToFit })
        send(action, &QAction::triggered, c, &Controller::doZoom);
    send(ui.zoomControl, &SegmentedControl::activated, c, &Controller::doZoom);

    // The tool menu and the tool control show the same choice.
    const QList<QAction *> tools = { ui.actionMoveTool, ui.actionSelectTool, ui.actionCropTool,
                                     ui.actionRotateTool, ui.actionAnnotateTool };
    // An action group is exclusive by default: checking one tool unchecks the one before.
    auto *group = new QActionGroup(&window);
    for (QAction *action : tools) {
        group->addAction(action);
        QObject::connect(action, &QAction::triggered, &c, [&c, &ui, action] {
            c.switchToolMode(action);
            // Each action's "tag" must equal its segment's index, and its place in the list above,
            // or the menu and the control would show different tools.
            ui.toolModeControl->setSelectedSegment(action->property("tag").toInt());
        });
    }
    QObject::connect(ui.toolModeControl, &SegmentedControl::activated, &c, [&c, &ui, tools](int index) {
        c.switchToolMode(ui.toolModeControl);
        // The list is in segment order, so index 2 checks the Crop item; an index outside the list
        // leaves the menu alone. setChecked does not raise triggered, so the menu's handler does
        // not run and switch the tool a second time.
        if (index >= 0 && index < tools.size())
            tools[index]->setChecked(true);
    });
    ui.toolModeControl->setSelectedSegment(0);
    tools.front()->setChecked(true);

    // The preview's composite is made from the preview-size copy of the picture. The controller goes
    // before the window on teardown, and the window may still hide then.
    QPointer<Controller> alive(&c);
    new BeforeAfter(window, *ui.resultView, ui.beforeAfterButton,
                    [alive]() -> std::optional<BeforeAfter::Made> {
                        // Evaluated at each call, so the picture and settings are the current
                        // ones. There is nothing to show once the controller is gone, or while the
                        // picture has no preview-size copy or that copy no representation.
                        const ImageRep *rep = alive && alive->model.scaledImage
                            ? alive->model.scaledImage->bestRepresentation()
                            : nullptr;
                        if (!rep)
                            return std::nullopt;
                        return BeforeAfter::Made { QSize(rep->pixelsWide(), rep->pixelsHigh()),
                                                   reflectionParameters(alive->environment()) };
                    });

    send(ui.backgroundColorButton, &QPushButton::clicked, c, &Controller::backgroundColor);
    send(ui.clearBackgroundColorButton, &QPushButton::clicked, c, &Controller::clearBackgroundColor);
}

// Image Text from anywhere in the window, the text box included, with its shortcut in the Edit menu and
// in the button's tooltip. The side panel's scroller is no stop of Tab: the controls in it are, and it
// scrolls to each as it gets the focus.
void connectKeyboard(Controller &c, MainWindow &window)
{
    Ui::MainWindow &ui = window.ui;
    // MainWindow's constructor makes this scroller in code, so it is found by its object name,
    // which must stay the same in both places.
    if (auto *scroller = window.findChild<QScrollArea *>(QStringLiteral("sidePanelScroller")))
        scroller->setFocusPolicy(Qt::NoFocus);
    auto *imageText = new QAction(QStringLiteral("&Image Text"), &window);
    imageText->setObjectName(QStringLiteral("actionImageText"));
    // Key_Return is the main key and Key_Enter the one on the number pad. The first is what
    // shortcut() gives, so the tooltip and the help name Return.
    imageText->setShortcuts(
        { QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter) });
    ui.menuEdit->addSeparator();
    // Being in a menu of the window is what makes the shortcut work and lets the help list it.
    ui.menuEdit->addAction(imageText);
    send(imageText, &QAction::triggered, c, &Controller::imageText);
    // Adds to the tooltip already there, so this must run once only: a second run would append the
    // key again.
    ui.imageTextButton->setToolTip(QStringLiteral("%1 (%2)").arg(
        ui.imageTextButton->toolTip(), imageText->shortcut().toString(QKeySequence::NativeText)));
}

// Edit ▸ Undo and Redo, named after the step ("Undo Spread").
void connectUndo(Controller &c, MainWindow &window)
{
    Ui::MainWindow &ui = window.ui;
    QUndoStack &stack = c.undoHistory().stack();
    // The action follows the stack by itself: its text names the next step, and it is disabled
    // when there is nothing to undo.
    QAction *undo = stack.createUndoAction(&window, QStringLiteral("&Undo"));
    undo->setObjectName(QStringLiteral("actionUndo"));
    // What the help lists it as, whatever step it names now.
    undo->setToolTip(QStringLiteral("Undo"));
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QAction *redo = stack.createRedoAction(&window, QStringLiteral("&Redo"));
    redo->setObjectName(QStringLiteral("actionRedo"));
    redo->setToolTip(QStringLiteral("Redo"));
    // Both keys redo; the help lists the first, Ctrl+Shift+Z.
    redo->setShortcuts(
        { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y) });
    // Both calls insert just before Copy, giving Undo, Redo, separator, Copy. The other way round,
    // the separator would land above Undo.
    ui.menuEdit->insertActions(ui.actionCopy, { undo, redo });
    ui.menuEdit->insertSeparator(ui.actionCopy);
}

void connectActions(Controller &c, MainWindow &window)
{
    Ui::MainWindow &ui = window.ui;
    send(ui.actionOpen, &QAction::triggered, c, &Controller::browse);
    send(ui.actionSave, &QAction::triggered, c, &Controller::save);
    send(ui.actionSaveAndEdit, &QAction::triggered, c, &Controller::saveAndEdit);
    send(ui.actionOpenInPreview, &QAction::triggered, c, &Controller::openInPreview);
    send(ui.actionClose, &QAction::triggered, c, &Controller::closeNoSave);
    send(ui.actionCopy, &QAction::triggered, c, &Controller::putImageOnClipboard);
    send(ui.actionPaste, &QAction::triggered, c, &Controller::paste);
    QObject::connect(ui.dragOutHandle, &DragOutHandle::dragRequested, &c,
                     [&c, &ui] { c.output().dragOut(ui.dragOutHandle); });
    QObject::connect(&window, &MainWindow::pictureDropped, &c, &Controller::openMimeData);
    QObject::connect(&window, &MainWindow::devicePixelRatioChanged, &c, &Controller::loadImage);
    // The list is rebuilt each time the menu opens, so it needs no update when a photo is opened.
    // clear() deletes the items the menu owns, and their connections go with them.
    QObject::connect(ui.menuOpenRecent, &QMenu::aboutToShow, &c, [&c, &ui] {
        ui.menuOpenRecent->clear();
        const QStringList paths = c.recentFiles().paths();
        for (const QString &path : paths) {
            QAction *item = ui.menuOpenRecent->addAction(LocalPath::shownFileName(path));
            item->setToolTip(LocalPath::shown(path));
            // The path is captured by value, as the list it came from is gone by the time an item
            // is chosen.
            QObject::connect(item, &QAction::triggered, &c, [&c, path] { c.openRecent(path); });
        }
        if (paths.isEmpty())
            ui.menuOpenRecent->addAction(QStringLiteral("No recent photos"))->setEnabled(false);
    });
    // Closing the windows, unlike quitting outright, sends each a close event, which it may
    // refuse.
    QObject::connect(ui.actionQuit, &QAction::triggered, qApp, &QApplication::closeAllWindows);

    send(ui.resetButton, &QPushButton::clicked, c, &Controller::reset);
    send(ui.imageTextButton, &QPushButton::clicked, c, &Controller::imageText);
    connectKeyboard(c, window);
    connectUndo(c, window);
    connectViewerControls(c, window);

    send(ui.actionWebsite, &QAction::triggered, c, &Controller::goToWebsite);
    send(ui.actionDownload, &QAction::triggered, c, &Controller::goToMAS);
    QObject::connect(ui.actionHelp, &QAction::triggered, &c, [&c, &window] {
        // Asked before showHelpWindow, which makes the window if there is none. The window is
        // reused, so connecting at every opening would stack up: after three openings, one click
        // on the link would call vorlaneHelp three times.
        const bool first = !window.findChild<HelpWindow *>();
        HelpWindow &help = showHelpWindow(window, c.settings().filePath());
        if (first)
            send(&help, &HelpWindow::onlineHelpRequested, c, &Controller::vorlaneHelp);
    });
    send(ui.actionPhoneApp, &QAction::triggered, c, &Controller::iosVersion);
    QObject::connect(ui.actionAbout, &QAction::triggered, &window, [&window] {
        QMessageBox::about(&window, QStringLiteral("About Lustrava"),
                           QStringLiteral("<h3>Lustrava %1</h3><p>Gives a picture or a line of text a glossy "
                                          "reflection.</p>")
                               .arg(QApplication::applicationVersion()));
    });

    // The controller is the window's delegate.
    QObject::connect(&window, &MainWindow::didResize, &c, &Controller::windowDidResize);
    // Connected before loadMainInterface returns, so a window shown afterwards has its first
    // didShow heard.
    QObject::connect(&window, &MainWindow::didShow, &c, &Controller::windowDidShow);
    // This comes late on purpose of the window's timer: 600 ms after the state change, or 120 ms
    // after the last resize once resizing has begun.
    QObject::connect(&window, &MainWindow::didEnterFullScreen, &c, &Controller::windowDidEnterFullScreen);
}

} // namespace

void initialiseResources()
{
    initialiseCompiledResources();
    // Paths that begin with ":/" lead into the compiled-in resources registered just above.
    Image::setResourceDirectories({ QStringLiteral(":/lustrava") });
}

MainInterface loadMainInterface(const QString &settingsPath)
{
    initialiseResources();
    MainInterface interface;
    interface.window = std::make_unique<MainWindow>();
    // The returned view takes the old one's place in ui, and has to do so before connectOutlets
    // copies the pointer.
    interface.window->ui.textView = setUpTextEditing(interface.window->ui.textView);
    interface.controller = std::make_unique<VorlaneDesktopController>(settingsPath);
    Controller &controller = *interface.controller;
    connectOutlets(controller, *interface.window);
    // Runs once the outlets are filled but before any control can call an action.
    controller.outletsConnected();
    connectActions(controller, *interface.window);
    controller.awakeFromNib();
    // The connections hold references to the window and the controller themselves. Both live on
    // the heap, so handing over the unique_ptrs does not move them.
    return interface;
}

} // namespace lustrava
