#include "platform/DropDownComboBox.h"

#include <QTimer>

void DropDownComboBox::showPopup()
{
    Q_EMIT droppedDown();
    popupShown_ = true;
    QComboBox::showPopup();
}

void DropDownComboBox::hidePopup()
{
    QComboBox::hidePopup();
    // Qt also hides a list that never dropped down (when the box is disabled, for one): that is
    // no close-up.
    if (!popupShown_)
        return;
    popupShown_ = false;
    // The list closes before the picked item becomes the current one.
    QTimer::singleShot(0, this, &DropDownComboBox::closedUp);
}
