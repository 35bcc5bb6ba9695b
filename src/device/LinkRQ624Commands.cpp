/*
 * Runs the reflectometer's commands over the link. Each command opens the link, sends a block (the
 * command byte then its data) with LinkSendPacket, receives the reply with LinkReceive, closes,
 * and leaves its outcome in LinkStatus; it also reports texts, progress and the link state through
 * the hooks and counts errors. Replies are decoded at fixed offsets into the record types. Module
 * data read by LinkReadDeviceInfo is kept in `kept`, and its two-byte-index flag decides how every
 * later entry number is encoded, which is why the list reading reads the device information first.
 * LinkHold keeps one open across several commands, and LinkDeviceForCommand switches to another
 * USB device for a command's lifetime.
 */
#include "device/LinkRQ624Commands.h"

#include "device/LinkRQ624.h"
#include "device/LinkReplyScanner.h"
#include "device/PulseTable.h"
#include "localisation/Localize.h"
#include "platform/CodePage.h"
#include "platform/LittleEndian.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

// The unit the device last reported, set together with its published copy by LinkKeepLengthUnits;
// other threads read the published copy.
int LengthUnits = 0;

namespace {

// The first byte of each request block; LinkLongestReplyTo maps each one to the longest reply it
// accepts.
constexpr std::uint8_t CommandCheck = 0x01;
constexpr std::uint8_t CommandCalibrate = 0x02;
constexpr std::uint8_t CommandParams = 0x03;
constexpr std::uint8_t CommandMemory = 0x04;
constexpr std::uint8_t CommandReadCable = 0x05;
constexpr std::uint8_t CommandWriteCable = 0x06;
constexpr std::uint8_t CommandEntry = 0x07;
constexpr std::uint8_t CommandSamples = 0x08;
constexpr std::uint8_t CommandModule = 0xFE;

// An entry reply: the header in bytes 0..28, the cable entry from byte 29, and the length unit in
// its last byte, 49.
constexpr int EntryReplySize = 50;
constexpr int EntryCableOffset = 29;
constexpr int EntryUnitOffset = 49;
// A module reply: the record's first 17 bytes, then a 16-byte serial number at 17, so 17 + 16 =
// 33.
constexpr int ModuleReplySize = 33;
constexpr int ModuleSerialOffset = 17;
constexpr int ModuleSerialCapacity = 16;
constexpr int CalibrationReplySize = 45;
constexpr int CableNameWriteCapacity = 16;


// Module data kept by the link for the program's life.
struct KeptModules {
    // Filled in the order the device lists its present modules, from index 0, not by module
    // number.
    std::array<TProg, LinkModuleCapacity> records{};
    QString baseSerial;
    QString replaceableSerial;
    // Set from the replaceable module's version only, when it is above LinkTwoByteIndexAbove.
    bool twoByteIndex = false;
};
// Read by the accessors below; only a complete LinkReadDeviceInfo replaces it, and then as a
// whole.
KeptModules kept;

// Empty until LinkSetWarningHandler sets it; LinkCalibrate calls it on the window's thread.
LinkWarningHandler warningHandler;

// Entry numbers go out as one byte (the low byte) unless the replaceable module is new enough.
void putEntryNumber(std::vector<std::uint8_t> &block, std::uint16_t entry)
{
    // Entry 0x0123 goes out as two bytes, low byte first, with the flag set, and as 0x23 alone
    // without it; that is why the list reading caps itself at LinkListCapacityOneByte when the
    // flag is clear.
    if (kept.twoByteIndex)
        le::append16(block, entry);
    else
        block.push_back(std::uint8_t(entry & 0xFF));
}

void send(const std::vector<std::uint8_t> &block)
{
    // The outcome lands in LinkStatus, which every caller checks before it receives.
    LinkSendPacket(block.data(), int(block.size()));
}

// Sends the block and, when the send succeeded, receives at most `maximum` bytes.
int exchange(const std::vector<std::uint8_t> &block, std::uint8_t *buffer, std::uint32_t maximum)
{
    // Stays -1 when the send failed, so the caller sees a failure without a receive being tried.
    int count = -1;
    send(block);
    if (LinkStatus == 0)
        LinkReceive(buffer, count, maximum);
    return count;
}

// A status text from the language tables, looked up where it is shown.
void showMessage(const QString &text, int number)
{
    // The text and its number are captured by value, so the lookup can run later on the window's
    // thread.
    linkShowText([text, number] { return GetMsg(text, number); });
}

// The message after a command: none when it succeeded or the link itself reported no failure.
void showFailureMessage(bool ok, const QString &text, int number)
{
    // A command that failed without a link failure (the device answered, but with a refusal or no
    // data) clears the text and shows no error.
    if (ok || LinkStatus == 0)
        linkShowText(QString());
    else
        showMessage(text, number);
}

TRGListEntry entryFromReply(std::span<const std::uint8_t> reply)
{
    TRGListEntry entry;
    entry.header = TRGDeviceHeader::fromEntryReply(reply);
    entry.cable = TCableInfo::fromEntry(TCableEntry::fromBytes(reply.subspan(EntryCableOffset, TCableEntry::Size)));
    return entry;
}

// One request of command 0x08, tried up to five times; a try succeeds when exactly `length`
// bytes arrive straight into the destination.
bool readSampleBlock(std::uint16_t entry, int offset, int length, std::uint8_t *destination)
{
    // Request: 0x08, the entry number (one or two bytes), then the offset and the length, two
    // bytes each.
    std::vector<std::uint8_t> block{CommandSamples};
    putEntryNumber(block, entry);
    le::append16(block, std::uint16_t(offset));
    le::append16(block, std::uint16_t(length));
    // Each try sends the request again; a failed send, a lost reply or a reply of the wrong length
    // all count as a failed try.
    for (int tries = 0; tries < LinkSampleTries; ++tries) {
        if (exchange(block, destination, std::uint32_t(length)) == length)
            return true;
    }
    return false;
}

} // namespace

