#include "device/LinkRQ624.h"

#include "device/LinkOwedReplies.h"
#include "device/LinkReplyScanner.h"
#include "device/LinkRQ624Commands.h"
#include "device/USBThreads.h"
#include "device/VisaUnit.h"
#include "localisation/Localize.h"
#include "platform/LittleEndian.h"
#include "platform/Logging.h"
#include "platform/QueuedCalls.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSerialPort>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <vector>

QString LinkPortName = QStringLiteral("USB");
int LinkUsbDeviceNumber = -1;
int LinkMode = 0;
std::atomic<std::uint32_t> LinkTimeout{1000};
std::atomic<int> LinkOpenCount{0};
thread_local int LinkStatus = 0;
std::array<int, 4> LinkErrorCounters{};
usb_dev_handle *LinkUsbHandle = nullptr;
const QString LinkDeviceName = QStringLiteral("VI-624");

namespace {

constexpr std::uint8_t HostStart = 0x55;
constexpr std::uint8_t HostAddress = 0x01;
constexpr std::uint8_t DeviceAddress = 0x4C;
constexpr int HeadSize = 5;
constexpr int UsbPacketSize = 64;
constexpr int UsbEndpointOut = 0x02;
constexpr int UsbEndpointIn = 0x82;
constexpr int UsbWriteTimeoutMs = 1000;
constexpr int UsbDrainTimeoutMs = 1;
constexpr int UsbDrainReadLimit = 200;    // a device that never stops talking cannot hold up a write
constexpr int UsbReceiveBufferSize = 10000;
constexpr int SerialBaudRate = 115200;
constexpr double SerialByteMicroseconds = 10 * 1e6 / SerialBaudRate;   // start, 8 data and stop bits
constexpr int SerialReadIntervalMs = 500;
constexpr int SerialReadMsPerByte = 50;
constexpr int SerialWriteMsPerByte = 500;
// After a failed reply the line is read until it has been quiet this long: several hundred
// character times at 115200 baud, and longer than the 16 ms for which USB serial adapters hold
// back what they received. The longest reply the device sends, a 32 KiB memory block, takes
// under 3 s on the wire, which bounds the wait for a device that never stops talking.
constexpr int SerialQuietMs = 50;
constexpr int SerialDrainLimitMs = 3000;
constexpr std::uint8_t CommandMemory = 0x04;
// How long a wait for the device goes before it looks whether the program has given up on it.
constexpr int AbandonCheckMs = 100;
// Over USB, the wait for a reply's first packet: a cancelled read costs more there.
constexpr int UsbHeadWaitMs = 500;
constexpr int KeptTextCapacity = 200;   // of the status text a command puts back afterwards

std::unique_ptr<QSerialPort> serialPort;
// Touched by the thread that has the link only: the replies the device owes, the bytes read
// from the line outside a request's own receive, and a request that was not sent for want of
// an answer to the separating request before it (its receive then ends at once).
LinkOwedReplies owed;
LinkReplyScanner lateReplies;
bool requestWithheld = false;
// The reply time-out outside the raises of the commands in force on this thread.
thread_local int timeoutRaises = 0;
thread_local std::uint32_t ordinaryTimeout = 0;
std::atomic<std::uint64_t> portDrops{0};
std::atomic<bool> abandoned{false};
// The hooks and what they keep are only touched on the window's thread.
std::atomic<QThread *> hooksThread{nullptr};
thread_local QueuedCalls *reportRoute = nullptr;
QString keptText;
LinkStatusWindow *statusWindow = nullptr;
LinkStatusWindow *savedStatusWindow = nullptr;
bool statusSuppressed = false;
LinkProgressBar *progressBar = nullptr;
LinkStateSink linkStateSink;
LinkStatLabel *statLabel = nullptr;

// What the device's thread published for the others. The standard mutex rather than Qt's: a
// thread sanitizer sees its locking.
struct Published {
    std::mutex mutex;
    LinkSnapshot snapshot{QStringLiteral("USB"), -1, 0};
};
Published &published()
{
    static Published p;
    return p;
}
int selectionKeptUnpublished = 0;   // the device's thread's LinkDeviceForCommand in force

void publishSelection()
{
    if (selectionKeptUnpublished > 0)
        return;
    Published &p = published();
    const std::lock_guard lock(p.mutex);
    p.snapshot.portName = LinkPortName;
    p.snapshot.usbDeviceNumber = LinkUsbDeviceNumber;
}

// XOR of the head's bytes 1 to 4 and the data bytes, as the device computes it.
std::uint8_t replyChecksum(const std::uint8_t *head, const std::uint8_t *data, int dataLength)
{
    std::uint8_t sum = head[1] ^ head[2] ^ head[3] ^ head[4];
    for (int i = 0; i < dataLength; ++i)
        sum ^= data[i];
    return sum;
}
// Nothing is owed on a line opened afresh: it may lead to another device.
void forgetOwedReplies()
{
    owed.clear();
    lateReplies.clear();
    requestWithheld = false;
}

void closeSerialPort()
{
    forgetOwedReplies();
    if (serialPort) {
        serialPort->close();
        serialPort.reset();
    }
}

// A device that went away: a USB adapter pulled (resource or device error), or the other end
// of a pseudo-terminal closed, whose reads then return end of file (Qt reports a read error
// and, unlike for a resource error, leaves its notifier armed on the hung-up descriptor, which
// then fires without end).
bool deviceGone(QSerialPort::SerialPortError error)
{
    return error == QSerialPort::ResourceError || error == QSerialPort::DeviceNotFoundError
           || error == QSerialPort::ReadError;
}

// Lets go of a dead port at once: no descriptor stays on a node that a re-plugged adapter
// would otherwise not get back, and no notifier stays armed. The object itself stays until the
// next open replaces it, since this runs inside one of its own signals.
void dropDeadPort(QSerialPort &port, QSerialPort::SerialPortError error)
{
    if (serialPort.get() != &port || !port.isOpen())
        return;
    qCWarning(lcLink, "the device went away (serial port error %d): the port is closed", int(error));
    port.close();
    LinkOpenCount = 0;
    ++portDrops;
}

// Waits on the open port (for input, or for its output to go) up to ms: false when the port
// failed. A wait that ends without news is no failure.
bool waitOnPort(bool (QSerialPort::*wait)(int), qint64 ms)
{
    if ((serialPort.get()->*wait)(int(ms)))
        return true;
    const QSerialPort::SerialPortError error = serialPort->error();
    serialPort->clearError();
    return error == QSerialPort::NoError || error == QSerialPort::TimeoutError;
}

// Reads up to n bytes within the serial read time-outs: a total of timeoutMs plus 50 ms a byte,
// and 500 ms of silence after the first byte. False when the port reports a failure. A program
// that gives up on the device ends the read with what came.
// Once bytes have come, the rest cannot arrive sooner than the line carries them: the read
// sleeps for their wire time (within the time-outs) instead of waking for every few bytes the
// device or its adapter hands over.
bool readSerial(QByteArray &out, int n, std::uint32_t timeoutMs)
{
    out.clear();
    if (!serialPort || !serialPort->isOpen())
        return false;
    QElapsedTimer clock;
    clock.start();
    const qint64 total = qint64(timeoutMs) + qint64(SerialReadMsPerByte) * n;
    qint64 lastByteAt = -1;
    while (out.size() < n && !abandoned) {
        if (serialPort->bytesAvailable() > 0) {
            const QByteArray got = serialPort->read(n - out.size());
            if (got.isEmpty() && serialPort->error() != QSerialPort::NoError)
                return false;
            out += got;
            lastByteAt = clock.elapsed();
            const qint64 missingUs = qint64((n - out.size()) * SerialByteMicroseconds);
            const qint64 leftUs = 1000 * std::min({total - lastByteAt, qint64(SerialReadIntervalMs), qint64(AbandonCheckMs)});
            if (missingUs > 0 && leftUs > 0)
                QThread::usleep(std::uint64_t(std::min(missingUs, leftUs)));
            continue;
        }
        qint64 remaining = total - clock.elapsed();
        if (lastByteAt >= 0)
            remaining = std::min(remaining, SerialReadIntervalMs - (clock.elapsed() - lastByteAt));
        if (remaining <= 0)
            break;
        if (!waitOnPort(&QSerialPort::waitForReadyRead, std::min<qint64>(remaining, AbandonCheckMs)))
            return false;
    }
    return true;
}

// Reads what the device still sends, until the line has been quiet for a while (bounded), and
// returns it: the rest of a reply that was refused part-way must not be read as the next reply.
QByteArray drainSerial()
{
    QByteArray drained;
    if (!serialPort || !serialPort->isOpen())
        return drained;
    QElapsedTimer clock;
    clock.start();
    qint64 lastByteAt = 0;
    while (clock.elapsed() < SerialDrainLimitMs && !abandoned) {
        if (serialPort->bytesAvailable() > 0) {
            drained += serialPort->readAll();
            lastByteAt = clock.elapsed();
            continue;
        }
        const qint64 quietLeft = SerialQuietMs - (clock.elapsed() - lastByteAt);
        if (quietLeft <= 0)
            break;
        if (!waitOnPort(&QSerialPort::waitForReadyRead, std::min<qint64>(quietLeft, SerialDrainLimitMs - clock.elapsed())))
            break;
    }
    serialPort->clearError();
    return drained;
}

// Reads what the device's input endpoint holds, until it is empty (bounded): a device that never
// stops talking cannot hold up a request.
QByteArray drainUsb()
{
    QByteArray drained;
    char stale[UsbPacketSize];
    for (int reads = 0; reads < UsbDrainReadLimit; ++reads) {
        const int got = DynLoadDLL().usb_bulk_read(LinkUsbHandle, UsbEndpointIn, stale, UsbPacketSize, UsbDrainTimeoutMs);
        if (got <= 0)
            break;
        drained.append(stale, std::min(got, UsbPacketSize));
    }
    return drained;
}

// Takes the whole replies among the bytes read from the line as the answers to owed requests.
// True when one answered the request sent last: then nothing is owed any more.
bool settleOwedReplies()
{
    while (const std::optional<std::uint32_t> length = lateReplies.next()) {
        const LinkOwedReplies::Whose whose = owed.wholeReply(*length);
        qCDebug(lcLink, "a reply of %u data bytes read from the line: %s", unsigned(*length),
                whose == LinkOwedReplies::Whose::Last      ? "the reply to the last request sent"
                : whose == LinkOwedReplies::Whose::Earlier ? "a late reply to an earlier request, passed over"
                                                           : "a reply to no request owed, passed over");
        if (whose == LinkOwedReplies::Whose::Last) {
            lateReplies.clear();
            return true;
        }
    }
    return false;
}

// Before a request: the replies that came too late for their requests and wait in the line are
// read and settle what they answer. Bytes that answer nothing owed are passed over.
void passOverLateReplies(const QByteArray &late)
{
    if (late.isEmpty())
        return;
    qCDebug(lcLink).noquote() << "late replies" << late.toHex(' ');
    lateReplies.append(late);
    settleOwedReplies();
    if (owed.empty())
        lateReplies.clear();
}

void passOverLateSerialReplies()
{
    serialPort->waitForReadyRead(0);   // what the line holds, into the port's buffer
    serialPort->clearError();
    if (serialPort->bytesAvailable() > 0)
        passOverLateReplies(drainSerial());
    if (owed.empty())
        serialPort->clear(QSerialPort::Input);   // nothing that comes now answers anything
}

// Reads what the line brings within ms into out: nothing when it stayed quiet. False when the
// port or the device failed.
bool readLine(QByteArray &out, qint64 ms)
{
    out.clear();
    if (LinkUsesUsb()) {
        // One packet at a time: a packet is never cut apart by a read's time-out.
        char packet[UsbPacketSize];
        QElapsedTimer clock;
        clock.start();
        const int got = DynLoadDLL().usb_bulk_read(LinkUsbHandle, UsbEndpointIn, packet, UsbPacketSize, int(std::max<qint64>(ms, 1)));
        if (got > 0) {
            out.append(packet, std::min(got, UsbPacketSize));
            return true;
        }
        if (got < 0 && got != -ETIMEDOUT)
            return false;
        if (clock.elapsed() < 1)
            QThread::msleep(1);   // a read that ends at once would otherwise spin
        return true;
    }
    if (!serialPort || !serialPort->isOpen())
        return false;
    if (serialPort->bytesAvailable() == 0 && !waitOnPort(&QSerialPort::waitForReadyRead, ms))
        return false;
    out = serialPort->readAll();
    return true;
}

// Waits for the reply to the separating request just sent: every reply before it is passed
// over (and settles what it answers). The wait is the one for a reply's head under the link's
// ordinary time-out, and goes on while the device is still sending (it answers its backlog),
// up to a bound. True when the reply came: then nothing is owed any more.
bool awaitSeparatorReply()
{
    QElapsedTimer clock;
    clock.start();
    const qint64 ordinary = qint64(LinkOrdinaryTimeout()) + (LinkUsesUsb() ? 0 : qint64(SerialReadMsPerByte) * HeadSize);
    qint64 lastByteAt = -1;
    for (;;) {
        if (settleOwedReplies())
            return true;
        if (abandoned)
            return false;
        qint64 end = ordinary;
        if (lastByteAt >= 0)
            end = std::max(end, std::min(lastByteAt + SerialReadIntervalMs, ordinary + SerialDrainLimitMs));
        const qint64 remaining = end - clock.elapsed();
        if (remaining <= 0)
            return false;
        QByteArray got;
        if (!readLine(got, std::min<qint64>(remaining, AbandonCheckMs)))
            return false;
        if (!got.isEmpty()) {
            lastByteAt = clock.elapsed();
            lateReplies.append(got);
            continue;
        }
        // The line fell quiet in the middle of what looked like a reply: it was none, and the
        // search goes on after its first byte.
        if (lateReplies.holdsBytes() && clock.elapsed() - std::max<qint64>(lastByteAt, 0) >= SerialQuietMs) {
            while (lateReplies.holdsBytes()) {
                lateReplies.passOverFirstByte();
                if (settleOwedReplies())
                    return true;
            }
        }
    }
}

bool openUsb()
{
    TDynLoadDLL &usb = DynLoadDLL();
    if (!usb.LoadLibUsb()) {
        LinkStatus = LinkPortError;
        return false;
    }
    if (LinkUsbHandle)
        LinkClose();
    if (LinkUsbDeviceNumber == -1) {
        LinkStatus = LinkAddressError;
        return false;
    }
    usb.usb_init();
    usb.usb_find_busses();
    usb.usb_find_devices();
    struct usb_device *record = FindUsbDeviceRecord(LinkUsbDeviceNumber);
    if (!record) {
        // Device numbers change on every replug: take the first device of the kind instead.
        record = FirstUsbDeviceRecord();
        if (record) {
            LinkUsbDeviceNumber = record->devnum;
            publishSelection();
        }
    }
    usb_dev_handle *handle = record ? usb.usb_open(record) : nullptr;
    if (!handle) {
        LinkStatus = LinkAddressError;
        return false;
    }
    if (usb.usb_set_configuration(handle, 1) < 0 || usb.usb_claim_interface(handle, 0) < 0) {
        usb.usb_close(handle);
        LinkStatus = LinkPortError;
        return false;
    }
    LinkUsbHandle = handle;
    LinkMode = LinkModeUsb;
    LinkStatus = 0;
    return true;
}

bool configureSerialPort(QSerialPort &port)
{
    return port.setBaudRate(SerialBaudRate) && port.setDataBits(QSerialPort::Data8)
           && port.setParity(QSerialPort::NoParity) && port.setStopBits(QSerialPort::OneStop)
           && port.setFlowControl(QSerialPort::NoFlowControl) && port.baudRate() == SerialBaudRate;
}

bool openSerial()
{
    if (LinkOpenCount > 0) {
        ++LinkOpenCount;
        return true;
    }
    LinkStatus = 0;
    LinkMode = LinkModeSerial;
    forgetOwedReplies();
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(LinkPortName);
    if (!port->open(QIODevice::ReadWrite)) {
        LinkStatus = LinkPortError;
        return false;
    }
    if (!configureSerialPort(*port)) {
        // A port that cannot be configured is not kept: the next open tries again from the start.
        port->close();
        LinkStatus = LinkPortError;
        return false;
    }
    QSerialPort *opened = port.get();
    QObject::connect(opened, &QSerialPort::errorOccurred, opened, [opened](QSerialPort::SerialPortError error) {
        if (deviceGone(error))
            dropDeadPort(*opened, error);
    });
    serialPort = std::move(port);
    LinkOpenCount = 2;
    return true;
}

// Receives the reply to the request that waits, as the serial receive reads one; the request
// went out while nothing else was owed, so whatever the device sends now is its reply. A
// failed reply leaves the line read until quiet, its rest with it; only a request that met
// silence stays owed.
void receiveSerial(std::uint8_t *buffer, int &count, std::uint32_t maximum)
{
    count = -1;
    std::vector<std::uint8_t> reply(maximum);
    LinkReplyHead head;
    int received = -1;
    const std::uint32_t timeout = LinkTimeout;
    LinkReceiveSerialReply([timeout](QByteArray &out, int n) { return readSerial(out, n, timeout); }, reply.data(),
                           received, maximum, &head);
    if (LinkStatus == 0) {
        if (owed.wholeReply(std::uint32_t(received)) == LinkOwedReplies::Whose::Last) {
            std::copy_n(reply.begin(), received, buffer);
            count = received;
            return;
        }
        qCWarning(lcLink, "a reply that answers no request owed, passed over");
        LinkStatus = LinkTimeoutError;
        return;
    }
    if (head.received > 0) {
        owed.damagedReply();
        drainSerial();
    }
}

// Receives the reply to the request that waits, step by step until the time-out.
void receiveUsb(std::uint8_t *buffer, int &count, std::uint32_t maximum)
{
    count = -1;
    if (!LinkUsbHandle) {
        // No libusb call without an open device: the reply simply never comes.
        LinkStatus = LinkTimeoutError;
        return;
    }
    std::uint8_t done = 0;
    QElapsedTimer clock;
    clock.start();
    TGetDataRQ request{buffer, &count, maximum, &done, std::uint32_t(clock.msecsSinceReference())};
    while (!done && clock.elapsed() < qint64(LinkTimeout) && !abandoned)
        LinkReceiveStep(request);
    if (!done)
        LinkStatus = LinkTimeoutError;
}

// Notes a request that went out as owed its reply: a separating memory read exactly its
// length, any other request at most the longest reply its command gets.
void noteSent(const std::uint8_t *block, int n, std::uint32_t separatorLength)
{
    if (separatorLength > 0)
        owed.sentSeparator(separatorLength);
    else
        owed.sent(LinkLongestReplyTo(block, n));
}

// Sends one request as it is: the transport's part of LinkSendPacket. A request that went out,
// or may have gone out in part, is owed its reply.
void sendPacket(const std::uint8_t *block, int n, std::uint32_t separatorLength = 0)
{
    const QByteArray packet = LinkFramePacket(block, n);
    qCDebug(lcLink).noquote() << "request" << packet.toHex(' ');
    const auto logFailure = qScopeGuard([] {
        if (LinkStatus != 0)
            qCWarning(lcLink, "request failed, status bits 0x%02x", unsigned(LinkStatus));
    });
    LinkStatus = 0;
    if (LinkUsesUsb()) {
        const int written = LinkUsbWrite(reinterpret_cast<const std::uint8_t *>(packet.constData()), int(packet.size()));
        if (written != packet.size())
            LinkStatus = LinkIoError;
        if (written > 0 && n > 0)
            noteSent(block, n, separatorLength);
        return;
    }
    if (!LinkSerialIsOpen()) {
        LinkStatus = LinkPortError;
        return;
    }
    passOverLateSerialReplies();
    const qint64 written = serialPort->write(packet);
    QElapsedTimer clock;
    clock.start();
    const qint64 total = qint64(LinkTimeout) + qint64(SerialWriteMsPerByte) * packet.size();
    while (serialPort->bytesToWrite() > 0 && !abandoned) {
        const qint64 remaining = total - clock.elapsed();
        if (remaining <= 0)
            break;
        if (!waitOnPort(&QSerialPort::waitForBytesWritten, std::min<qint64>(remaining, AbandonCheckMs)))
            break;
    }
    if (written != packet.size() || serialPort->bytesToWrite() > 0)
        LinkStatus = LinkIoError;
    if (written > 0 && n > 0)
        noteSent(block, n, separatorLength);
    serialPort->clearError();
}

// While replies are owed, a request goes out only after a separating request has been
// answered: a memory read (it only reads) of a length that no owed reply can have, so that its
// reply is told from every other by its length alone. The device answers in order: once its
// reply has come, nothing earlier is owed. False when it did not come (the device answers
// nothing, or is still busy with its backlog): the request is then not sent, for it would wait
// in the same silence.
bool separateFromOwedReplies()
{
    const std::optional<std::uint32_t> length = owed.separatorLength();
    if (!length) {
        // An owed reply may be longer than any separating request: nothing tells the replies
        // apart. Requests this long are not the program's own; the line is read until quiet.
        qCWarning(lcLink, "owed replies that no separating request can be told from: taken as come");
        if (LinkUsesUsb())
            drainUsb();
        else
            drainSerial();
        forgetOwedReplies();
        return true;
    }
    qCDebug(lcLink, "replies are owed: a separating memory read of %u bytes goes first", unsigned(*length));
    std::uint8_t block[] = {CommandMemory, 0, 0, 0, 0};
    le::write16(block + 3, std::uint16_t(*length));
    sendPacket(block, int(std::size(block)), *length);
    return LinkStatus == 0 && awaitSeparatorReply();
}

} // namespace

