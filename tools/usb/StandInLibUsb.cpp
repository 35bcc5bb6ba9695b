// A stand-in for libusb-0.1 ("libusb-0.1.so.4") whose bus holds RQ624 stand-ins instead of real
// devices. It exports every name the program binds, with the prototypes of Debian's usb.h, and is
// found before the system's library through LD_LIBRARY_PATH. Bulk IN data arrive in 64-byte
// packets, as on the device's full-speed endpoint; reads honour their time-outs.
//
// The scenario comes from the file named by RQ624_EMU_SCENARIO, or from rq624emu_configure()
// (tests look the control functions up in the same library with dlsym).
#include "../emu/Rq624Device.h"

#include <usb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// A handle holds only an index into Bus::devices and Bus::records; configureLocked fills the two
// in step, so one index names both a device's model and its libusb record. usb_open allocates
// handles with new and usb_close deletes them.
struct usb_dev_handle {
    std::size_t deviceIndex = 0;
};

namespace {

using Clock = std::chrono::steady_clock;
// Replies are queued in pieces of this size, and a piece shorter than this ends a bulk read: a
// 150-byte reply becomes pieces of 64, 64 and 22 bytes.
constexpr int PacketSize = 64;
constexpr std::uint16_t VendorId = 0x2226;
constexpr std::uint16_t ProductId = 0x000D;

// usb_bulk_read takes a packet only once the clock has reached readyAt, so reply delays and pacing
// show up as waiting time rather than as byte order.
struct InPacket {
    Clock::time_point readyAt;
    rq624emu::Bytes bytes;
};

// Each emulated device has its own Device model built from the same scenario, so exchange numbers,
// faults and random draws are counted per device. requestsLogged counts the lines of that model's
// request log already copied into the bus log. claimedBy is the handle holding interface 0, or
// null when it is free.
struct EmulatedDevice {
    rq624emu::UsbDeviceInfo info;
    std::unique_ptr<rq624emu::Device> device;
    std::deque<InPacket> in;
    std::size_t requestsLogged = 0;
    usb_dev_handle *claimedBy = nullptr;
};

// One process-wide state behind one mutex, taken by every exported call that touches it.
// configured stays false until a scenario parses. records owns the usb_device structs that the
// bus's device list links together.
struct Bus {
    std::mutex mutex;
    bool configured = false;
    std::vector<EmulatedDevice> devices;
    std::vector<std::unique_ptr<struct usb_device>> records;
    std::unique_ptr<usb_bus> bus;
    std::vector<std::string> log;
    bool readsFail = false;
    int openHandles = 0;
    int callsWithoutHandle = 0;
};

Bus &theBus()
{
    static Bus bus;
    return bus;
}

// The caller must hold the mutex. A scenario that fails to parse only adds a log line and leaves
// the current bus as it was; one that parses replaces the devices, the records and the log.
bool configureLocked(Bus &bus, const std::string &text)
{
    std::string error;
    auto scenario = rq624emu::parseScenario(text, error);
    if (!scenario) {
        bus.log.push_back("scenario error: " + error);
        return false;
    }
    bus.devices.clear();
    bus.records.clear();
    bus.log.clear();
    bus.callsWithoutHandle = 0;
    bus.readsFail = scenario->usbReadFails;
    // usb_busses is not changed here; usb_find_busses publishes the new bus.
    bus.bus = std::make_unique<usb_bus>();
    std::memset(bus.bus.get(), 0, sizeof(usb_bus));
    std::strcpy(bus.bus->dirname, "001");
    for (const auto &info : scenario->usbDevices) {
        EmulatedDevice emulated;
        emulated.info = info;
        emulated.device = std::make_unique<rq624emu::Device>(*scenario);
        bus.devices.push_back(std::move(emulated));
        auto record = std::make_unique<struct usb_device>();
        // Zero-filled first, so every descriptor and record field not set below reads as 0.
        std::memset(record.get(), 0, sizeof(struct usb_device));
        // The file name is the device number in three digits: device 7 becomes "007".
        std::snprintf(record->filename, sizeof record->filename, "%03d", info.deviceNumber);
        record->bus = bus.bus.get();
        record->descriptor.bLength = USB_DT_DEVICE_SIZE;
        record->descriptor.bDescriptorType = USB_DT_DEVICE;
        record->descriptor.idVendor = VendorId;
        record->descriptor.idProduct = ProductId;
        // These string indexes match the cases descriptorText answers.
        record->descriptor.iManufacturer = 1;
        record->descriptor.iProduct = 2;
        record->descriptor.iSerialNumber = 3;
        record->descriptor.bNumConfigurations = 1;
        record->devnum = std::uint8_t(info.deviceNumber);
        bus.records.push_back(std::move(record));
    }
    // The records form a doubly linked list in scenario order, as libusb-0.1 callers walk it.
    for (std::size_t i = 0; i < bus.records.size(); ++i) {
        bus.records[i]->next = i + 1 < bus.records.size() ? bus.records[i + 1].get() : nullptr;
        bus.records[i]->prev = i > 0 ? bus.records[i - 1].get() : nullptr;
    }
    // An empty bus has a null device list.
    bus.bus->devices = bus.records.empty() ? nullptr : bus.records.front().get();
    bus.configured = true;
    return true;
}

// Configures on first use from the file named by RQ624_EMU_SCENARIO. Without the variable, or with
// a file that cannot be read, the text is empty, which parses to the defaults. If parsing fails,
// configured stays false, so each later call tries again and logs the error again.
void ensureConfigured(Bus &bus)
{
    if (bus.configured)
        return;
    std::string text;
    if (const char *path = std::getenv("RQ624_EMU_SCENARIO")) {
        std::ifstream file(path);
        std::ostringstream content;
        content << file.rdbuf();
        text = content.str();
    }
    configureLocked(bus, text);
}

// A null handle, or one whose index is past the current devices, is counted and logged under the
// call's name; rq624emu_calls_without_handle reports the count to tests.
EmulatedDevice *deviceOf(Bus &bus, usb_dev_handle *handle, const char *call)
{
    if (!handle || handle->deviceIndex >= bus.devices.size()) {
        ++bus.callsWithoutHandle;
        bus.log.push_back(std::string(call) + " without a handle");
        return nullptr;
    }
    return &bus.devices[handle->deviceIndex];
}

// An empty string marks an index the device does not have. usb_get_string turns it into a stall,
// while usb_get_string_simple returns it as an empty string.
std::string descriptorText(const EmulatedDevice &device, int index)
{
    switch (index) {
    case 1: return "Norvak";
    case 2: return device.info.product;
    case 3: return device.info.serial;
    case 5: return device.info.name;
    default: return {};
    }
}

} // namespace