// ---- records ------------------------------------------------------------------------------

QByteArray TRGDeviceHeader::nameBytes() const
{
    // Up to the first NUL, or the whole field when it holds none.
    const auto end = std::find(Name.begin(), Name.end(), '\0');
    return QByteArray(Name.data(), qsizetype(end - Name.begin()));
}

// The reply must hold at least 29 bytes: the name fills bytes 8 to 8 + NameCapacity, Count sits at
// 25 and EdgeIndex at 27.
TRGDeviceHeader TRGDeviceHeader::fromEntryReply(std::span<const std::uint8_t> reply)
{
    TRGDeviceHeader h;
    h.RangeExp = reply[0];
    h.GainCode = reply[1];
    h.PulseIndex = reply[2];
    h.Minute = reply[3];
    h.Hour = reply[4];
    h.Day = reply[5];
    h.Month = reply[6];
    h.Year = reply[7];
    std::memcpy(h.Name.data(), reply.data() + 8, NameCapacity);
    h.Count = le::read16(reply.data() + 25);
    h.EdgeIndex = le::read16(reply.data() + 27);
    // A reply that stops before byte 49 gives unit 0, which LinkUnitTextOf shows as metres.
    h.Units = reply.size() > std::size_t(EntryUnitOffset) ? reply[EntryUnitOffset] : 0;
    return h;
}

TCableEntry TCableEntry::fromBytes(std::span<const std::uint8_t> bytes)
{
    // A short input is padded with zeros: LinkReadCable passes only the bytes that arrived, and a
    // missing name reads as empty.
    std::array<std::uint8_t, Size> full{};
    std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), Size), full.begin());
    TCableEntry entry;
    entry.Factor = le::read16(full.data());
    entry.Flags = full[2];
    std::memcpy(entry.Name.data(), full.data() + 3, NameCapacity);
    return entry;
}

TCableInfo TCableInfo::fromEntry(const TCableEntry &entry)
{
    TCableInfo info;
    // The factor is stored in thousandths: 1001 gives 1.001.
    info.k = entry.Factor * 0.001;
    // Only bit 0 counts: set means 75 ohms, clear means 50 ohms.
    info.R = (entry.Flags & 1) ? 75.0 : 50.0;
    info.name = fromCp1251Field(entry.Name.data(), TCableEntry::NameCapacity);
    return info;
}

// Takes 17 bytes at fixed offsets; a module reply carries its serial number right after them.
TProg TProg::fromBytes(std::span<const std::uint8_t> bytes)
{
    TProg p;
    p.Present = bytes[0];
    p.Kind = le::read16(bytes.data() + 1);
    p.ModificationWord = le::read16(bytes.data() + 3);
    p.ModificationCode = bytes[5];
    p.ModificationByte = bytes[6];
    p.Version = le::read32(bytes.data() + 7);
    p.GeometryFactor1 = le::read16(bytes.data() + 11);
    p.GeometryFactor2 = le::read16(bytes.data() + 13);
    p.ModuleFlags = bytes[15];
    p.Reserved = bytes[16];
    return p;
}

