#include "MainWindow.h"

#include "PhotoLoader.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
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