void LinkReceiveSerialReply(const LinkSerialRead &read, std::uint8_t *buffer, int &count, std::uint32_t maximum,
                            LinkReplyHead *replyHead)
{
    LinkStatus = 0;
    count = -1;
    QByteArray head;
    const bool headRead = read(head, HeadSize);
    if (replyHead)
        replyHead->received = int(head.size());
    if (!headRead) {
        LinkStatus = LinkIoError;
        return;
    }
    if (head.size() < HeadSize) {
        LinkStatus = LinkTimeoutError;
        return;
    }
    const auto *headBytes = reinterpret_cast<const std::uint8_t *>(head.constData());
    if (headBytes[1] != DeviceAddress) {
        LinkStatus = LinkAddressError;
        return;
    }
    const int len = le::read16(headBytes + 2);
    // A LEN below 2 cannot hold the command byte and the checksum.
    if (len < 2 || std::uint32_t(len) > maximum + 2) {
        LinkStatus = LinkFormatError;
        return;
    }
    QByteArray body;
    if (!read(body, len - 1)) {
        LinkStatus = LinkIoError;
        return;
    }
    if (body.size() < len - 1) {
        LinkStatus = LinkFormatError | LinkTimeoutError;
        return;
    }
    const auto *data = reinterpret_cast<const std::uint8_t *>(body.constData());
    const int dataLength = len - 2;
    if (replyChecksum(headBytes, data, dataLength) != data[dataLength]) {
        LinkStatus = LinkChecksumError;
        return;
    }
    std::copy(data, data + dataLength, buffer);
    count = dataLength;
}