// ---- command blocks -----------------------------------------------------------------------

std::vector<std::uint8_t> LinkParamsBlock(std::uint8_t gainDb, int pulseNs, std::uint8_t averages,
                                          std::uint8_t waveResistance, std::int16_t offset)
{
    // A pulse width missing from PulseTable goes out as index 0, the table's first width.
    const auto pulse = std::find(PulseTable.begin(), PulseTable.end(), pulseNs);
    const std::uint8_t pulseIndex = pulse == PulseTable.end() ? 0 : std::uint8_t(pulse - PulseTable.begin());
    // log2 of the averages cut to an integer; one average or none is exponent 0.
    const std::uint8_t exponent = averages <= 1 ? 0 : std::uint8_t(std::bit_width(unsigned(averages)) - 1);
    // The gain goes in 3 dB steps, cut down: 20 dB gives 6. Any wave resistance other than 50 goes
    // out as 1.
    std::vector<std::uint8_t> block{CommandParams, std::uint8_t(gainDb / 3), pulseIndex, exponent,
                                    std::uint8_t(waveResistance == 50 ? 0 : 1)};
    // A negative offset goes out in two's complement: -1 becomes FF FF.
    le::append16(block, std::uint16_t(offset));
    return block;
}

std::vector<std::uint8_t> LinkWriteCableBlock(std::uint8_t index, const TCableInfo &info)
{
    // The small allowance keeps a factor read as 1.001 (1000.9999... after the product) at 1001.
    const double scaled = std::ceil(info.k * 1000.0 - 1e-6);
    // A negative factor becomes 0; anything above 65.535 becomes 65535.
    const std::uint16_t factor = std::uint16_t(std::clamp(scaled, 0.0, 65535.0));
    // A resistance other than 50 or 75 goes out as 0xFF.
    const std::uint8_t flags = info.R == 75.0 ? 1 : info.R == 50.0 ? 0 : 0xFF;
    std::vector<std::uint8_t> block{CommandWriteCable, index};
    le::append16(block, factor);
    block.push_back(flags);
    // The name is cut to 16 bytes and copied up to any NUL inside it, and a terminating 0 always
    // follows, so the block is at most 2 + 2 + 1 + 16 + 1 = 22 bytes.
    const QByteArray name = toCp1251(info.name).left(CableNameWriteCapacity);
    for (const char c : name) {
        if (c == '\0')
            break;
        block.push_back(std::uint8_t(c));
    }
    block.push_back(0);
    return block;
}

std::uint32_t LinkLongestReplyTo(const std::uint8_t *block, int n)
{
    // An empty block names no command, so the longest reply the scanner knows is allowed.
    if (n < 1)
        return LinkReplyScanner::LongestData;
    // The length a memory read or a sample block asks for: the last two bytes of the request.
    const auto askedFor = [block, n] { return n >= 5 ? std::uint32_t(le::read16(block + n - 2)) : 0u; };
    switch (block[0]) {
    case CommandCheck:
    case CommandWriteCable:
        return 1;
    case CommandCalibrate:
        return CalibrationReplySize;
    case CommandParams:
        return 3;
    case CommandMemory:
        // The memory read's reply may run one byte past the length asked for; LinkReadMemory sizes
        // its buffer for that.
        return askedFor() + 1;
    case CommandReadCable:
        return TCableEntry::Size;
    case CommandEntry:
        return EntryReplySize;
    case CommandSamples:
        return askedFor();
    case CommandModule:
        return ModuleReplySize;
    default:
        return LinkReplyScanner::LongestData;
    }
}

// ---- commands -----------------------------------------------------------------------------

