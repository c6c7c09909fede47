#include "MainWindow.h"

#include "PhotoLoader.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWindow>
#include <QWindowStateChangeEvent>

namespace lustrava {

namespace {

constexpr int settleMilliseconds = 120;
constexpr int noResizeMilliseconds = 600;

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
    sizeFieldsFromFont();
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
    const QSize scrollerHint = ui.sidePanel->minimumSizeHint();
    if (auto *scroller = findChild<QScrollArea *>(QStringLiteral("sidePanelScroller"))) {
        const int bar = scroller->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroller);
        scroller->setMinimumWidth(std::max(ui.sidePanel->minimumWidth(), scrollerHint.width()) + bar);
        scroller->setMaximumWidth(std::max(ui.sidePanel->maximumWidth(), scroller->minimumWidth()) + bar);
    }
}

void MainWindow::fitIntoScreen(const QRect &available)
{
    sizeFieldsFromFont();
    if (QLayout *layout = this->layout())
        layout->activate();
    // The frame the window manager adds is not known before the window is shown: leave room for one.
    const QSize room = (available.size() - QSize(16, 48)).expandedTo(QSize(1, 1));
    const QSize needed = minimumSizeHint().expandedTo(minimumSize());
    setMinimumSize(needed.boundedTo(room));
    resize(size().expandedTo(minimumSize()).boundedTo(room));
    move(available.topLeft()
         + QPoint((available.width() - width()) / 2, (available.height() - height()) / 2));
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    m_devicePixelRatio = devicePixelRatioF();
    if (QWindow *window = windowHandle()) {
        connect(
            window, &QWindow::screenChanged, this,
            [this] {
                if (devicePixelRatioF() != m_devicePixelRatio) {
                    m_devicePixelRatio = devicePixelRatioF();
                    emit devicePixelRatioChanged();
                }
            },
            Qt::UniqueConnection);
    }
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
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        sizeFieldsFromFont();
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