bool LinkUsesUsb()
{
    return LinkPortNameIsUsb(LinkPortName);
}

bool LinkSerialIsOpen()
{
    return serialPort && serialPort->isOpen();
}

std::uint64_t LinkPortDrops() { return portDrops; }

bool LinkOpen()
{
    if (abandoned) {
        LinkStatus = LinkPortError;
        return false;
    }
    return LinkUsesUsb() ? openUsb() : openSerial();
}

void LinkAbandon()
{
    abandoned = true;
}

bool LinkAbandoned()
{
    return abandoned;
}

LinkRaisedTimeout::LinkRaisedTimeout(std::uint32_t ms)
    : saved_(LinkTimeout)
{
    if (timeoutRaises++ == 0)
        ordinaryTimeout = saved_;
    LinkTimeout = ms;
}

LinkRaisedTimeout::~LinkRaisedTimeout()
{
    LinkTimeout = saved_;
    --timeoutRaises;
}

std::uint32_t LinkOrdinaryTimeout()
{
    return timeoutRaises > 0 ? ordinaryTimeout : std::uint32_t(LinkTimeout);
}

void LinkClose()
{
    if (LinkUsbHandle) {
        if (DynLoadDLL().loaded())
            DynLoadDLL().usb_close(LinkUsbHandle);
        LinkUsbHandle = nullptr;
    }
    if (LinkOpenCount == 1)
        closeSerialPort();
    if (LinkOpenCount > 0)
        --LinkOpenCount;
}

