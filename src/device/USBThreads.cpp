/*
 * Finds the reflectometer among the devices libusb reports, by its vendor and product identifiers,
 * and reads its name and serial number from its string descriptors. findRecord walks the bus list
 * that libusb already holds, so its lookups see only what the last usb_find_busses and
 * usb_find_devices reported. LinkEnumUsbDevices binds the library and runs that scan itself, then
 * opens each matching device in turn and closes its handle before moving to the next.
 */
#include "device/USBThreads.h"

#include "device/LinkRQ624.h"
#include "localisation/Localize.h"

#include <array>

namespace {

constexpr int NameStringIndex = 5;
constexpr int SerialStringIndex = 3;
constexpr int StringBufferSize = 100;
constexpr unsigned char StringDescriptorType = 3;

bool isRQ624(const struct usb_device *device)
{
    return device->descriptor.idVendor == RQ624VendorId && device->descriptor.idProduct == RQ624ProductId;
}

// Walks every bus's devices in order and returns the first one the predicate accepts.
template <typename Predicate>
struct usb_device *findRecord(Predicate accept)
{
    TDynLoadDLL &usb = DynLoadDLL();
    // Without a bound library the entry points are null, so nothing is searched.
    if (!usb.loaded())
        return nullptr;
    for (struct usb_bus *bus = usb.usb_get_busses(); bus; bus = bus->next) {
        for (struct usb_device *device = bus->devices; device; device = device->next) {
            if (isRQ624(device) && accept(device))
                return device;
        }
    }
    return nullptr;
}

} // namespace

struct usb_device *FindUsbDeviceRecord(int deviceNumber)
{
    if (deviceNumber < 0)
        return nullptr;
    return findRecord([deviceNumber](const struct usb_device *device) { return device->devnum == deviceNumber; });
}

struct usb_device *FirstUsbDeviceRecord()
{
    return findRecord([](const struct usb_device *) { return true; });
}

usb_dev_handle *FindUsbDevice(int deviceNumber)
{
    struct usb_device *record = FindUsbDeviceRecord(deviceNumber);
    return record ? DynLoadDLL().usb_open(record) : nullptr;
}

QString decodeStringDescriptor(const char *buffer, int result)
{
    // A negative result from usb_get_string, a short read or another descriptor type gives the
    // empty text.
    if (!buffer || result < 2 || static_cast<unsigned char>(buffer[1]) != StringDescriptorType)
        return {};
    const int length = std::min(result, int(static_cast<unsigned char>(buffer[0])));
    if (length < 2)
        return {};
    // Each character is two bytes, low byte first: a length byte of 10 with 10 bytes read gives 4
    // characters from bytes 2 to 9, and a length byte of 7 gives 2.
    const int characters = (length - 2) / 2;
    QString text;
    text.reserve(characters);
    for (int i = 0; i < characters; ++i) {
        const auto low = static_cast<unsigned char>(buffer[2 + 2 * i]);
        const auto high = static_cast<unsigned char>(buffer[3 + 2 * i]);
        text.append(QChar(char16_t(low | (high << 8))));
    }
    return text;
}

QString UsbGetString(usb_dev_handle *handle, int index)
{
    TDynLoadDLL &usb = DynLoadDLL();
    if (!handle || !usb.loaded())
        return {};
    std::array<char, StringBufferSize> buffer{};
    // Language 0 is passed as the language identifier; a result beyond the buffer is clamped to
    // its 100 bytes before decoding.
    const int result = usb.usb_get_string(handle, index, 0, buffer.data(), buffer.size());
    return decodeStringDescriptor(buffer.data(), std::min(result, StringBufferSize));
}

int LinkEnumUsbDevices(QList<UsbDeviceItem> &items)
{
    TDynLoadDLL &usb = DynLoadDLL();
    // Gives -1 when the library cannot be bound; no item is added then.
    if (!usb.LoadLibUsb())
        return -1;
    int result = -1;
    // The scan has to run before usb_get_busses, which only returns the list it built.
    usb.usb_init();
    usb.usb_find_busses();
    usb.usb_find_devices();
    for (struct usb_bus *bus = usb.usb_get_busses(); bus; bus = bus->next) {
        for (struct usb_device *device = bus->devices; device; device = device->next) {
            if (!isRQ624(device))
                continue;
            usb_dev_handle *handle = usb.usb_open(device);
            if (!handle)
                continue;
            usb.usb_set_configuration(handle, 1);
            const int claimed = usb.usb_claim_interface(handle, 0);
            // The device this program holds itself is listed although it cannot be claimed again;
            // one that another program holds is not.
            if (claimed >= 0 || device->devnum == LinkUsbDeviceNumber) {
                QString name = UsbGetString(handle, NameStringIndex);
                // When the string at index 5 is empty, the name falls back to the product string
                // that the device descriptor points to.
                if (name.isEmpty())
                    name = UsbGetString(handle, device->descriptor.iProduct);
                const QString serial = UsbGetString(handle, SerialStringIndex);
                // Only devices whose name contains LinkDeviceName are listed; the returned index
                // also counts items that were in the list before the call.
                if (name.contains(LinkDeviceName)) {
                    items.append({name + u' ' + GetMsg(QStringLiteral("S/N"), 84) + u' ' + serial, device->devnum});
                    if (device->devnum == LinkUsbDeviceNumber)
                        result = int(items.size()) - 1;
                }
            }
            usb.usb_close(handle);
        }
    }
    return result;
}
