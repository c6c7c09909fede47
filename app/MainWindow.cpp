#include "MainWindow.h"

#include "PhotoLoader.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QGridLayout>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWindow>
#include <QWindowStateChangeEvent>

namespace lustrava {

namespace {

constexpr int settleMilliseconds = 120;
constexpr int noResizeMilliseconds = 600;

// A layout learns of a change inside a child's own layout (a widget added or replaced there) only when
// that child's layout next runs, which for a window not yet shown is at its showing: until then it
// reports the smaller size it had before. Runs them all now, innermost first, after the style and the
// fonts of each control's class are in place (they come when a widget is first polished).
// dropHeldSizes: sizes that layouts hold from before a polish, a font or a style are dropped first.
// Never in answer to a layout request: each dropped size asks for the layout again, and the answer
// would ask once more, for ever.
void activateLayouts(QWidget *root, bool dropHeldSizes)
{
    root->ensurePolished();
    const QList<QWidget *> inside = root->findChildren<QWidget *>();
    if (dropHeldSizes)
        for (QWidget *widget : inside)
            widget->updateGeometry();
    for (auto it = inside.rbegin(); it != inside.rend(); ++it) {
        if (QLayout *layout = (*it)->layout())
            layout->activate();
    }
    if (QLayout *layout = root->layout())
        layout->activate();
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    ui.setupUi(this);
    m_fullScreenSettled.setSingleShot(true);
    connect(&m_fullScreenSettled, &QTimer::timeout, this, [this] {
        if (isFullScreen())
            emit didEnterFullScreen();
    });
    connect(ui.actionFullScreen, &QAction::triggered, this, &MainWindow::toggleFullScreen);
    setAcceptDrops(true);

    // The side panel scrolls when the screen is too low for all its controls.
    auto *scroller = new QScrollArea(ui.centralWidget);
    scroller->setObjectName(QStringLiteral("sidePanelScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidgetResizable(true);
    scroller->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    const int index = ui.centralLayout->indexOf(ui.sidePanel);
    ui.centralLayout->removeWidget(ui.sidePanel);
    scroller->setWidget(ui.sidePanel);
    ui.centralLayout->insertWidget(index, scroller);
    ui.sidePanel->installEventFilter(this);

    // The viewer's tool bar in a grid, so that the zoom controls can go to a second row when the
    // viewer is too narrow for one (a high scale factor on a small screen).
    auto *bar = new QGridLayout;
    bar->setContentsMargins(ui.viewerToolbarLayout->contentsMargins());
    bar->setHorizontalSpacing(ui.viewerToolbarLayout->spacing());
    bar->setVerticalSpacing(ui.viewerToolbarLayout->spacing() / 2);
    delete ui.viewerToolbarLayout;
    ui.viewerToolbarLayout = nullptr;
    ui.viewerToolbar->setLayout(bar);
    arrangeViewerToolbar(false);
    ui.viewerPane->installEventFilter(this);
    sizeFieldsFromFont();

    for (QObject *item : std::initializer_list<QObject *> {
             ui.actionSave, ui.actionSaveAndEdit, ui.actionCopy, ui.actionOpenInPreview, ui.dragOutHandle })
        m_offered.append(
            { item, item->property("toolTip").toString(), item->property("statusTip").toString() });
    // Menus show the tip that says why an item is disabled.
    ui.menuFile->setToolTipsVisible(true);
    ui.menuEdit->setToolTipsVisible(true);
    connect(ui.resultView, &ImageView::imageChanged, this, &MainWindow::offerOutput);
}

void MainWindow::offerOutput()
{
    const bool none = !ui.resultView->noImageReason().isEmpty();
    const QString why = QStringLiteral("These reflection settings give no picture to save, copy or drag out. "
                                       "Change them to make one.");
    for (const Offered &offered : std::as_const(m_offered)) {
        offered.item->setProperty("enabled", !none);
        offered.item->setProperty("toolTip", none ? why : offered.toolTip);
        offered.item->setProperty("statusTip", none ? why : offered.statusTip);
    }
}

void MainWindow::sizeFieldsFromFont()
{
    // The widest texts the fields show: a negative stored value with six decimals, a colour string.
    for (QLineEdit *field : findChildren<QLineEdit *>()) {
        QString widest;
        if (field->objectName().endsWith(QLatin1String("TextField")))
            widest = field == ui.resultViewBackgroundColorTextField ? QStringLiteral("#WWWWWW")
                                                                    : QStringLiteral("-000.000000");
        if (widest.isEmpty())
            continue;
        QStyleOptionFrame option;
        option.initFrom(field);
        option.lineWidth = field->hasFrame()
            ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field)
            : 0;
        const QMargins margins = field->textMargins();
        // Qt's line edit keeps two pixels beside the text on either side.
        const QSize text(field->fontMetrics().horizontalAdvance(widest) + 4 + margins.left()
                             + margins.right(),
                         field->fontMetrics().height());
        const int width = field->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, field).width();
        field->setMinimumWidth(width);
        field->setMaximumWidth(width);
    }
    fitSidePanelScroller(true);
}

void MainWindow::fitSidePanelScroller(bool dropHeldSizes)
{
    auto *scroller = findChild<QScrollArea *>(QStringLiteral("sidePanelScroller"));
    if (!scroller)
        return;
    activateLayouts(ui.sidePanel, dropHeldSizes);
    const QSize panelHint = ui.sidePanel->minimumSizeHint();
    const int bar = scroller->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroller);
    const int minimum = std::max(ui.sidePanel->minimumWidth(), panelHint.width()) + bar;
    // As wide as its controls need in this font and style, and no wider: the viewer takes the rest.
    scroller->setMinimumWidth(minimum);
    scroller->setMaximumWidth(minimum);
}

void MainWindow::arrangeViewerToolbar(bool oneRow)
{
    auto *bar = static_cast<QGridLayout *>(ui.viewerToolbar->layout());
    if (bar->count() && oneRow == m_viewerToolbarOneRow)
        return;
    m_viewerToolbarOneRow = oneRow;
    for (QWidget *widget :
         { static_cast<QWidget *>(ui.toolModeLabel), static_cast<QWidget *>(ui.toolModeControl),
           static_cast<QWidget *>(ui.beforeAfterButton), static_cast<QWidget *>(ui.dragOutHandle),
           static_cast<QWidget *>(ui.zoomLabel), static_cast<QWidget *>(ui.zoomControl) })
        bar->removeWidget(widget);
    for (int column = 0; column < 7; ++column)
        bar->setColumnStretch(column, 0);
    bar->addWidget(ui.toolModeLabel, 0, 0);
    bar->addWidget(ui.toolModeControl, 0, 1, Qt::AlignLeft);
    if (oneRow) {
        bar->setColumnStretch(2, 1);
        bar->addWidget(ui.beforeAfterButton, 0, 3);
        bar->addWidget(ui.dragOutHandle, 0, 4);
        bar->addWidget(ui.zoomLabel, 0, 5);
        bar->addWidget(ui.zoomControl, 0, 6);
    } else {
        bar->setColumnStretch(1, 1);
        bar->addWidget(ui.beforeAfterButton, 0, 2);
        bar->addWidget(ui.dragOutHandle, 0, 3);
        bar->addWidget(ui.zoomLabel, 1, 0);
        bar->addWidget(ui.zoomControl, 1, 1, Qt::AlignLeft);
    }
}

int MainWindow::oneRowToolbarWidth() const
{
    const auto *bar = static_cast<const QGridLayout *>(ui.viewerToolbar->layout());
    const QMargins margins = bar->contentsMargins();
    int width = margins.left() + margins.right() + 5 * bar->horizontalSpacing();
    for (const QWidget *widget :
         { static_cast<const QWidget *>(ui.toolModeLabel), static_cast<const QWidget *>(ui.toolModeControl),
           static_cast<const QWidget *>(ui.beforeAfterButton), static_cast<const QWidget *>(ui.dragOutHandle),
           static_cast<const QWidget *>(ui.zoomLabel), static_cast<const QWidget *>(ui.zoomControl) })
        width += widget->sizeHint().width();
    return width;
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui.viewerPane && event->type() == QEvent::Resize)
        arrangeViewerToolbar(ui.viewerPane->width() >= oneRowToolbarWidth());
    // The panel's controls changed what they need (a font, a widget added): the scroller follows.
    if (watched == ui.sidePanel && event->type() == QEvent::LayoutRequest)
        fitSidePanelScroller(false);
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::fitIntoScreen(const QRect &available)
{
    // The smallest window has the tool bar in two rows.
    arrangeViewerToolbar(false);
    sizeFieldsFromFont();
    activateLayouts(this, true);
    // The frame the window manager adds is not known before the window is shown: leave room for one.
    const QSize room = (available.size() - QSize(16, 48)).expandedTo(QSize(1, 1));
    const QSize needed = minimumSizeHint().expandedTo(minimumSize());
    setMinimumSize(needed.boundedTo(room));
    resize(size().expandedTo(minimumSize()).boundedTo(room));
    move(available.topLeft()
         + QPoint((available.width() - width()) / 2, (available.height() - height()) / 2));
    arrangeViewerToolbar(ui.viewerPane->width() >= oneRowToolbarWidth());
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    m_devicePixelRatio = devicePixelRatioF();
    // Once per native window (a lambda cannot be a unique connection: Qt refuses it and connects
    // nothing).
    QWindow *window = windowHandle();
    if (window && window != m_watchedWindow) {
        m_watchedWindow = window;
        connect(window, &QWindow::screenChanged, this, [this] {
            if (devicePixelRatioF() != m_devicePixelRatio) {
                m_devicePixelRatio = devicePixelRatioF();
                emit devicePixelRatioChanged();
            }
        });
    }
    if (!event->spontaneous())
        emit didShow();
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (PhotoLoader::mayCarryPicture(event->mimeData()))
        event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent *event)
{
    if (PhotoLoader::mayCarryPicture(event->mimeData()))
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    if (!PhotoLoader::mayCarryPicture(event->mimeData()))
        return;
    event->acceptProposedAction();
    emit pictureDropped(event->mimeData());
}

void MainWindow::toggleFullScreen()
{
    if (isFullScreen())
        showNormal();
    else
        showFullScreen();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    emit didResize();
    if (m_fullScreenSettled.isActive())
        m_fullScreenSettled.start(settleMilliseconds);
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        sizeFieldsFromFont();
        // A larger font or another style may need more room than the window's minimum leaves (within
        // the screen); a smaller one keeps it.
        if (QLayout *layout = this->layout(); layout && isVisible()) {
            layout->activate();
            const QSize room = screen() ? screen()->availableGeometry().size() - QSize(16, 48) : size();
            setMinimumSize(minimumSize().expandedTo(minimumSizeHint().boundedTo(room)));
        }
    }
    if (event->type() != QEvent::WindowStateChange)
        return;
    const auto *change = static_cast<QWindowStateChangeEvent *>(event);
    const bool entered = isFullScreen() && !(change->oldState() & Qt::WindowFullScreen);
    ui.actionFullScreen->setChecked(isFullScreen());
    if (entered)
        m_fullScreenSettled.start(noResizeMilliseconds);
    else if (!isFullScreen())
        m_fullScreenSettled.stop();
}

} // namespace lustrava
