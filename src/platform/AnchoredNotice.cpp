#include "platform/AnchoredNotice.h"

#include <QEvent>
#include <QLabel>
#include <QToolTip>

#include <algorithm>

AnchoredNotice::AnchoredNotice(QLabel &label, QWidget &anchor) : QObject(&label), label_(&label), anchor_(&anchor)
{
    label.setPalette(QToolTip::palette());
    label.setAutoFillBackground(true);
    label.setAttribute(Qt::WA_TransparentForMouseEvents);
    label.installEventFilter(this);
    anchor.installEventFilter(this);
    if (QWidget *area = label.parentWidget())
        area->installEventFilter(this);
}

bool AnchoredNotice::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Resize:
    case QEvent::Move:
        // A new text has sized the label; the panel or the window has moved or resized.
        if (label_ && label_->isVisible() && (watched == label_ || watched == anchor_ || watched == label_->parentWidget()))
            place();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void AnchoredNotice::place()
{
    QWidget *area = label_->parentWidget();
    if (!area || !anchor_)
        return;
    // Through the screen: a panel may float in a window of its own.
    const QPoint below = area->mapFromGlobal(anchor_->mapToGlobal(QPoint(0, anchor_->height())));
    const int x = std::clamp(below.x(), 0, std::max(area->width() - label_->width(), 0));
    const int y = std::max(below.y(), 0);
    if (label_->pos() != QPoint(x, y))
        label_->move(x, y);
    label_->raise();
}
