#include "device/USBDeviceCombo.h"

#include "device/USBThreads.h"

#include <QComboBox>

int LinkFillDeviceList(QComboBox *comboBox)
{
    QList<UsbDeviceItem> items;
    const int result = LinkEnumUsbDevices(items);
    if (!comboBox)
        return result;
    const int first = comboBox->count();
    comboBox->setUpdatesEnabled(false);
    for (const UsbDeviceItem &item : items)
        comboBox->addItem(item.text, item.deviceNumber);
    comboBox->setUpdatesEnabled(true);
    return result < 0 ? -1 : first + result;
}
