#pragma once
// The picture of a graph window: shows its back buffer, stretched to the widget, and reports
// the mouse in picture pixels.
#include <QImage>
#include <QWidget>

class RGImage : public QWidget
{
    Q_OBJECT
public:
    explicit RGImage(QWidget *parent = nullptr);

    // The back buffer; painters draw into it and call update().
    QImage &picture() { return picture_; }
    const QImage &picture() const { return picture_; }

Q_SIGNALS:
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void mouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y);
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPoint picturePoint(const QPointF &widgetPoint) const;

    QImage picture_;
};
