#pragma once

#include <QLabel>
#include <QPoint>

namespace lustrava {

// The viewer's handle for dragging the composite out to other programs: pressing on it and moving
// asks for the drag.
class DragOutHandle : public QLabel
{
    Q_OBJECT

public:
    explicit DragOutHandle(QWidget *parent = nullptr);

signals:
    void dragRequested();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPoint m_pressedAt;
    bool m_pressed = false;
};

} // namespace lustrava
