#pragma once

#include "ui_MainWindow.h"

#include <QMainWindow>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace lustrava {

// The main window built from its interface file. It reports its resizes and, once the window has
// settled at its full-screen size, its entering full screen.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);

    Ui::MainWindow ui;

    // Makes the window fit the screen's available area (a first window larger than the screen at a
    // high scale factor would put controls off screen) and never smaller than its controls need.
    void fitIntoScreen(const QRect &available);

public slots:
    void toggleFullScreen();

signals:
    void didResize();
    // The window was shown by the program (not brought back by the window system): laid out for its
    // screen, with the viewer at its size.
    void didShow();
    void didEnterFullScreen();
    // The window went to a screen of another pixel ratio: previews are made again for it.
    void devicePixelRatioChanged();
    // Files or a picture dropped on the window (the viewer included); valid while the signal runs.
    void pictureDropped(const QMimeData *data);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Value fields and buttons as wide as their text needs in the current font and style.
    void sizeFieldsFromFont();
    // The side panel's scroller as wide as the panel's controls need, with room for its scroll bar;
    // dropHeldSizes after a polish, a font or a style change, never in answer to a layout request.
    void fitSidePanelScroller(bool dropHeldSizes);
    // The viewer's tool bar in one row, or with the zoom controls in a second.
    void arrangeViewerToolbar(bool oneRow);
    int oneRowToolbarWidth() const;
    // Save, Copy, the hand-off and the drag handle while the viewer shows a composite; with none
    // (the settings give none) they are disabled and their tips say why.
    void offerOutput();
    struct Offered
    {
        QObject *item;
        QString toolTip, statusTip;
    };
    QList<Offered> m_offered;
    bool m_viewerToolbarOneRow = false;

    double m_devicePixelRatio = 0;
    QPointer<QWindow> m_watchedWindow;
    // Entering full screen is reported when the resizes it causes have stopped for a moment (or
    // after a while without any), so the viewer already has its full-screen size.
    QTimer m_fullScreenSettled;
};

} // namespace lustrava