bool LinkCheckDevice()
{
    linkSetState(linkstate::Busy);
    // The port name is taken now; the whole text is put together later, on the window's thread.
    linkShowText([port = LinkPortName] {
        return QStringLiteral("%1 %2 ...").arg(GetMsg(QStringLiteral("Проверка прибора на"), 47), port);
    });
    bool ok = false;
    if (LinkOpen()) {
        // Preset to nonzero because data reach the buffer only from a reply whose checksum
        // matched; with no such reply the check fails.
        std::uint8_t reply[1] = {1};
        {
            // The raised time-out ends with this scope, before LinkClose.
            const LinkRaisedTimeout raised(LinkCheckTimeoutMs);
            send({CommandCheck});
            // The check waits for the reply even after a failed send, and judges its first byte.
            int count = -1;
            LinkReceive(reply, count, 1);
        }
        LinkClose();
        // A reply's first byte of 0 means the device is there.
        ok = reply[0] == 0;
        if (!ok)
            LinkStatus = LinkAddressError;
    }
    linkShowText([ok] { return ok ? QString() : GetMsg(QStringLiteral("Прибор не обнаружен."), 48); });
    linkSetState(ok ? linkstate::Done : linkstate::Failed);
    LinkCountErrors();
    return ok;
}

bool LinkCalibrate()
{
    // Brought back only when the calibration succeeds; on failure the calibration or error text
    // stays.
    linkKeepText();
    linkShowText([] { return GetMsg(QStringLiteral("Калибровка измерителя"), 56); });
    // A failed open returns without a warning, and the calibration text stays shown.
    if (!LinkOpen()) {
        LinkCountErrors();
        return false;
    }
    send({CommandCalibrate});
    std::array<std::uint8_t, CalibrationReplySize> reply{};
    // Preset to nonzero, so a reply that never came reads as a failed calibration and raises the
    // warning.
    reply[0] = 2;
    int count = -1;
    if (LinkStatus == 0) {
        // Only the wait for the reply gets the long time-out; the send used the ordinary one.
        const LinkRaisedTimeout raised(LinkCalibrationTimeoutMs);
        LinkReceive(reply.data(), count, CalibrationReplySize);
    }
    LinkClose();
    // Success needs a single byte, and that byte 0.
    const bool ok = count == 1 && reply[0] == 0;
    if (reply[0] != 0) {
        // Runs on the window's thread, which alone reads the language tables and the status
        // window.
        linkReport([] {
            const QString failed = GetMsg(QStringLiteral("Ошибка калибровки!"), 57);
            if (LinkStatusWindow *status = linkStatusWindow())
                status->setText(failed);
            const QString text = QStringLiteral("%1\n\r%2").arg(failed, GetMsg(QStringLiteral("Выполните проверку прибора."), 58));
            if (warningHandler)
                warningHandler(text, GetMsg(QStringLiteral("Техническая ошибка"), 59));
        });
    }
    if (ok)
        linkRestoreText();
    LinkCountErrors();
    return ok;
}

bool LinkSetParams(std::uint8_t gainDb, int pulseNs, std::uint8_t averages, std::uint8_t waveResistance,
                   std::int16_t offset, int &unit)
{
    linkSetState(linkstate::Busy);
    const std::vector<std::uint8_t> block = LinkParamsBlock(gainDb, pulseNs, averages, waveResistance, offset);
    bool ok = false;
    if (LinkOpen()) {
        std::uint8_t reply[3] = {};
        // The answer: a status byte, 0 for success, then the length unit; exactly two bytes count.
        const int count = exchange(block, reply, 3);
        LinkClose();
        ok = count == 2 && reply[0] == 0;
        if (ok) {
            unit = reply[1];
            // Also publishes the unit to the other threads.
            LinkKeepLengthUnits(unit);
        }
    }
    linkSetState(ok ? linkstate::Done : linkstate::Failed);
    LinkCountErrors();
    return ok;
}

bool LinkReadMemory(std::uint16_t address, std::uint16_t length, std::uint8_t *destination)
{
    if (!LinkOpen()) {
        LinkCountErrors();
        return false;
    }
    // Request: 0x04, then the address and the length, two bytes each.
    std::vector<std::uint8_t> block{CommandMemory};
    le::append16(block, address);
    le::append16(block, length);
    // One byte longer than asked, so that the longest reply LinkLongestReplyTo allows fits.
    std::vector<std::uint8_t> reply(std::size_t(length) + 1, 0);
    const int count = exchange(block, reply.data(), std::uint32_t(length) + 1);
    LinkClose();
    // Between 1 and length bytes count; a reply of length + 1 bytes is refused. A length of 0
    // therefore always fails.
    const bool ok = count >= 1 && count <= length;
    if (ok)
        std::copy_n(reply.begin(), count, destination);
    LinkCountErrors();
    return ok;
}

