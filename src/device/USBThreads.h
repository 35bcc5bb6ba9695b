#pragma once
// The search for the reflectometer on the USB buses: by device number for the link's open, and
// the list of connected devices with their names and serial numbers for the settings dialog.
// Every call goes through the run-time binding (VisaUnit.h); callers bind it first.
#include "device/VisaUnit.h"

#include <QList>
#include <QString>

inline constexpr int RQ624VendorId = 0x2226;
inline constexpr int RQ624ProductId = 0x000D;

// The device record with the vendor and product identifiers and this device number, or none;
// the device number -1 never matches. The caller has run usb_init, usb_find_busses and
// usb_find_devices.
struct usb_device *FindUsbDeviceRecord(int deviceNumber);
// The first device record with the vendor and product identifiers, whatever its number.
struct usb_device *FirstUsbDeviceRecord();
// Opens the device with this number; none when it is not connected or cannot be opened.
usb_dev_handle *FindUsbDevice(int deviceNumber);

// A string descriptor read into a buffer (result: what usb_get_string returned). Accepted when at
// least 2 bytes of type 3 arrived; its characters are taken from the smaller of the result and
// the descriptor's own length, so a descriptor that overstates its length is never read beyond
// what arrived, and an odd length drops the half character.
QString decodeStringDescriptor(const char *buffer, int result);
// The string with this index, or the empty text.
QString UsbGetString(usb_dev_handle *handle, int index);

// One device of the settings dialog's list: "<name> S/N <serial>" and the device number.
struct UsbDeviceItem {
    QString text;
    int deviceNumber = -1;
};

// Appends one item per listed device; returns the index of the item whose number is
// LinkUsbDeviceNumber, or -1.
int LinkEnumUsbDevices(QList<UsbDeviceItem> &items);

