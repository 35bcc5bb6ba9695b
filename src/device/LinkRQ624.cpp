#include "device/LinkRQ624.h"

#include "device/LinkUnanswered.h"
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
// A reply to an earlier request is read whole whatever the waiting request accepts, up to the
// longest reply the device sends: a whole live frame of 32 KiB and the byte more that a memory
// read accepts.
constexpr std::uint32_t LongestReplyData = 32768 + 1;
// How long a wait for the device goes before it looks whether the program has given up on it.
constexpr int AbandonCheckMs = 100;
// Over USB, the wait for a reply's first packet: a cancelled read costs more there.
constexpr int UsbHeadWaitMs = 500;
constexpr int KeptTextCapacity = 200;   // of the status text a command puts back afterwards

std::unique_ptr<QSerialPort> serialPort;
// Touched by the thread that has the link only.
LinkUnansweredRequests unanswered;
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

void closeSerialPort()
{
    unanswered.restart();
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

// Reads up to n bytes within the serial read time-outs: a total of LinkTimeout plus 50 ms a byte,
// and 500 ms of silence after the first byte. False when the port reports a failure. A program
// that gives up on the device ends the read with what came.
// Once bytes have come, the rest cannot arrive sooner than the line carries them: the read
// sleeps for their wire time (within the time-outs) instead of waking for every few bytes the
// device or its adapter hands over.
bool readSerial(QByteArray &out, int n)
{
    out.clear();
    if (!serialPort || !serialPort->isOpen())
        return false;
    QElapsedTimer clock;
    clock.start();
    const qint64 total = qint64(LinkTimeout) + qint64(SerialReadMsPerByte) * n;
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

// Notes the replies read whole from the line as the answers to their requests. Bytes that are
// not whole replies, or a reply to no request owed, leave nothing to tell apart: the line has
// been read until quiet, so what was owed has come or is lost.
void noteLateReplies(const QByteArray &bytes)
{
    qsizetype at = 0;
    while (bytes.size() - at >= HeadSize) {
        const auto *head = reinterpret_cast<const std::uint8_t *>(bytes.constData() + at);
        const int len = le::read16(head + 2);
        if (head[1] != DeviceAddress || len < 2 || bytes.size() - at < len + 4)
            break;
        if (unanswered.answered(head[4]) == LinkUnansweredRequests::Reply::Unknown)
            break;
        at += len + 4;
    }
    if (at != bytes.size())
        unanswered.clear();
}

// Before a request: replies that came too late for their requests and wait in the port are
// read whole, up to a quiet line, and noted as the answers to those requests, so that none is
// read as this request's reply.
void passOverWaitingReplies()
{
    serialPort->waitForReadyRead(0);   // what the line holds, into the port's buffer
    serialPort->clearError();
    if (serialPort->bytesAvailable() > 0) {
        const QByteArray late = drainSerial();
        qCDebug(lcLink).noquote() << "late replies passed over" << late.toHex(' ');
        noteLateReplies(late);
    }
    serialPort->clear(QSerialPort::Input);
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
    unanswered.restart();   // a line opened afresh owes nothing, and may lead to another device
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

// Receives the reply to the request that waits. While earlier requests are owed a reply, each
// reply is read whole, whatever the waiting request accepts, and a late reply to an earlier
// request is passed over: the wait goes on for the waiting request's own, which the device sends
// next. A reply that cannot be told apart fails the request; so does a wait that ends after
// passing over a reply that could have been the request's own (the earlier request may have
// been lost rather than this one). A failed request leaves the line read until quiet, and then
// nothing is owed any more.
void receiveSerial(std::uint8_t *buffer, int &count, std::uint32_t maximum)
{
    count = -1;
    for (std::size_t passedOver = 0;; ++passedOver) {
        const bool earlierOwed = unanswered.waiting() && unanswered.earlierOwed();
        const std::uint32_t accepted = earlierOwed ? std::max(maximum, LongestReplyData) : maximum;
        std::vector<std::uint8_t> reply(accepted);
        LinkReplyHead head;
        int received = -1;
        LinkReceiveSerialReply(readSerial, reply.data(), received, accepted, &head);
        bool cannotTell = false;
        if (LinkStatus == 0) {
            const auto whose = unanswered.waiting() ? unanswered.answered(head.command)
                                                    : LinkUnansweredRequests::Reply::Ours;
            if (whose == LinkUnansweredRequests::Reply::Ours) {
                if (std::uint32_t(received) <= maximum) {
                    std::copy_n(reply.begin(), received, buffer);
                    count = received;
                    return;
                }
                LinkStatus = LinkFormatError;   // more data than the caller allows
            } else if (whose == LinkUnansweredRequests::Reply::Earlier) {
                qCDebug(lcLink, "a late reply to an earlier request (command 0x%02x) passed over", unsigned(head.command));
                if (passedOver < LinkUnansweredRequests::Capacity)
                    continue;
                LinkStatus = LinkTimeoutError;   // a device that never stops talking
            } else {
                qCWarning(lcLink, "a reply (command 0x%02x) that answers no request owed", unsigned(head.command));
                LinkStatus = LinkTimeoutError;
                cannotTell = true;
            }
        }
        cannotTell = cannotTell || unanswered.passedOverOneThatCouldBeOurs();
        unanswered.endWait();
        // Whatever the device said, it has said once the line is quiet. A request that waited in
        // silence stays owed: a busy device answers it later.
        if (!drainSerial().isEmpty() || head.received > 0 || cannotTell)
            unanswered.clear();
        return;
    }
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

// Before a request over USB: replies that came too late for their requests are read from the
// endpoint and noted as the answers to those requests.
void passOverLateUsbReplies()
{
    const QByteArray late = drainUsb();
    if (!late.isEmpty()) {
        qCDebug(lcLink).noquote() << "late replies passed over" << late.toHex(' ');
        noteLateReplies(late);
    }
}

// Receives the reply to the request that waits, step by step until the time-out, as the device's
// replies are told apart on a serial line (receiveSerial).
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
    while (!done && !request.cannotTell && clock.elapsed() < qint64(LinkTimeout) && !abandoned)
        LinkReceiveStep(request);
    if (done)
        return;
    LinkStatus = LinkTimeoutError;
    const bool cannotTell = request.cannotTell || unanswered.passedOverOneThatCouldBeOurs();
    unanswered.endWait();
    if ((request.heardFromDevice || cannotTell) && DynLoadDLL().loaded()) {
        drainUsb();
        unanswered.clear();
    }
}

// Sends one request as it is: the transport's part of LinkSendPacket.
void sendPacket(const std::uint8_t *block, int n)
{
    const QByteArray packet = LinkFramePacket(block, n);
    qCDebug(lcLink).noquote() << "request" << packet.toHex(' ');
    const auto logFailure = qScopeGuard([] {
        if (LinkStatus != 0)
            qCWarning(lcLink, "request failed, status bits 0x%02x", unsigned(LinkStatus));
    });
    LinkStatus = 0;
    if (LinkUsesUsb()) {
        if (LinkUsbWrite(reinterpret_cast<const std::uint8_t *>(packet.constData()), int(packet.size())) != packet.size())
            LinkStatus = LinkIoError;
        else if (n > 0)
            unanswered.sent(block[0]);
        return;
    }
    if (!LinkSerialIsOpen()) {
        LinkStatus = LinkPortError;
        return;
    }
    passOverWaitingReplies();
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
    else if (n > 0)
        unanswered.sent(block[0]);
    serialPort->clearError();
}

// Passes over the replies that came too late for their requests and wait in the line, noting
// them as their requests' answers.
void passOverLateReplies()
{
    if (LinkUsesUsb())
        passOverLateUsbReplies();
    else
        passOverWaitingReplies();
}

// A request of a command whose earlier request is still owed a reply: that late reply and this
// request's own could not be told apart. A harmless request of another command goes first (a
// device check, or a module record read when the request is itself a check): the device answers
// in order, so its reply comes after every reply owed before it, and the request that follows
// owes nothing earlier. What came of it stays the link's own. False when the device said nothing
// at all to it: it still owes that reply too, and the request would wait in the same silence.
bool separateFromEarlierRequests(std::uint8_t command)
{
    static constexpr std::uint8_t Check[] = {0x01};
    static constexpr std::uint8_t ModuleRecord[] = {0xFE, 0x01};
    constexpr std::uint32_t SeparatorReplyMaximum = 64;
    qCDebug(lcLink, "a request of command 0x%02x is still owed a reply: a separating request goes first", unsigned(command));
    const bool isCheck = command == Check[0];
    sendPacket(isCheck ? ModuleRecord : Check, isCheck ? int(std::size(ModuleRecord)) : int(std::size(Check)));
    if (LinkStatus != 0)
        return true;   // nothing went out: the request tries for itself
    std::vector<std::uint8_t> reply(SeparatorReplyMaximum);
    int count = -1;
    if (LinkUsesUsb())
        receiveUsb(reply.data(), count, SeparatorReplyMaximum);
    else
        receiveSerial(reply.data(), count, SeparatorReplyMaximum);
    // Any reply, whole or not, leaves nothing owed; only silence leaves the account as it was.
    return count >= 0 || unanswered.size() == 0;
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
        *replyHead = LinkReplyHead{int(head.size()), head.size() >= HeadSize ? std::uint8_t(head[4]) : std::uint8_t(0)};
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
    // Late replies waiting in the line can only settle what is owed: when this command is not,
    // the send's own pass-over is enough; when it is, they are passed over first, and may show
    // that it no longer is.
    if (n > 0 && unanswered.namesCommands() && unanswered.owes(block[0])
        && (LinkUsesUsb() ? LinkUsbHandle != nullptr : LinkSerialIsOpen())) {
        passOverLateReplies();
        if (unanswered.owes(block[0]) && !separateFromEarlierRequests(block[0])) {
            qCWarning(lcLink, "the device answers nothing: request not sent");
            LinkStatus = LinkTimeoutError;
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
        passOverLateUsbReplies();
    return usb.usb_bulk_write(LinkUsbHandle, UsbEndpointOut, reinterpret_cast<const char *>(packet), length,
                              UsbWriteTimeoutMs);
}

void LinkReceive(std::uint8_t *buffer, int &count, std::uint32_t maximum)
{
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
    request.heardFromDevice = request.heardFromDevice || got > 0;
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
    // A whole reply: whose it is decides, whatever its length.
    const auto whose = unanswered.waiting() ? unanswered.answered(received[4]) : LinkUnansweredRequests::Reply::Ours;
    if (whose == LinkUnansweredRequests::Reply::Earlier) {
        qCDebug(lcLink, "a late reply to an earlier request (command 0x%02x) passed over", unsigned(received[4]));
        LinkStatus = LinkTimeoutError;
        return;
    }
    if (whose == LinkUnansweredRequests::Reply::Unknown) {
        qCWarning(lcLink, "a reply (command 0x%02x) that answers no request owed", unsigned(received[4]));
        LinkStatus = LinkTimeoutError;
        request.cannotTell = true;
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
        unanswered.restart();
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
