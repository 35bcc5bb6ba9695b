#include "platform/DropDownComboBox.h"

#include <QTimer>

void DropDownComboBox::showPopup()
{
    Q_EMIT droppedDown();
    QComboBox::showPopup();
}

void DropDownComboBox::hidePopup()
{
    QComboBox::hidePopup();
    // The list closes before the picked item becomes the current one.
    QTimer::singleShot(0, this, &DropDownComboBox::closedUp);
}
