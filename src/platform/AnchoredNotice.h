#pragma once
// A notice about a panel, shown just below it over the window's client area, in the colours of
// a tool tip. It sits in no layout: showing it, or a longer text, moves no bar or panel, and it
// shows its text whole. It follows the panel and the window as they move or resize, and lets
// the mouse reach what lies under it.
#include <QObject>
#include <QPointer>

class QEvent;
class QLabel;
class QWidget;

class AnchoredNotice : public QObject
{
    Q_OBJECT
public:
    // label: the notice, a child of the area it lies over (not in a layout); anchor: the panel it
    // is about, in the same window. Both outlive this object or go with the window.
    AnchoredNotice(QLabel &label, QWidget &anchor);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QPointer<QLabel> label_;
    QPointer<QWidget> anchor_;
};
