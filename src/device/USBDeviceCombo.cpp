#include "device/USBDeviceCombo.h"

#include "device/DeviceThread.h"
#include "device/USBThreads.h"

#include <QComboBox>

int LinkFillDeviceList(QComboBox *comboBox)
{
    // The buses are scanned on the device's thread, never beside one of its USB opens.
    QList<UsbDeviceItem> items;
    int result = -1;
    DeviceThread::instance().await([&items, &result] { result = LinkEnumUsbDevices(items); });
    if (!comboBox)
        return result;
    const int first = comboBox->count();
    comboBox->setUpdatesEnabled(false);
    for (const UsbDeviceItem &item : items)
        comboBox->addItem(item.text, item.deviceNumber);
    comboBox->setUpdatesEnabled(true);
    return result < 0 ? -1 : first + result;
}
