#pragma once
// The device link: the program's one path to the reflectometer, over a serial port or over the
// device's USB bulk endpoints. Every command is framed into a packet with a length field and an
// XOR checksum; the reply is received within LinkTimeout, and the outcome is left in LinkStatus,
// whose bits name the cause of a failure. The device commands are built on LinkOpen,
// LinkSendPacket, LinkReceive and LinkClose.
//
// The link also reports by itself: the main window hands it a status text window, a progress bar
// and a receiver of the link state (LinkSetHooks). They are small interfaces here so that the link and
// its commands need no widgets; the window that implements them outlives the link's use of them.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

class QueuedCalls;
struct usb_dev_handle;

// LinkStatus bits.
enum LinkStatusBit : int {
    LinkPortError = 1,      // the port cannot be opened or configured; binding libusb failed
    LinkTimeoutError = 2,   // the reply's head is incomplete; on USB no complete reply in time
    LinkIoError = 4,        // a write or read failed or was short
    LinkChecksumError = 8,  // the reply's XOR does not match
    LinkFormatError = 16,   // the reply's LEN is below 2 or above what the caller accepts
    LinkAddressError = 32,  // no USB device, the reply's address is not 0x4C, the check failed
};

// LinkMode values.
inline constexpr int LinkModeSerial = 1;
inline constexpr int LinkModeUsb = 3;

// The values of the main window's link-state integer, which the link, the documents and the
// main window write and the status animation shows.
namespace linkstate {
inline constexpr int Nothing = -1;   // nothing new to show
inline constexpr int Idle = 0;
inline constexpr int Busy = 1;
inline constexpr int Live = 3;
inline constexpr int Failed = 4;
inline constexpr int Done = 5;
} // namespace linkstate

// Where the commands write their progress and error texts (the main window's status area).
class LinkStatusWindow
{
public:
    virtual ~LinkStatusWindow() = default;
    virtual QString text() const = 0;
    virtual void setText(const QString &text) = 0;
};

// The progress bar that the long readings move.
class LinkProgressBar
{
public:
    virtual ~LinkProgressBar() = default;
    virtual void setRange(int minimum, int maximum) = 0;
    virtual void setPosition(int position) = 0;
    virtual void setVisible(bool visible) = 0;
};

// The label that shows the error counters (control mode).
class LinkStatLabel
{
public:
    virtual ~LinkStatLabel() = default;
    virtual void setCaption(const QString &caption) = 0;
};

// The link's globals: one link per program. The link and its commands run on the device's
// thread (DeviceThread.h), which alone touches these; other threads read what the device's
// thread published of them (LinkPublished).
extern QString LinkPortName;          // "USB" or a serial device path such as /dev/ttyUSB0
extern int LinkUsbDeviceNumber;       // libusb device number of the chosen device; -1: none
extern int LinkMode;                  // transport of the most recent open
// The time-out and the open count belong to the device's thread too (a command that raises the
// time-out for its own exchanges puts it back before it ends); they are atomic because tests
// set the time-out and look at the count from their own thread between jobs. The outcome of an
// operation belongs to the thread that ran it.
extern std::atomic<std::uint32_t> LinkTimeout;   // reply time-out in milliseconds
extern std::atomic<int> LinkOpenCount;           // open count of the serial connection
extern thread_local int LinkStatus;              // outcome of this thread's last operation, LinkStatusBit set
extern std::array<int, 4> LinkErrorCounters;   // time-out, input/output, checksum, format
extern usb_dev_handle *LinkUsbHandle; // the open USB device, or none
extern const QString LinkDeviceName;  // "VI-624": a USB device is listed when its name holds it

// The request of one USB reply.
struct TGetDataRQ {
    std::uint8_t *buffer = nullptr;
    int *count = nullptr;
    std::uint32_t maximum = 0;
    std::uint8_t *done = nullptr;
    std::uint32_t startTick = 0;
};

// A command's own reply time-out for its exchanges (a device check, a calibration, a notebook
// reading), put back when it ends. A separating request that the link sends meanwhile waits
// the ordinary time-out: it is a memory read, which the device answers at once.
class LinkRaisedTimeout
{
public:
    explicit LinkRaisedTimeout(std::uint32_t ms);
    ~LinkRaisedTimeout();
    LinkRaisedTimeout(const LinkRaisedTimeout &) = delete;
    LinkRaisedTimeout &operator=(const LinkRaisedTimeout &) = delete;

private:
    std::uint32_t saved_;
};
// The reply time-out outside the raises in force on this thread.
std::uint32_t LinkOrdinaryTimeout();