void LinkCloseAll()
{
    do
        LinkClose();
    while (LinkOpenCount > 0);
}

QByteArray LinkFramePacket(const std::uint8_t *block, int n)
{
    QByteArray packet;
    packet.reserve(n + 5);
    const int len = n + 1;
    packet.append(char(HostStart));
    packet.append(char(HostAddress));
    le::append16(packet, std::uint16_t(len));
    packet.append(reinterpret_cast<const char *>(block), n);
    std::uint8_t sum = 0;
    for (qsizetype i = 1; i < packet.size(); ++i)
        sum ^= std::uint8_t(packet[i]);
    packet.append(char(sum));
    return packet;
}

void LinkSendPacket(const std::uint8_t *block, int n)
{
    LinkStatus = 0;
    requestWithheld = false;
    if (n > 0 && !owed.empty() && (LinkUsesUsb() ? LinkUsbHandle != nullptr : LinkSerialIsOpen())) {
        // Late replies waiting in the line may settle what is owed; if they do not, a
        // separating request goes first.
        if (LinkUsesUsb())
            passOverLateReplies(drainUsb());
        else
            passOverLateSerialReplies();
        if (!owed.empty() && !separateFromOwedReplies()) {
            qCWarning(lcLink, "the device did not answer the separating request: request not sent");
            if (LinkStatus == 0)
                LinkStatus = LinkTimeoutError;
            requestWithheld = true;
            return;
        }
        LinkStatus = 0;
    }
    sendPacket(block, n);
}

