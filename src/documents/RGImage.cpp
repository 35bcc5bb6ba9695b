/*
 * Shows the back buffer stretched over the whole widget and converts each mouse position from
 * widget pixels to picture pixels before signalling it, so listeners work in the same coordinates
 * the painters drew in.
 */
#include "documents/RGImage.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

RGImage::RGImage(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    // Every paint covers the whole rectangle, either with the window colour or with the stretched
    // picture, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void RGImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (picture_.isNull())
        painter.fillRect(rect(), palette().window());
    else
        painter.drawImage(rect(), picture_);
}

QPoint RGImage::picturePoint(const QPointF &widgetPoint) const
{
    // When there is no picture, or it is the widget's size, widget pixels are picture pixels; the
    // zero-size checks also keep the scaling below from dividing by zero. Example: a 640-wide
    // picture in a 320-wide widget maps x 100.5 to floor(201.0) = 201.
    if (picture_.isNull() || width() <= 0 || height() <= 0 || picture_.size() == size())
        return QPoint(int(std::floor(widgetPoint.x())), int(std::floor(widgetPoint.y())));
    return QPoint(int(std::floor(widgetPoint.x() * picture_.width() / width())),
                  int(std::floor(widgetPoint.y() * picture_.height() / height())));
}

void RGImage::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = picturePoint(event->position());
    Q_EMIT mouseDown(event->button(), event->modifiers(), p.x(), p.y());
}

void RGImage::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = picturePoint(event->position());
    Q_EMIT mouseMove(event->buttons(), event->modifiers(), p.x(), p.y());
}

void RGImage::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint p = picturePoint(event->position());
    Q_EMIT mouseUp(event->button(), event->modifiers(), p.x(), p.y());
}
