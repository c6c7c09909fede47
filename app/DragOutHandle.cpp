/*
 * Turns a left press followed by enough movement into one drag request: the press arms the handle,
 * and either the request or the release disarms it.
 */
#include "DragOutHandle.h"

#include <QApplication>
#include <QMouseEvent>

namespace lustrava {

DragOutHandle::DragOutHandle(QWidget *parent) : QLabel(parent)
{
    setCursor(Qt::OpenHandCursor);
}

void DragOutHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QLabel::mousePressEvent(event);
    m_pressed = true;
    m_pressedAt = event->position().toPoint();
}

void DragOutHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed || !(event->buttons() & Qt::LeftButton))
        return QLabel::mouseMoveEvent(event);
    if ((event->position().toPoint() - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // Disarmed before the signal, so moves that arrive while a slot runs the drag cannot ask
    // again.
    m_pressed = false;
    emit dragRequested();
}

void DragOutHandle::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
}

} // namespace lustrava
