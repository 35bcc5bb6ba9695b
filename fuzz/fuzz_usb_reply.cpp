// Device replies on USB to a request just sent: the bulk reads of the IN endpoint, each one a
// piece of the input.
// Input: the caller's maximum (2 bytes), then per read one control byte and the bytes it
// delivers: the control byte is the count the read reports (at most the room the link gave
// it), 0xFF a failed read and 0xFE a count beyond that room, as a broken driver might report.
#include "ReplyOracle.h"

#include "device/VisaUnit.h"

#include <algorithm>
#include <cstring>

namespace {

const std::uint8_t *input = nullptr;
std::size_t inputLeft = 0;
bool requestWritten = false;   // the endpoint holds nothing before the request goes out

int fuzzedBulkWrite(usb_dev_handle *, int, const char *, int size, int)
{
    requestWritten = true;
    return size;
}

int fuzzedBulkRead(usb_dev_handle *, int, char *bytes, int room, int)
{
    if (inputLeft == 0 || !requestWritten)
        return -110;   // the time-out of an endpoint that stays quiet
    const std::uint8_t control = *input++;
    --inputLeft;
    if (control == 0xFF)
        return -5;
    const std::size_t asked = control == 0xFE ? std::size_t(room) : std::min<std::size_t>(control, std::size_t(room));
    const std::size_t given = std::min(asked, inputLeft);
    std::memcpy(bytes, input, given);
    input += given;
    inputLeft -= given;
    return control == 0xFE ? room + 1 : int(given);
}

// The link reads only through a bound libusb: bind one, then take its bulk read over.
bool bindFuzzedLibUsb()
{
    TDynLoadDLL &usb = DynLoadDLL();
    if (!usb.LoadLibUsb()) {
        std::fprintf(stderr, "no libusb-0.1.so.4 to bind (set LD_LIBRARY_PATH to the stand-in's folder)\n");
        std::abort();
    }
    usb.usb_bulk_read = fuzzedBulkRead;
    usb.usb_bulk_write = fuzzedBulkWrite;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool bound = bindFuzzedLibUsb();
    (void)bound;
    // A handle the fake reads never look at.
    static char device;
    LinkUsbHandle = reinterpret_cast<usb_dev_handle *>(&device);
    LinkTimeout = 1000;
    LinkMode = LinkModeUsb;
    const std::uint32_t maximum = fuzz::takeMaximum(data, size);
    input = data;
    inputLeft = size;
    // The request whose reply the input is: a reply reaches only the request that waits. The
    // device is selected afresh, so that nothing an earlier input left unanswered is owed.
    LinkSelectPort(QStringLiteral("USB"), 1);
    requestWritten = false;
    const std::uint8_t check[] = {0x01};
    LinkSendPacket(check, 1);
    std::vector<std::uint8_t> buffer(maximum + 16, fuzz::Guard);
    int count = -2;
    std::uint8_t done = 0;
    TGetDataRQ request{buffer.data(), &count, maximum, &done, 0};
    // The receive loop steps until a reply is taken; here until the input runs out.
    int steps = 0;
    for (; steps < 8 && !done && inputLeft > 0; ++steps)
        LinkReceiveStep(request);
    if (done)
        fuzz::checkReply(buffer, count, maximum);
    else if (steps > 0
             && (count != -1 || LinkStatus == 0
                 || !std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == fuzz::Guard; })))
        fuzz::broken("a step that took no reply left data or no failure");
    LinkUsbHandle = nullptr;
    return 0;
}