int LinkUsbWrite(const std::uint8_t *packet, int length)
{
    TDynLoadDLL &usb = DynLoadDLL();
    if (!LinkUsbHandle || !usb.loaded()) {
        LinkStatus = LinkPortError;
        return 0;
    }
    if (LinkMode == LinkModeUsb)
        passOverLateReplies(drainUsb());
    return usb.usb_bulk_write(LinkUsbHandle, UsbEndpointOut, reinterpret_cast<const char *>(packet), length,
                              UsbWriteTimeoutMs);
}

void LinkReceive(std::uint8_t *buffer, int &count, std::uint32_t maximum)
{
    if (requestWithheld) {
        // The request was not sent: there is no reply to wait for.
        requestWithheld = false;
        count = -1;
        LinkStatus = LinkTimeoutError;
        return;
    }
    if (LinkUsesUsb())
        receiveUsb(buffer, count, maximum);
    else
        receiveSerial(buffer, count, maximum);
    if (count >= 0)
        qCDebug(lcLink).noquote() << "reply"
                                  << QByteArray::fromRawData(reinterpret_cast<const char *>(buffer), count).toHex(' ');
    else
        qCWarning(lcLink, "no reply, status bits 0x%02x", unsigned(LinkStatus));
}

void LinkReceiveStep(TGetDataRQ &request)
{
    LinkStatus = 0;
    *request.count = -1;
    TDynLoadDLL &usb = DynLoadDLL();
    if (!LinkUsbHandle || !usb.loaded()) {
        LinkStatus = LinkIoError;
        QThread::msleep(1);
        return;
    }
    // Room for every whole 64-byte packet of the longest reply that fits.
    std::vector<std::uint8_t> received(
        (UsbReceiveBufferSize + UsbPacketSize - 1) / UsbPacketSize * UsbPacketSize, 0);
    auto *bytes = reinterpret_cast<char *>(received.data());
    QElapsedTimer readClock;
    readClock.start();
    // The first packet is waited for in slices, each a step of its own, so that a program that
    // gives up on the device is not held for a whole time-out; one packet is never cut apart.
    const int headWaitMs = int(std::min<std::uint32_t>(LinkTimeout, UsbHeadWaitMs));
    int got = std::max(0, usb.usb_bulk_read(LinkUsbHandle, UsbEndpointIn, bytes, UsbPacketSize, headWaitMs));
    // Bytes came that make no whole reply: what the device sent for the request, spoilt.
    bool whole = false;
    const auto spoilt = qScopeGuard([&got, &whole] {
        if (got > 0 && !whole)
            owed.damagedReply();
    });
    if (got == 0 || got > UsbPacketSize) {
        LinkStatus = LinkIoError;
        // A read that fails at once would otherwise spin until the time-out.
        if (readClock.elapsed() < 1)
            QThread::msleep(1);
        return;
    }
    if (got < HeadSize) {
        LinkStatus = LinkTimeoutError;
        return;
    }
    if (received[1] != DeviceAddress) {
        LinkStatus = LinkAddressError;
        return;
    }
    const int len = le::read16(received.data() + 2);
    const int total = len + 4;
    if (len < 2 || total > UsbReceiveBufferSize) {
        LinkStatus = LinkFormatError;
        return;
    }
    if (std::uint32_t(len) > request.maximum + 2)
        LinkStatus = LinkFormatError;   // taken in whole, but not delivered
    if (total > UsbPacketSize) {
        if (got < UsbPacketSize) {   // a short packet ended the reply before its end
            LinkStatus = LinkFormatError | LinkTimeoutError;
            return;
        }
        const int packets = (total + UsbPacketSize - 1) / UsbPacketSize;
        const int rest = usb.usb_bulk_read(LinkUsbHandle, UsbEndpointIn, bytes + UsbPacketSize,
                                           (packets - 1) * UsbPacketSize, int(LinkTimeout));
        if (rest <= 0) {
            LinkStatus = LinkIoError;
            return;
        }
        got = UsbPacketSize + rest;
    }
    if (got < total) {
        // The reply stopped inside its body.
        LinkStatus = LinkFormatError | LinkTimeoutError;
        return;
    }
    const std::uint8_t *data = received.data() + HeadSize;
    const int dataLength = len - 2;
    if (replyChecksum(received.data(), data, dataLength) != data[dataLength]) {
        LinkStatus = LinkChecksumError;
        return;
    }
    // A whole reply: it is the request's own when nothing else is owed, whatever its length.
    whole = true;
    if (owed.wholeReply(std::uint32_t(dataLength)) != LinkOwedReplies::Whose::Last) {
        qCWarning(lcLink, "a reply that answers no request owed, passed over");
        LinkStatus = LinkTimeoutError;
        return;
    }
    if (LinkStatus == 0) {
        std::copy(data, data + dataLength, request.buffer);
        *request.count = dataLength;
        *request.done = 1;
    }
}