// Declared by usb.h outside its C block; a variable's name is the same under either linkage.
struct usb_bus *usb_busses = nullptr;

extern "C" {

void usb_init(void)
{
    Bus &bus = theBus();
    std::lock_guard lock(bus.mutex);
    ensureConfigured(bus);
}

void usb_set_debug(int) {}

// Always reports one bus.
int usb_find_busses(void)
{
    Bus &bus = theBus();
    std::lock_guard lock(bus.mutex);
    ensureConfigured(bus);
    usb_busses = bus.bus.get();
    return 1;
}

int usb_find_devices(void)
{
    Bus &bus = theBus();
    std::lock_guard lock(bus.mutex);
    ensureConfigured(bus);
    return int(bus.records.size());
}

// Null until usb_find_busses has run, and again after rq624emu_configure.
struct usb_bus *usb_get_busses(void)
{
    Bus &bus = theBus();
    std::lock_guard lock(bus.mutex);
    return usb_busses;
}

// Only pointers into the current records are accepted, matched by identity; any other pointer
// gives null. The new handle carries the record's index.
usb_dev_handle *usb_open(struct usb_device *dev)
{
    Bus &bus = theBus();
    std::lock_guard lock(bus.mutex);
    for (std::size_t i = 0; i < bus.records.size(); ++i) {
        if (bus.records[i].get() == dev) {
            ++bus.openHandles;
            bus.log.push_back("open " + std::to_string(dev->devnum));
            return new usb_dev_handle{i};
        }
    }
    return nullptr;
}

// Closing a handle that holds the interface also frees the interface.
int usb_close(usb_dev_handle *dev)
{
    Bus &bus = theBus();
    std::lock_guard lock(bus.mutex);
    EmulatedDevice *device = deviceOf(bus, dev, "close");
    if (!device)
        return -EINVAL;
    if (device->claimedBy == dev)
        device->claimedBy = nullptr;
    --bus.openHandles;
    bus.log.push_back("close");
    delete dev;
    return 0;
}

// Builds a string descriptor: a length byte, the descriptor type, then each character as two bytes
// with a zero high byte. The language argument is ignored. For "000001" this gives 2 + 2 × 6 = 14
// bytes. Both the length byte and the copy are capped at 255, and the copy is cut to buflen.
int usb_get_string(usb_dev_handle *dev, int index, int, char *buf, size_t buflen)
{
    Bus &bus = theBus();
    std::lock_guard lock(bus.mutex);
    EmulatedDevice *device = deviceOf(bus, dev, "get_string");
    if (!device)
        return -EINVAL;
    const std::string text = descriptorText(*device, index);
    if (text.empty())
        return -EPIPE;   // the device stalls on a string it does not have
    std::vector<char> descriptor;
    descriptor.push_back(char(std::min<std::size_t>(255, 2 + 2 * text.size())));
    descriptor.push_back(USB_DT_STRING);
    for (char c : text) {
        descriptor.push_back(c);
        descriptor.push_back(0);
    }
    const std::size_t n = std::min({buflen, descriptor.size(), std::size_t(255)});
    std::memcpy(buf, descriptor.data(), n);
    return int(n);
}

// Copies the text as plain bytes with a terminating zero, cut to buflen - 1 characters. buflen 0
// is refused because it leaves no room for the terminator.
int usb_get_string_simple(usb_dev_handle *dev, int index, char *buf, size_t buflen)
{
    Bus &bus = theBus();
    std::lock_guard lock(bus.mutex);
    EmulatedDevice *device = deviceOf(bus, dev, "get_string_simple");
    if (!device || buflen == 0)
        return -EINVAL;
    const std::string text = descriptorText(*device, index);
    const std::size_t n = std::min(buflen - 1, text.size());
    std::memcpy(buf, text.data(), n);
    buf[n] = 0;
    return int(n);
}

// The device answers no descriptor requests here; each one stalls.
int usb_get_descriptor_by_endpoint(usb_dev_handle *, int, unsigned char, unsigned char, void *, int)
{
    return -EPIPE;
}

int usb_get_descriptor(usb_dev_handle *, unsigned char, unsigned char, void *, int)
{
    return -EPIPE;
}

// Only endpoint 0x02 is accepted. The model may hold a partial request until later writes complete
// it. Reply times build up from now: each chunk's delay counts from the end of the chunk before
// it, and with pacing each packet adds its own wire time, so 64 bytes add 64 × 86.8 = 5555 µs. The
// write's timeout is ignored, and the whole size is always reported as written.
int usb_bulk_write(usb_dev_handle *dev, int ep, const char *bytes, int size, int)
{
    Bus &bus = theBus();
    std::lock_guard lock(bus.mutex);
    EmulatedDevice *device = deviceOf(bus, dev, "bulk_write");
    if (!device)
        return -EINVAL;
    if (ep != 0x02 || size < 0)
        return -EINVAL;
    bus.log.push_back("write " + std::to_string(size));
    const auto chunks = device->device->feed(reinterpret_cast<const std::uint8_t *>(bytes), std::size_t(size));
    const auto &requests = device->device->requestLog();
    for (; device->requestsLogged < requests.size(); ++device->requestsLogged)
        bus.log.push_back(requests[device->requestsLogged]);
    Clock::time_point readyAt = Clock::now();
    for (const auto &chunk : chunks) {
        readyAt += std::chrono::milliseconds(chunk.delayMs);
        for (std::size_t at = 0; at < chunk.bytes.size(); at += PacketSize) {
            const std::size_t n = std::min<std::size_t>(PacketSize, chunk.bytes.size() - at);
            if (device->device->pacing())
                readyAt += std::chrono::microseconds(long(double(n) * rq624emu::WireMicrosecondsPerByte));
            device->in.push_back(InPacket{readyAt, rq624emu::Bytes(chunk.bytes.begin() + std::ptrdiff_t(at),
                                                                   chunk.bytes.begin() + std::ptrdiff_t(at + n))});
        }
    }
    return size;
}

// Only endpoint 0x82 is accepted. A timeout of 0 or less waits up to 60 s. Ready packets are taken
// while they fit in the buffer, until a short packet arrives or the buffer is full. With queued
// packets of 64, 64 and 22 bytes, a 200-byte read returns 150, while a 128-byte read returns 128
// and leaves the 22 bytes for the next read. A reply that is an exact multiple of 64 has no short
// packet, so a larger read waits out its deadline before returning it.
int usb_bulk_read(usb_dev_handle *dev, int ep, char *bytes, int size, int timeout)
{
    Bus &bus = theBus();
    std::unique_lock lock(bus.mutex);
    EmulatedDevice *device = deviceOf(bus, dev, "bulk_read");
    if (!device)
        return -EINVAL;
    if (ep != 0x82 || size < 0)
        return -EINVAL;
    if (bus.readsFail) {
        bus.log.push_back("read " + std::to_string(size) + " -> error");
        return -EIO;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout > 0 ? timeout : 60000);
    int got = 0;
    bool ended = false;   // a short packet ends a bulk transfer
    while (!ended && got < size) {
        if (!device->in.empty() && device->in.front().readyAt <= Clock::now()) {
            const InPacket &packet = device->in.front();
            if (got + int(packet.bytes.size()) > size) {
                // The oversized packet is dropped, not kept for a later read.
                if (got == 0) {   // the caller's buffer is smaller than the packet
                    device->in.pop_front();
                    bus.log.push_back("read " + std::to_string(size) + " -> overflow");
                    return -EOVERFLOW;
                }
                // Part of a transfer is already in the buffer: the packet stays queued for the
                // next read.
                break;
            }
            std::memcpy(bytes + got, packet.bytes.data(), packet.bytes.size());
            got += int(packet.bytes.size());
            ended = packet.bytes.size() < std::size_t(PacketSize);
            device->in.pop_front();
            continue;
        }
        if (Clock::now() >= deadline)
            break;
        // The lock is released during the wait so that other threads can write and queue replies.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        lock.lock();
    }
    bus.log.push_back("read " + std::to_string(size) + " -> " + (got > 0 ? std::to_string(got) : "timeout"));
    return got > 0 ? got : -ETIMEDOUT;
}

// Interrupt transfers are refused and control requests stall; the link uses bulk endpoints only.
int usb_interrupt_write(usb_dev_handle *, int, const char *, int, int) { return -EINVAL; }
int usb_interrupt_read(usb_dev_handle *, int, char *, int, int) { return -EINVAL; }
int usb_control_msg(usb_dev_handle *, int, int, int, int, char *, int, int) { return -EPIPE; }

int usb_set_configuration(usb_dev_handle *dev, int configuration)
{
    Bus &bus = theBus();
    std::lock_guard lock(bus.mutex);
    if (!deviceOf(bus, dev, "set_configuration"))
        return -EINVAL;
    // Only configuration 1 exists, matching bNumConfigurations = 1 in the records.
    return configuration == 1 ? 0 : -EINVAL;
}

int usb_claim_interface(usb_dev_handle *dev, int interface)
{
    Bus &bus = theBus();
    std::lock_guard lock(bus.mutex);
    if (!deviceOf(bus, dev, "claim_interface"))
        return -EINVAL;
    if (interface != 0)
        return -EINVAL;
    // The interface is held by one handle at a time (another program, or our own open link).
    EmulatedDevice &device = bus.devices[dev->deviceIndex];
    // A second claim by the same handle succeeds; only a different handle finds the interface
    // busy.
    const bool busy = device.claimedBy && device.claimedBy != dev;
    bus.log.push_back("claim " + std::to_string(bus.records[dev->deviceIndex]->devnum) + (busy ? " busy" : ""));
    if (busy)
        return -EBUSY;
    device.claimedBy = dev;
    return 0;
}

int usb_release_interface(usb_dev_handle *dev, int)
{
    Bus &bus = theBus();
    std::lock_guard lock(bus.mutex);
    EmulatedDevice *device = deviceOf(bus, dev, "release_interface");
    if (!device)
        return -EINVAL;
    // Releasing an interface held by another handle changes nothing, yet still returns 0.
    if (device->claimedBy == dev)
        device->claimedBy = nullptr;
    return 0;
}

// These succeed without doing anything, and the driver calls report that no kernel driver is
// attached.
int usb_set_altinterface(usb_dev_handle *, int) { return 0; }
int usb_resetep(usb_dev_handle *, unsigned int) { return 0; }
int usb_clear_halt(usb_dev_handle *, unsigned int) { return 0; }
int usb_reset(usb_dev_handle *) { return 0; }
int usb_get_driver_np(usb_dev_handle *, int, char *, unsigned int) { return -ENODATA; }
int usb_detach_kernel_driver_np(usb_dev_handle *, int) { return -ENODATA; }

#ifndef RQ624_WITHOUT_STRERROR
char *usb_strerror(void)
{
    // A fixed text, since no call here records an error message. Building with
    // RQ624_WITHOUT_STRERROR leaves this function out.
    static char text[] = "stand-in error";
    return text;
}
#endif

struct usb_device *usb_device(usb_dev_handle *dev)
{
    Bus &bus = theBus();
    std::lock_guard lock(bus.mutex);
    return deviceOf(bus, dev, "device") ? bus.records[dev->deviceIndex].get() : nullptr;
}

// ---- control functions for the tests -------------------------------------------------------

// Replaces the bus with the devices of a scenario text; 0 on success.
int rq624emu_configure(const char *scenarioText)
{
    Bus &bus = theBus();
    std::lock_guard lock(bus.mutex);
    // Cleared before parsing, so the host has to call usb_find_busses again, even when the
    // scenario fails to parse and the old bus stays.
    usb_busses = nullptr;
    return configureLocked(bus, scenarioText ? scenarioText : "") ? 0 : -1;
}

// Queues bytes on a device's IN endpoint as if an earlier reply had been left unread.
int rq624emu_inject_in(int deviceNumber, const unsigned char *bytes, int size)
{
    Bus &bus = theBus();
    std::lock_guard lock(bus.mutex);
    ensureConfigured(bus);
    // The first device with this number receives the bytes, split into 64-byte packets that are
    // ready at once. With no such device the call returns -1; a size of 0 or less queues nothing
    // and still returns 0.
    for (auto &device : bus.devices) {
        if (device.info.deviceNumber != deviceNumber)
            continue;
        for (int at = 0; at < size; at += PacketSize) {
            const int n = std::min(PacketSize, size - at);
            device.in.push_back(InPacket{Clock::now(), rq624emu::Bytes(bytes + at, bytes + at + n)});
        }
        return 0;
    }
    return -1;
}

// Copies the transfer log (one line per call and request, '\n' after each) into buf, cut to size;
// returns the full length.
int rq624emu_log(char *buf, int size)
{
    Bus &bus = theBus();
    std::lock_guard lock(bus.mutex);
    // The whole log is joined on every call. The full length is returned so a caller can see the
    // copy was cut and ask again with a larger buffer.
    std::string text;
    for (const auto &line : bus.log)
        text += line + '\n';
    if (buf && size > 0) {
        const std::size_t n = std::min(text.size(), std::size_t(size - 1));
        std::memcpy(buf, text.data(), n);
        buf[n] = 0;
    }
    return int(text.size());
}

// Lets go of the transfer log and the devices' request logs: a long run keeps its memory flat.
void rq624emu_forget_log(void)
{
    Bus &bus = theBus();
    std::lock_guard lock(bus.mutex);
    std::vector<std::string>().swap(bus.log);
    for (auto &device : bus.devices) {
        device.device->forgetLog();
        // Must go back to 0 together with the emptied device log; otherwise the count would stay
        // past the log's new size and usb_bulk_write would skip the next request lines.
        device.requestsLogged = 0;
    }
}

// The number of handles opened and not yet closed, for tests that look for leaks.
int rq624emu_open_handles(void)
{
    Bus &bus = theBus();
    std::lock_guard lock(bus.mutex);
    return bus.openHandles;
}

int rq624emu_calls_without_handle(void)
{
    Bus &bus = theBus();
    std::lock_guard lock(bus.mutex);
    return bus.callsWithoutHandle;
}

} // extern "C"