bool LinkReadCable(std::uint8_t index, TCableInfo &info)
{
    showMessage(QStringLiteral("Чтение справочника..."), 49);
    // A negative resistance marks the entry as not read; only a decoded reply replaces it.
    info.R = -1.0;
    if (LinkOpen()) {
        std::array<std::uint8_t, TCableEntry::Size> reply{};
        const int count = exchange({CommandReadCable, index}, reply.data(), TCableEntry::Size);
        LinkClose();
        // A reply of one byte carries no entry, so info stays unread and the reading fails.
        if (count > 1)
            info = TCableInfo::fromEntry(TCableEntry::fromBytes(std::span(reply).first(std::size_t(count))));
    }
    // A decoded entry counts only when the link itself also reported no failure.
    const bool ok = LinkStatus == 0 && info.R >= 0.0;
    showFailureMessage(ok, QStringLiteral("Ошибка чтения справочника!"), 50);
    LinkCountErrors();
    return ok;
}

bool LinkWriteCable(std::uint8_t index, const TCableInfo *info)
{
    showMessage(QStringLiteral("Сохранение справочника..."), 51);
    bool ok = false;
    // With no info nothing is sent and the writing fails.
    if (info && LinkOpen()) {
        // Preset to nonzero, so a reply that never came reads as a refusal.
        std::uint8_t reply[1] = {0xFF};
        const int count = exchange(LinkWriteCableBlock(index, *info), reply, 1);
        LinkClose();
        ok = count == 1 && reply[0] == 0;
    }
    showFailureMessage(ok, QStringLiteral("Ошибка сохранения справочника!"), 52);
    LinkCountErrors();
    return ok;
}

bool LinkReadRGHeader(std::uint16_t entry, TCableInfo &cable, TRGDeviceHeader &header)
{
    linkSetState(linkstate::Busy);
    showMessage(QStringLiteral("Чтение списка рефлектограмм..."), 53);
    bool ok = false;
    if (LinkOpen()) {
        std::vector<std::uint8_t> block{CommandEntry};
        putEntryNumber(block, entry);
        // Cleared before the request: a short reply leaves the fields it does not carry at 0.
        std::array<std::uint8_t, EntryReplySize> reply{};
        // A lost or damaged reply is asked for again, as a sample block is.
        int count = -1;
        // Tried again only while no reply arrived (count -1); a two-byte reply is an answer and is
        // not asked for again.
        for (int tries = 0; tries < LinkSampleTries && count < 0; ++tries) {
            reply.fill(0);
            count = exchange(block, reply.data(), EntryReplySize);
        }
        // When every try failed, LinkStatus still holds the last failure and the error text is
        // shown.
        LinkClose();
        // Two bytes name the next entry: this one holds no reflectogram (a failure, status 0).
        if (count >= 3) {
            const TRGListEntry read = entryFromReply(reply);
            header = read.header;
            cable = read.cable;
            ok = true;
        }
    }
    showFailureMessage(ok, QStringLiteral("Ошибка чтения перечня рефлектограмм!"), 54);
    linkSetState(ok ? linkstate::Done : linkstate::Failed);
    LinkCountErrors();
    return ok;
}

