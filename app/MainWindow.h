#pragma once

#include "ui_MainWindow.h"

#include <QMainWindow>
#include <QMimeData>
#include <QTimer>

namespace lustrava {

// The main window built from its interface file. It reports its resizes and, once the window has
// settled at its full-screen size, its entering full screen.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);

    Ui::MainWindow ui;

public slots:
    void toggleFullScreen();

signals:
    void didResize();
    void didEnterFullScreen();
    // Files or a picture dropped on the window (the viewer included); valid while the signal runs.
    void pictureDropped(const QMimeData *data);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Entering full screen is reported when the resizes it causes have stopped for a moment (or
    // after a while without any), so the viewer already has its full-screen size.
    QTimer m_fullScreenSettled;
};

} // namespace lustrava