void LinkSelectPort(const QString &name, int usbDeviceNumber)
{
    if (!name.isEmpty())
        LinkPortName = name;
    if (LinkUsesUsb()) {
        // A device selected afresh owes nothing (a serial port held open is reopened below,
        // which does the same).
        forgetOwedReplies();
        LinkUsbDeviceNumber = usbDeviceNumber;
        publishSelection();
        return;
    }
    publishSelection();
    const int held = LinkOpenCount;
    for (int i = 0; i < held; ++i)
        LinkClose();
    for (int i = 0; i < held; ++i)
        LinkOpen();
}

LinkSnapshot LinkPublished()
{
    Published &p = published();
    const std::lock_guard lock(p.mutex);
    return p.snapshot;
}

QString LinkGetPortName()
{
    return LinkPublished().portName;
}

void linkPublishLengthUnits(int unit)
{
    Published &p = published();
    const std::lock_guard lock(p.mutex);
    p.snapshot.lengthUnits = unit;
}

void linkKeepSelectionUnpublished(bool kept)
{
    selectionKeptUnpublished += kept ? 1 : -1;
    publishSelection();
}

QString LinkStatusText()
{
    switch (LinkStatus) {
    case 0:
        return GetMsg(QStringLiteral("Операция завершена успешно."), 62);
    case LinkPortError:
        return GetMsg(QStringLiteral("Не удается открыть порт ввода/вывода."), 63);
    case LinkTimeoutError:
        return GetMsg(QStringLiteral("Превышение времени ожидания выполнения опреации."), 64);
    case LinkIoError:
        return GetMsg(QStringLiteral("Ошибка ввода/вывода."), 65);
    case LinkChecksumError:
        return GetMsg(QStringLiteral("Неверная контрольная сумма."), 66);
    case LinkFormatError:
        return GetMsg(QStringLiteral("Недопустимый формат пакета."), 67);
    default:
        return GetMsg(QStringLiteral("Ошибка связи. Проверьте подключение прибора."), 2);
    }
}