bool LinkReadRGList(std::span<TRGListEntry> entries)
{
    // One allowance of repeats for the whole list, not one per entry.
    int retries = LinkListRetries;
    linkSetState(linkstate::Busy);
    showMessage(QStringLiteral("Чтение списка рефлектограмм..."), 53);
    // Its outcome is not checked: a failed reading keeps the flag from before.
    LinkReadDeviceInfo();   // for the two-byte-index flag only

    bool ok = false;
    int lastTried = 0;
    if (LinkOpen()) {
        // Cut to what an int can count.
        int capacity = int(std::min<std::size_t>(entries.size(), std::size_t(std::numeric_limits<int>::max())));
        if (!kept.twoByteIndex)
            capacity = std::min(capacity, LinkListCapacityOneByte);
        linkShowProgress(0, capacity, 0);
        // Entries take the device longer to find; the time-out goes back afterwards, so that a
        // silent device does not hold up later commands ten times as long.
        std::optional<LinkRaisedTimeout> raised(std::in_place, LinkListTimeoutMs);
        ok = true;
        // i is the slot; it moves on only with an answer, so a lost reply asks for the same entry
        // again.
        for (int i = 0; i < capacity;) {
            linkMoveProgress(i);
            const int number = i + 1;
            lastTried = number;
            linkShowText([number] { return QStringLiteral("%1№=%2").arg(GetMsg(QStringLiteral("ЗК РФГ"), 55)).arg(number); });
            std::vector<std::uint8_t> block{CommandEntry};
            putEntryNumber(block, std::uint16_t(number));
            send(block);
            // A failed send ends the whole list with no repeat.
            if (LinkStatus != 0) {
                ok = false;
                break;
            }
            std::array<std::uint8_t, EntryReplySize> reply{};
            int count = -1;
            LinkReceive(reply.data(), count, EntryReplySize);
            if (LinkStatus != 0) {
                if (retries > 0) {
                    --retries;
                    // Each repeat is counted, so the error counters show the replies that were
                    // lost.
                    LinkCountErrors();
                    continue;
                }
                ok = false;
                break;
            }
            if (count >= 3) {
                entries[std::size_t(i)] = entryFromReply(reply);
                ++i;
            } else if (count == 2) {
                entries[std::size_t(i)] = TRGListEntry{};
                // The two bytes give the number of the next entry that holds a reflectogram. At
                // number 4, a reply naming 9 sets i to 8, so the next request asks for entry 9
                // into slot 8. A next entry beyond capacity ends the loop.
                const int next = le::read16(reply.data());
                if (next == 0)
                    break;
                // A next entry that does not lie beyond this one would read the notebook for ever.
                if (next <= number) {
                    LinkStatus = LinkFormatError;
                    ok = false;
                    break;
                }
                i = next - 1;
            } else {
                ++i;
            }
        }
        // Puts back the ordinary time-out before the close.
        raised.reset();
        linkHideProgress();
        LinkClose();
    }
    if (ok)
        linkShowText(QString());
    else
        linkShowText(LinkStatus != 0 ? QStringLiteral("N=%1 Ош.: %2").arg(lastTried).arg(LinkStatusText()) : QString());
    linkSetState(ok ? linkstate::Done : linkstate::Failed);
    LinkCountErrors();
    return ok;
}

bool LinkReadRGSamples(std::uint16_t entry, QByteArray &samples, int capacity)
{
    linkSetState(linkstate::Busy);
    TCableInfo cable;
    TRGDeviceHeader header;
    // The header is read with its own open and close, messages and state; its failure ends the
    // command here.
    if (!LinkReadRGHeader(entry, cable, header))
        return false;
    const int count = header.Count;
    if (count > capacity) {
        // More samples than the document holds: nothing is asked for.
        LinkStatus = LinkFormatError;
        linkShowText(LinkStatusText());
        linkSetState(linkstate::Failed);
        LinkCountErrors();
        return false;
    }
    samples = QByteArray(count, '\0');
    // Were a block 256 samples, 1000 samples would give 3 blocks and a rest of 232.
    const int blocks = count / LinkSampleBlock;
    const int rest = count % LinkSampleBlock;
    // The progress range counts only the full blocks.
    linkShowProgress(0, blocks, 0);
    bool ok = false;
    if (LinkOpen()) {
        showMessage(QStringLiteral("Чтение рефлектограмы..."), 60);
        // The samples are read straight into the array sized just above.
        auto *destination = reinterpret_cast<std::uint8_t *>(samples.data());
        ok = true;
        // Stops at the first block that failed all of its tries.
        for (int b = 0; b < blocks && ok; ++b) {
            linkMoveProgress(b);
            ok = readSampleBlock(entry, b * LinkSampleBlock, LinkSampleBlock, destination + b * LinkSampleBlock);
        }
        if (ok && rest > 0)
            ok = readSampleBlock(entry, blocks * LinkSampleBlock, rest, destination + blocks * LinkSampleBlock);
        LinkClose();
    }
    linkHideProgress();
    linkShowText(QString());
    linkSetState(ok ? linkstate::Done : linkstate::Failed);
    LinkCountErrors();
    return ok;
}