bool LinkOpen();
void LinkClose();
// The program ends: from now on every wait for the device gives up within a fraction of a
// second and no open succeeds, so that the command in progress ends soon whatever the device
// does. There is no way back.
void LinkAbandon();
bool LinkAbandoned();
// Lets go of every hold on the link: the port or the USB device closes (as the device's thread
// ends).
void LinkCloseAll();
// block: the command byte and its data, n bytes in all. A request goes out only while the
// device owes no reply (LinkOwedReplies.h): otherwise a separating memory read goes first, and
// when the device does not answer that within the ordinary time-out, the request is not sent
// and fails as a time-out (its receive then ends at once).
void LinkSendPacket(const std::uint8_t *block, int n);
// Receives one reply of at most maximum data bytes; count becomes the data length or -1.
// Data reach the buffer only once the reply's checksum has matched, and only the reply to the
// request that waits.
void LinkReceive(std::uint8_t *buffer, int &count, std::uint32_t maximum);
void LinkReceiveStep(TGetDataRQ &request);
// Reads up to n bytes of a serial reply into out within the read time-outs (fewer when the line
// fell silent); false when the port failed.
using LinkSerialRead = std::function<bool(QByteArray &out, int n)>;
// What came of a serial reply's head: how many of its bytes.
struct LinkReplyHead {
    int received = 0;
};
// Receives one serial reply through read, as LinkReceive does on a serial port, without the
// drain of the line after a failure and without the account of the replies owed.
void LinkReceiveSerialReply(const LinkSerialRead &read, std::uint8_t *buffer, int &count, std::uint32_t maximum,
                            LinkReplyHead *replyHead = nullptr);
// The USB write with the input drain before it; the byte count that libusb reports.
int LinkUsbWrite(const std::uint8_t *packet, int length);
// An empty name leaves the selection as it is; "USB" selects USB with the given device number;
// any other name is a serial device path, and a serial port held open is reopened under it.
void LinkSelectPort(const QString &name, int usbDeviceNumber);

// The link works over USB when the port name is exactly "USB" (a serial adapter is ttyUSB0).
inline bool LinkPortNameIsUsb(const QString &name) { return name == u"USB"; }

// What the other threads know of the link: the port, the USB device and the length unit as
// the device's thread last published them (at start: USB, no device, metres). The device's
// thread publishes each change of them; any thread reads them together, consistent with each
// other, and never the globals themselves, which change inside the device's jobs.
struct LinkSnapshot {
    QString portName;
    int usbDeviceNumber = -1;
    int lengthUnits = 0;

    bool usesUsb() const { return LinkPortNameIsUsb(portName); }
};
LinkSnapshot LinkPublished();
// The published port name: from any thread.
QString LinkGetPortName();
QString LinkStatusText();
void LinkCountErrors();
// Receives each link state the link reports (busy, done, failed), on the window's thread like
// every hook.
using LinkStateSink = std::function<void(int state)>;
void LinkSetHooks(LinkStatusWindow *statusWindow, LinkProgressBar *progressBar, LinkStateSink linkState);
void LinkSetStatLabel(LinkStatLabel *label);
void LinkSuppressStatus();
void LinkRestoreStatus();

// The packet that carries a command and its data: 55 01 LEN(u16) block... XOR.
QByteArray LinkFramePacket(const std::uint8_t *block, int n);
// True while the serial port is open.
bool LinkSerialIsOpen();
// How often the serial port was let go because the device went away (the port reported a
// resource or device error, or a read came to end of file). The port is then closed and the
// open count is 0, so the next command opens it afresh; a hold taken before that is void.
std::uint64_t LinkPortDrops();
// The link works over USB when the port name is exactly "USB".
bool LinkUsesUsb();

// For the device commands: the hooks in force. The hooks belong to the window's thread (the one
// that set them): only that thread calls them.
LinkStatusWindow *linkStatusWindow();
LinkProgressBar *linkProgressBar();

// What a command reports reaches the hooks on the window's thread: at once when the command runs
// there, queued in order when it runs on the device's thread.
// Reports of the calling thread go through `calls` (none: queued to the application object),
// so that they keep their order with what else that thread reports.
void LinkRouteReports(QueuedCalls *calls);
// Runs `report` on the window's thread.
void linkReport(std::function<void()> report);
// Writes a text into the status window when one is set.
void linkShowText(const QString &text);
// The same for a text taken from the language tables: composed on the window's thread, which
// alone reads them (a new language may be loading there meanwhile).
void linkShowText(std::function<QString()> compose);
// Keeps the status window's text as it stands when this report arrives, for linkRestoreText.
void linkKeepText();
void linkRestoreText();
// Hands a link state to the receiver when one is set.
void linkSetState(int state);
// The progress bar of the long readings: its range and position, shown; moved; hidden.
void linkShowProgress(int minimum, int maximum, int position);
void linkMoveProgress(int position);
void linkHideProgress();

// For the device commands: publishes the length unit the device reported.
void linkPublishLengthUnits(int unit);
// For LinkDeviceForCommand: while one or more are in force, a change of the port or the USB
// device is the command's own and is not published; the end of the last publishes the
// selection as it then stands.
void linkKeepSelectionUnpublished(bool kept);