void LinkCountErrors()
{
    if (LinkStatus != 0) {
        const int bits[] = {LinkTimeoutError, LinkIoError, LinkChecksumError, LinkFormatError};
        for (std::size_t i = 0; i < LinkErrorCounters.size(); ++i) {
            if (LinkStatus & bits[i])
                ++LinkErrorCounters[i];
        }
    }
    const QString caption = QString::asprintf("TO=%i, IO=%i, CRC=%i, F=%i", LinkErrorCounters[0],
                                              LinkErrorCounters[1], LinkErrorCounters[2], LinkErrorCounters[3]);
    linkReport([caption] {
        if (statLabel)
            statLabel->setCaption(caption);
    });
}

void LinkSetHooks(LinkStatusWindow *window, LinkProgressBar *bar, LinkStateSink linkState)
{
    hooksThread = QThread::currentThread();
    statusWindow = window;
    savedStatusWindow = window;
    statusSuppressed = false;
    progressBar = bar;
    linkStateSink = std::move(linkState);
}

void LinkSetStatLabel(LinkStatLabel *label)
{
    statLabel = label;
}

void LinkSuppressStatus()
{
    // A second call must not replace the saved window by the "none" of the first.
    if (!statusSuppressed) {
        savedStatusWindow = statusWindow;
        statusSuppressed = true;
    }
    statusWindow = nullptr;
}