bool LinkReadDeviceInfo()
{
    // Only a complete reading replaces what is kept, all of it (so a swapped device does not
    // show its predecessor's modules); one lost reply must not drop the two-byte-index flag.
    KeptModules read;
    bool ok = false;
    if (LinkOpen()) {
        ok = true;
        int stored = 0;
        // Module numbers start at 1.
        for (int number = 1; number <= LinkModuleCapacity; ++number) {
            send({CommandModule, std::uint8_t(number)});
            // A failed send leaves a gap: the reading goes on but cannot count as complete.
            if (LinkStatus != 0) {
                ok = false;   // a record may be missing: the reading is not complete
                continue;
            }
            std::array<std::uint8_t, ModuleReplySize> reply{};
            int count = -1;
            LinkReceive(reply.data(), count, ModuleReplySize);
            // No reply at all ends the reading as incomplete.
            if (count <= 0) {
                ok = false;
                break;
            }
            // A status byte of 0 ends the list: there are no more modules.
            if (reply[0] == 0)
                break;
            // A wrong-sized reply is skipped, and the reading counts as incomplete.
            if (count != ModuleReplySize) {
                ok = false;
                continue;
            }
            // Any status byte other than 1 is skipped as no module, without taking a place in
            // records.
            if (reply[0] != 1)
                continue;
            const TProg record = TProg::fromBytes(reply);
            // stored is always below number, so the index stays inside records.
            read.records[std::size_t(stored++)] = record;
            const QString serial =
                fromCp1251Field(reinterpret_cast<const char *>(reply.data()) + ModuleSerialOffset, ModuleSerialCapacity);
            if (record.Kind == 1) {
                read.baseSerial = serial;
            } else if (record.Kind == 2) {
                read.replaceableSerial = serial;
                read.twoByteIndex = record.Version > LinkTwoByteIndexAbove;
            }
        }
        LinkClose();
        // The close's outcome counts too: LinkStatus must still be 0 after it.
        ok = ok && LinkStatus == 0;
        if (ok)
            kept = read;
    }
    showFailureMessage(ok, QStringLiteral("Ошибка чтения информации о приборе!"), 111);
    LinkCountErrors();
    return ok;
}

void LinkGetModule(TProg &out, int i)
{
    // An index outside the records gives an empty record.
    out = i >= 0 && i < LinkModuleCapacity ? kept.records[std::size_t(i)] : TProg{};
}

QString LinkBaseSerialNumber()
{
    return kept.baseSerial;
}

QString LinkReplaceableSerialNumber()
{
    return kept.replaceableSerial;
}

bool LinkTwoByteIndex()
{
    return kept.twoByteIndex;
}

QString LinkUnitTextOf(int unit)
{
    // Unit 1 is feet; every other value shows as metres.
    return unit == 1 ? GetMsg(QStringLiteral("фт"), 85) : GetMsg(QStringLiteral("м"), 5);
}

QString LinkUnitText()
{
    // Reads the published unit, so it gives the same answer from any thread.
    return LinkUnitTextOf(LinkPublished().lengthUnits);
}

void LinkKeepLengthUnits(int unit)
{
    LengthUnits = unit;
    linkPublishLengthUnits(unit);
}

void LinkSetWarningHandler(LinkWarningHandler handler)
{
    warningHandler = std::move(handler);
}

// ---- holding the link ---------------------------------------------------------------------

LinkHold::~LinkHold()
{
    // A hold that is still in force closes its open when it ends.
    release();
}

bool LinkHold::held() const
{
    // A port drop since the hold set the open count to 0, so the open taken then is void.
    return held_ && dropsAtHold_ == LinkPortDrops();
}

bool LinkHold::hold()
{
    // A hold voided by a drop takes a new open.
    if (!held()) {
        dropsAtHold_ = LinkPortDrops();
        // Stays false when the open fails, so a failed hold closes nothing.
        held_ = LinkOpen();
    }
    return held_;
}

void LinkHold::release()
{
    // A hold that ended with a dropped port owns no part of the open count any more.
    if (held())
        LinkClose();
    held_ = false;
}

LinkDeviceForCommand::LinkDeviceForCommand(std::optional<int> usbDeviceNumber)
{
    // With no device number nothing switches, and the destructor leaves the selection as it is.
    if (!usbDeviceNumber)
        return;
    switched_ = true;
    // The current selection is saved so that the destructor can put it back.
    portName_ = LinkPortName;
    usbDeviceNumber_ = LinkUsbDeviceNumber;
    // The window goes on seeing the link's own device.
    linkKeepSelectionUnpublished(true);
    LinkSelectPort(QStringLiteral("USB"), *usbDeviceNumber);
}

LinkDeviceForCommand::~LinkDeviceForCommand()
{
    if (!switched_)
        return;
    // Restored before the last unpublished hold ends, so the selection then published is the
    // restored one.
    LinkSelectPort(portName_, usbDeviceNumber_);
    linkKeepSelectionUnpublished(false);
}