void LinkRestoreStatus()
{
    statusWindow = savedStatusWindow;
    statusSuppressed = false;
}

LinkStatusWindow *linkStatusWindow()
{
    return statusWindow;
}

LinkProgressBar *linkProgressBar()
{
    return progressBar;
}

void LinkRouteReports(QueuedCalls *calls)
{
    reportRoute = calls;
}

void linkReport(std::function<void()> report)
{
    QThread *window = hooksThread.load();
    if (!window && QCoreApplication::instance())
        window = QCoreApplication::instance()->thread();
    if (!window || window == QThread::currentThread())
        report();
    else if (reportRoute)
        reportRoute->post(std::move(report));
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(report), Qt::QueuedConnection);
}

void linkShowText(const QString &text)
{
    linkReport([text] {
        if (statusWindow)
            statusWindow->setText(text);
    });
}

void linkShowText(std::function<QString()> compose)
{
    linkReport([compose = std::move(compose)] {
        if (statusWindow)
            statusWindow->setText(compose());
    });
}

void linkKeepText()
{
    linkReport([] { keptText = statusWindow ? statusWindow->text().left(KeptTextCapacity) : QString(); });
}

void linkRestoreText()
{
    linkReport([] {
        if (statusWindow)
            statusWindow->setText(keptText);
    });
}

void linkSetState(int state)
{
    linkReport([state] {
        if (linkStateSink)
            linkStateSink(state);
    });
}

void linkShowProgress(int minimum, int maximum, int position)
{
    linkReport([minimum, maximum, position] {
        if (progressBar) {
            progressBar->setRange(minimum, maximum);
            progressBar->setPosition(position);
            progressBar->setVisible(true);
        }
    });
}

void linkMoveProgress(int position)
{
    linkReport([position] {
        if (progressBar)
            progressBar->setPosition(position);
    });
}

void linkHideProgress()
{
    linkReport([] {
        if (progressBar)
            progressBar->setVisible(false);
    });
}
