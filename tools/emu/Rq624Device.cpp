/*
 * Emulates the device end of a framed serial link. parseScenario builds a Scenario from directive
 * text on top of Scenario::defaults; the Scenario holds the notebook, cable pages, module records
 * and fault plans, and a Device answers the host from it. feed buffers incoming bytes,
 * resynchronises on the start byte, checks address and XOR checksum, and hands each whole request
 * to reply. reply counts the exchange, picks its faults, asks answer for the payload, frames it,
 * then damages, delays or withholds that frame as the faults say. answer keeps gain, pulse and
 * cable-page edits in the Device, so later reads see earlier commands.
 */
#include "Rq624Device.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace rq624emu {
namespace {

constexpr std::uint8_t HostStart = 0x55;
constexpr std::uint8_t HostAddress = 0x01;
constexpr std::uint8_t DeviceStart = 0x55;
constexpr std::uint8_t DeviceAddress = 0x4C;
constexpr std::size_t LongestRequest = 4096;   // longer LEN fields are noise, not requests
// The largest live frame: 32010 samples (range 7, factor 3.0) and 150 bytes beyond them.
constexpr std::size_t FrameLength = 32768;
// A replaceable-module version strictly greater than this makes commands 0x07 and 0x08 carry a
// two-byte entry number; the two-byte-index directive sets 0x01060000, which is above it.
constexpr std::uint32_t TwoByteIndexAbove = 0x01050000;

// Little-endian: 0x1234 written at 5 puts 0x34 at 5 and 0x12 at 6. The caller must have sized
// bytes to hold both.
void putU16(Bytes &bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = std::uint8_t(value & 0xFF);
    bytes[at + 1] = std::uint8_t(value >> 8);
}

// Little-endian over four bytes, low byte first, at at..at+3.
void putU32(Bytes &bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
}

// Reads a little-endian word from a possibly short buffer: with one byte left it returns that byte
// alone, and past the end it returns 0, so answer can read fields of short requests without sizing
// them first.
std::uint16_t getU16(const Bytes &bytes, std::size_t at)
{
    if (at + 1 >= bytes.size())
        return at < bytes.size() ? bytes[at] : 0;
    return std::uint16_t(bytes[at] | (bytes[at + 1] << 8));
}

// Copies a text into a fixed field; the field keeps a terminator when the text is shorter.
void putText(Bytes &bytes, std::size_t at, std::size_t capacity, const std::string &text)
{
    // Writes exactly capacity bytes: longer text is cut with no terminator, and the rest of the
    // field is zero-filled.
    for (std::size_t i = 0; i < capacity; ++i)
        bytes[at + i] = i < text.size() ? std::uint8_t(text[i]) : 0;
}

// A trace shaped like a reflectogram: a flat baseline, the probe pulse's edge, its tail, and
// one echo whose height grows with the gain. The device keeps samples in signed form: the
// host adds 0x80 to each byte to get the level it shows.
Bytes trace(std::size_t length, std::size_t edge, std::size_t echoAt, int gainCode)
{
    Bytes samples(length, 30);
    for (std::size_t i = 0; i < length; ++i) {
        double value = 30.0;
        if (i >= edge) {
            const double t = double(i - edge);
            // The rise climbs 38 a sample for five samples (30 at the edge, 182 at t=4); the tail
            // then starts at 30 + 190 = 220 and shrinks by a factor e every 12 samples.
            value += t < 5 ? 38.0 * t : 190.0 * std::exp(-(t - 5) / 12.0);
        }
        // Gain 0 gives an echo 6 high and gain 10 gives 66; from gain 33 on it stays at 200.
        const double echoHeight = std::min(200.0, 6.0 * (gainCode + 1));
        const double d = double(i) - double(echoAt);
        // A Gaussian bump centred on echoAt is added to every sample, so an echoAt beyond the end
        // leaves at most a faint flank inside the trace.
        value += echoHeight * std::exp(-d * d / 18.0);
        // Clamping to a byte and flipping the top bit undoes the host's +0x80: a level of 30 is
        // stored as 0x9E.
        samples[i] = std::uint8_t(std::uint8_t(std::clamp(value, 0.0, 255.0)) ^ 0x80);
    }
    return samples;
}

// A measured cable as the length measurement reads it: the level of a sample is its distance
// from the quiet line, so the host value 127 is level 0 and 127 - L is level L. The pulse holds
// level 100 for six samples; the echo rises over two samples from a height that grows by 2 a
// gain step (3 at 0 dB, 15 at 18 dB) and ends after three.
Bytes cableTrace(std::size_t length, const Scenario::CableEcho &echo, int gainCode)
{
    // Level 0 is stored as 0xFF and level 100 as 0x9B: 127 - level, then the top bit flipped into
    // the device's signed form.
    const auto deviceByte = [](int level) { return std::uint8_t(std::uint8_t(127 - level) ^ 0x80); };
    Bytes samples(length, deviceByte(0));
    // Writes by index without checks, relying on parseScenario's cable-echo rule (echo more than 8
    // past the pulse, echo + 4 within FrameLength) for a FrameLength trace.
    for (int i = echo.pulse; i < echo.pulse + 6; ++i)
        samples[std::size_t(i)] = deviceByte(100);
    // Gain 0 gives 3 and gain 6 gives 15; from gain 59 it stays at 120. The middle sample is 2
    // higher, so the peak sits one sample after echo.echo.
    const int height = std::min(120, 3 + 2 * gainCode);
    samples[std::size_t(echo.echo)] = deviceByte(height);
    samples[std::size_t(echo.echo) + 1] = deviceByte(height + 2);
    samples[std::size_t(echo.echo) + 2] = deviceByte(height);
    return samples;
}

// Builds a 33-byte record: a leading 1, the kind at 1, the modification word, code and byte at 3
// to 6, the version at 7, two fixed words at 11 and 13, zeros at 15 and 16, and a 16-byte serial
// field at 17.
Bytes moduleRecord(std::uint16_t kind, const ModuleInfo &module, std::uint32_t version)
{
    Bytes record(33, 0);
    record[0] = 1;
    putU16(record, 1, kind);
    putU16(record, 3, module.modificationWord);
    record[5] = module.modificationCode;
    record[6] = module.modificationByte;
    putU32(record, 7, version);
    putU16(record, 11, 512);
    putU16(record, 13, 64);
    record[15] = 0;
    putText(record, 17, 16, module.serial);
    return record;
}

// The whole word as a number in that base; none when it holds anything else.
std::optional<long> wholeNumber(const std::string &word, int base)
{
    // strtol takes leading spaces and a sign; an empty word, a word with no digits or a word with
    // any trailing character gives none, so "12ms" is rejected.
    char *end = nullptr;
    const long number = std::strtol(word.c_str(), &end, base);
    if (end == word.c_str() || *end != '\0')
        return std::nullopt;
    return number;
}

// Fault arguments below zero mean none was given; the parser stores -1 for that.
int argumentOr(const Fault &fault, int fallback)
{
    return fault.argument >= 0 ? fault.argument : fallback;
}

// The fault names of the scenario text, in the order of FaultKind.
const char *const faultNames[] = {"silence", "address",  "checksum", "cut-head", "cut-body",     "overstate",
                                  "len-below-2", "late", "garbage",  "refuse",   "backward-next"};

// Linear search whose index is cast straight to FaultKind, so reordering either list changes which
// kind a name selects and which name reply logs.
std::optional<FaultKind> faultKindNamed(const std::string &name)
{
    for (std::size_t i = 0; i < std::size(faultNames); ++i) {
        if (name == faultNames[i])
            return FaultKind(i);
    }
    return std::nullopt;
}

} // namespace

// Command 0x04 in memory-pattern mode answers each address with this byte, so every byte of a
// reply can be recomputed from the address it should come from.
std::uint8_t patternByte(std::size_t address)
{
    // A multiplicative hash: neighbouring addresses, and an address and its byte-swapped
    // twin, answer different bytes.
    return std::uint8_t((std::uint32_t(address) * 2654435761u) >> 24);
}

// XOR over the half-open range from..to, cut short at the end of bytes; an empty range gives 0.
// feed and reply both apply it to everything after the start byte except the checksum itself.
std::uint8_t xorOf(const Bytes &bytes, std::size_t from, std::size_t to)
{
    std::uint8_t sum = 0;
    for (std::size_t i = from; i < to && i < bytes.size(); ++i)
        sum ^= bytes[i];
    return sum;
}

std::string toHex(const Bytes &bytes)
{
    std::string text;
    // Room for a space, two hex digits and the terminator.
    char cell[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(cell, sizeof cell, i ? " %02X" : "%02X", unsigned(bytes[i]));
        text += cell;
    }
    return text;
}

// Four notebook entries numbered with a gap (1, 2, 3, 9), one with no samples, so a missing number
// gets the next-entry answer; three cable pages; and one USB device with default fields.
Scenario Scenario::defaults()
{
    Scenario scenario;
    const struct { int number; std::size_t samples; const char *name; } notebook[] = {
        {1, 1234, "LINE-1"}, {2, 1000, "LINE-2"}, {3, 0, "EMPTY-TRACE"}, {9, 600, "LINE-9"}};
    for (const auto &item : notebook) {
        NotebookEntry entry;
        entry.name = item.name;
        // Edge at sample 20 and the echo at 100 + 37 per entry number: entry 1 at 137, entry 9 at
        // 433; the gain is the entry's default-constructed gain code.
        entry.samples = trace(item.samples, 20, 100 + std::size_t(item.number) * 37, entry.gainCode);
        scenario.entries[item.number] = entry;
    }
    scenario.cables[0] = CablePage{1520, 0, "RG58"};
    scenario.cables[1] = CablePage{1520, 1, "RG59"};
    scenario.cables[2] = CablePage{1210, 1, "RK75-4-11"};
    scenario.usbDevices.push_back(UsbDeviceInfo{});
    return scenario;
}

// Starts from the defaults and applies one directive per line, so a scenario lists only what it
// changes. A '#' starts a comment, blank lines are skipped, and the first bad line stops parsing
// with error holding its number and reason.
std::optional<Scenario> parseScenario(const std::string &text, std::string &error)
{
    Scenario scenario = Scenario::defaults();
    // The first entry or usb-device line clears the default list and later ones add to it;
    // no-entries and no-usb-devices clear it and count as that first line.
    bool ownEntries = false;
    bool ownUsbDevices = false;
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string directive;
        if (!(words >> directive))
            continue;
        const auto fail = [&](const std::string &why) {
            error = "line " + std::to_string(lineNumber) + ": " + why;
            return std::nullopt;
        };
        if (directive == "two-byte-index") {
            scenario.replaceableModule = true;
            scenario.replaceableVersion = 0x01060000;
        } else if (directive == "module-version") {
            std::string hex;
            if (!(words >> hex))
                return fail("module-version needs a value");
            // Hex without a prefix; text strtoul cannot read yields 0.
            scenario.replaceableVersion = std::uint32_t(std::strtoul(hex.c_str(), nullptr, 16));
        } else if (directive == "module") {
            std::string which;
            words >> which;
            if (which != "base" && which != "replaceable")
                return fail("module base|replaceable [word=..] [byte=..] [code=..] [version=..] [serial=..]");
            // Editing the replaceable module's fields does not enable it; two-byte-index does, and
            // no-replaceable-module turns it off.
            ModuleInfo &module = which == "base" ? scenario.baseModule : scenario.replaceableModuleInfo;
            std::string field;
            while (words >> field) {
                const auto equals = field.find('=');
                const std::string key = field.substr(0, equals);
                const std::string value = equals == std::string::npos ? "" : field.substr(equals + 1);
                // Numbers use base 0, so 0x.. is hex and a leading 0 is octal, except version,
                // which is always hex. A value too large for its field matches no branch and fails
                // as an unknown field. The replaceable module's version goes to
                // replaceableVersion, which answer uses for record 2 and the two-byte-index test.
                const unsigned long number = std::strtoul(value.c_str(), nullptr, key == "version" ? 16 : 0);
                if (key == "word" && number <= 0xFFFF)
                    module.modificationWord = std::uint16_t(number);
                else if (key == "byte" && number <= 0xFF)
                    module.modificationByte = std::uint8_t(number);
                else if (key == "code" && number <= 0xFF)
                    module.modificationCode = std::uint8_t(number);
                else if (key == "version" && which == "base")
                    module.version = std::uint32_t(number);
                else if (key == "version")
                    scenario.replaceableVersion = std::uint32_t(number);
                else if (key == "serial")
                    module.serial = value;
                else
                    return fail("unknown module field " + field);
            }
        } else if (directive == "no-replaceable-module") {
            scenario.replaceableModule = false;
        } else if (directive == "unit") {
            std::string unit;
            words >> unit;
            if (unit != "feet" && unit != "metres")
                return fail("unit is feet or metres");
            // Feet is sent as 1 and metres as 0, in the command 0x03 reply and in byte 49 of each
            // entry header.
            scenario.lengthUnit = unit == "feet" ? 1 : 0;
        } else if (directive == "no-entries") {
            scenario.entries.clear();
            ownEntries = true;
        } else if (directive == "entry") {
            int number = 0;
            std::size_t samples = 0;
            std::string name;
            if (!(words >> number >> samples) || number < 1 || number > 0xFFFF || samples > 0xFFFF)
                return fail("entry <number 1..65535> <samples 0..65535> [name]");
            // The third word is always taken as the name, so key=value fields only count after a
            // name.
            words >> name;
            if (!ownEntries)
                scenario.entries.clear();
            ownEntries = true;
            NotebookEntry entry;
            entry.name = name.empty() ? "ENTRY-" + std::to_string(number) : name;
            std::string field;
            while (words >> field) {
                const auto equals = field.find('=');
                const std::string key = field.substr(0, equals);
                // A field with no '=' gets -1 and fails. Every value must fit 0..65535; range,
                // gain and pulse must also fit a byte or they fall through to the unknown-field
                // failure.
                const long value = equals == std::string::npos ? -1 : std::strtol(field.c_str() + equals + 1, nullptr, 0);
                if (value < 0 || value > 0xFFFF)
                    return fail("entry field " + field + " needs a value 0..65535");
                if (key == "edge")
                    entry.edgeIndex = std::uint16_t(value);
                else if (key == "range" && value <= 0xFF)
                    entry.rangeExponent = std::uint8_t(value);
                else if (key == "gain" && value <= 0xFF)
                    entry.gainCode = std::uint8_t(value);
                else if (key == "pulse" && value <= 0xFF)
                    entry.pulseIndex = std::uint8_t(value);
                else
                    return fail("unknown entry field " + field);
            }
            // The edge is clamped to the sample count, so a large edge gives an all-baseline
            // start; the echo position repeats every 50 numbers, entry 3 and entry 53 both at 211.
            entry.samples = trace(samples, std::min<std::size_t>(entry.edgeIndex, samples), 100 + std::size_t(number % 50) * 37,
                                  entry.gainCode);
            // A repeated entry number replaces the earlier one.
            scenario.entries[number] = entry;
        } else if (directive == "reply-byte4") {
            std::string hex;
            if (!(words >> hex))
                return fail("reply-byte4 needs a value");
            // random draws a new byte 4 for each reply; a fixed value replaces the command byte
            // that replies carry otherwise.
            if (hex == "random") {
                scenario.randomByte4 = true;
                continue;
            }
            const std::optional<long> value = wholeNumber(hex, 16);
            if (!value || *value < 0 || *value > 0xFF)
                return fail("reply-byte4 is a byte in hex or random");
            scenario.replyByte4 = std::uint8_t(*value);
        } else if (directive == "memory-pattern") {
            scenario.memoryPattern = true;
        } else if (directive == "latency") {
            std::string low, high;
            words >> low >> high;
            const std::optional<long> least = wholeNumber(low, 10);
            // One value fixes the delay; two give a range that reply draws from for each exchange.
            const std::optional<long> most = high.empty() ? least : wholeNumber(high, 10);
            if (!least || !most || *least < 0 || *most < *least || *most > 600000)
                return fail("latency <ms> [<max ms>], 0..600000");
            scenario.latencyMs = int(*least);
            scenario.latencyMaxMs = int(*most);
        } else if (directive == "random-faults") {
            std::string seed, percent;
            words >> seed >> percent;
            const std::optional<long> seedValue = wholeNumber(seed, 10);
            const std::optional<long> percentValue = wholeNumber(percent, 10);
            if (!seedValue || !percentValue || *seedValue < 0 || *percentValue < 0 || *percentValue > 100)
                return fail("random-faults <seed> <percent 0..100> [kind[=arg]...]");
            Scenario::RandomFaults faults{unsigned(*seedValue), int(*percentValue), {}};
            std::string word;
            while (words >> word) {
                const auto equals = word.find('=');
                const std::optional<FaultKind> kind = faultKindNamed(word.substr(0, equals));
                // Refusal and backward-next, which rewrite the reply data rather than the frame,
                // are rejected here and only planned through fault and fault-command.
                if (!kind || *kind == FaultKind::Refusal || *kind == FaultKind::BackwardNext)
                    return fail("random-faults takes link faults, not " + word);
                Fault fault{*kind, -1};
                if (equals != std::string::npos) {
                    const std::optional<long> argument = wholeNumber(word.substr(equals + 1), 10);
                    if (!argument || *argument < 0)
                        return fail("random-faults: a fault's argument is a whole number: " + word);
                    fault.argument = int(*argument);
                }
                faults.kinds.push_back(fault);
            }
            // With no kinds listed, all nine link faults are drawn from, each with its argument
            // left to reply's defaults.
            if (faults.kinds.empty()) {
                for (const FaultKind kind : {FaultKind::Silence, FaultKind::WrongAddress, FaultKind::BadChecksum,
                                             FaultKind::CutHead, FaultKind::CutBody, FaultKind::OverstatedLen,
                                             FaultKind::LenBelowTwo, FaultKind::Late, FaultKind::Garbage})
                    faults.kinds.push_back(Fault{kind, -1});
            }
            scenario.randomFaults = faults;
        } else if (directive == "no-cables") {
            scenario.cables.fill(std::nullopt);
        } else if (directive == "cable") {
            int page = 0;
            double factor = 0, impedance = 0;
            std::string name;
            if (!(words >> page >> factor >> impedance >> name) || page < 1 || page > 200)
                return fail("cable <page 1..200> <k> <R> <name>");
            // Stores k scaled by 1000 and rounded (1.52 becomes 1520); an impedance of exactly 75
            // sets flag 1, anything else 0. Page n lives at slot n - 1.
            scenario.cables[std::size_t(page - 1)] =
                CablePage{std::uint16_t(std::lround(factor * 1000)), std::uint8_t(impedance == 75 ? 1 : 0), name};
        } else if (directive == "fault" || directive == "fault-command") {
            // The exchange number, or the command byte in hex.
            std::string where, kind;
            if (!(words >> where >> kind))
                return fail(directive + " <" + (directive == "fault" ? "exchange" : "hex command byte") + "> <kind> [argument]");
            // fault takes a decimal exchange number from 1, as counted by reply; fault-command
            // takes a hex command byte.
            const std::optional<long> number = wholeNumber(where, directive == "fault" ? 10 : 16);
            if (!number || *number < (directive == "fault" ? 1 : 0) || (directive == "fault-command" && *number > 0xFF))
                return fail(directive + " needs " + (directive == "fault" ? "an exchange from 1" : "a command byte in hex"));
            const std::optional<FaultKind> found = faultKindNamed(kind);
            if (!found)
                return fail("unknown fault " + kind);
            Fault fault{*found, -1};
            std::string argument;
            if (words >> argument)
                fault.argument = int(std::strtol(argument.c_str(), nullptr, 0));
            // The argument uses base 0, and text strtol cannot read gives 0. Several fault lines
            // for one exchange pile up and apply in order; a later fault-command line for the same
            // byte replaces the earlier one.
            if (directive == "fault")
                scenario.faults[int(*number)].push_back(fault);
            else
                scenario.commandFaults[int(*number)] = fault;
        } else if (directive == "cable-echo") {
            Scenario::CableEcho echo;
            // The echo must begin more than eight samples after the pulse, which keeps the six
            // pulse samples clear of it, and its samples must lie inside the live frame.
            if (!(words >> echo.pulse >> echo.echo) || echo.pulse < 0 || echo.echo <= echo.pulse + 8
                || std::size_t(echo.echo) + 4 > FrameLength)
                return fail("cable-echo <pulse> <echo>, the echo behind the pulse");
            scenario.cableEcho = echo;
        } else if (directive == "pace") {
            scenario.pacing = true;
            int piece = 0;
            // A bare pace keeps the piece size already in the scenario.
            if (words >> piece) {
                if (piece < 1 || piece > 4096)
                    return fail("pace [bytes a piece, 1..4096]");
                scenario.pacePiece = piece;
            }
        } else if (directive == "usb-read-fails") {
            scenario.usbReadFails = true;
        } else if (directive == "no-usb-devices") {
            scenario.usbDevices.clear();
            ownUsbDevices = true;
        } else if (directive == "usb-device") {
            UsbDeviceInfo device;
            if (!(words >> device.deviceNumber) || device.deviceNumber < 0 || device.deviceNumber > 255)
                return fail("usb-device <number 0..255> [name=..] [product=..] [serial=..]");
            std::string field;
            while (words >> field) {
                const auto equals = field.find('=');
                const std::string key = field.substr(0, equals);
                const std::string value = equals == std::string::npos ? "" : field.substr(equals + 1);
                if (key == "name")
                    device.name = value;
                else if (key == "product")
                    device.product = value;
                else if (key == "serial")
                    device.serial = value;
                else
                    return fail("unknown usb-device field " + key);
            }
            if (!ownUsbDevices)
                scenario.usbDevices.clear();
            ownUsbDevices = true;
            scenario.usbDevices.push_back(device);
        } else {
            return fail("unknown directive " + directive);
        }
    }
    return scenario;
}

// The random source is seeded from the random-faults seed when one is given, otherwise with 1;
// latency ranges and random byte 4 draw from it too.
Device::Device(Scenario scenario)
    : scenario_(std::move(scenario))
    , random_(scenario_.randomFaults ? scenario_.randomFaults->seed : 1u)
{
}

// Bytes may arrive split anywhere: they are appended to pending_, every complete valid request
// found is answered in arrival order, and the chunks of all of them are returned together. A
// partial request stays in pending_ for the next call.
std::vector<Chunk> Device::feed(const std::uint8_t *data, std::size_t size)
{
    pending_.insert(pending_.end(), data, data + size);
    std::vector<Chunk> out;
    for (;;) {
        // Resynchronise on the start byte; whatever comes before it is line noise.
        const auto start = std::find(pending_.begin(), pending_.end(), HostStart);
        pending_.erase(pending_.begin(), start);
        // Four bytes give start, address and the two LEN bytes.
        if (pending_.size() < 4)
            break;
        // LEN counts command, data and checksum, so a request is LEN + 4 bytes: LEN 3 means start,
        // address, 03 00, command, one data byte, checksum.
        const std::size_t len = getU16(pending_, 2);
        if (len < 2 || len > LongestRequest) {
            // Dropping only the start byte lets the search resume at the next candidate start,
            // which may lie inside what looked like this frame.
            pending_.erase(pending_.begin());
            continue;
        }
        if (pending_.size() < len + 4)
            break;
        const Bytes request(pending_.begin(), pending_.begin() + std::ptrdiff_t(len + 4));
        // The checksum is the XOR of every byte from the address up to the one before it.
        if (request[1] != HostAddress || xorOf(request, 1, len + 3) != request[len + 3]) {
            log_.push_back("-- ignored " + toHex(request));
            // As with a bad LEN, only the start byte goes, so a genuine request overlapping this
            // one is still found.
            pending_.erase(pending_.begin());
            continue;
        }
        // Consumed before answering, so the same request is never answered twice.
        pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(len + 4));
        auto chunks = reply(request);
        out.insert(out.end(), chunks.begin(), chunks.end());
    }
    return out;
}

// Exchanges are counted from 1 over valid requests only; ignored noise does not advance the number
// that fault lines refer to.
std::vector<Chunk> Device::reply(const Bytes &request)
{
    ++exchanges_;
    const std::uint8_t command = request[4];
    // The data lies between the command byte and the checksum and is empty for LEN 2.
    const Bytes data(request.begin() + 5, request.end() - 1);
    // The faults of this exchange: its own (one or more, applied in order), else its
    // command's, else one drawn at random.
    std::vector<Fault> faults;
    if (const auto own = scenario_.faults.find(exchanges_); own != scenario_.faults.end())
        faults = own->second;
    else if (const auto byCommand = scenario_.commandFaults.find(command); byCommand != scenario_.commandFaults.end())
        faults.push_back(byCommand->second);
    else if (scenario_.randomFaults && scenario_.randomFaults->percent > 0
             && int(random_() % 100) < scenario_.randomFaults->percent) {
        // After the percent roll, a kind is picked uniformly, and some get a random argument: Late
        // a delay from 1 to its argument (1500 by default), CutHead a length 0 to 4, Garbage 1 to
        // 8 bytes.
        const Scenario::RandomFaults &random = *scenario_.randomFaults;
        Fault drawn = random.kinds[random_() % random.kinds.size()];
        const auto upTo = [this](int most) { return 1 + int(random_() % unsigned(std::max(1, most))); };
        if (drawn.kind == FaultKind::Late)
            drawn.argument = upTo(argumentOr(drawn, 1500));
        else if (drawn.kind == FaultKind::CutHead)
            drawn.argument = int(random_() % 5);
        else if (drawn.kind == FaultKind::Garbage)
            drawn.argument = upTo(8);
        faults.push_back(drawn);
    }

    std::string line = std::to_string(exchanges_) + ": " + toHex(request);
    // answer runs even when a fault later withholds or damages the reply, so its effects on gain,
    // pulse and cable pages happen regardless.
    Bytes replyData = answer(command, data);
    // Refusal and backward-next replace the payload before framing, so LEN and checksum around
    // them stay right. Backward-next has the shape of an entry gap answer, naming entry 1 unless
    // given another.
    for (const Fault &fault : faults) {
        if (fault.kind == FaultKind::Refusal)
            replyData = Bytes{1};
        if (fault.kind == FaultKind::BackwardNext) {
            replyData = Bytes(2, 0);
            putU16(replyData, 0, std::uint16_t(argumentOr(fault, 1)));
        }
    }

    // Reply frame: start, device address, LEN = payload + 2, byte 4, payload, checksum; a one-byte
    // payload gives LEN 3 and a 7-byte frame.
    Bytes packet(5 + replyData.size() + 1, 0);
    packet[0] = DeviceStart;
    packet[1] = DeviceAddress;
    putU16(packet, 2, std::uint16_t(replyData.size() + 2));
    // Byte 4 is a random byte, the scenario's fixed byte, or by default the request's command.
    packet[4] = scenario_.randomByte4 ? std::uint8_t(random_()) : scenario_.replyByte4.value_or(command);
    std::copy(replyData.begin(), replyData.end(), packet.begin() + 5);
    packet.back() = xorOf(packet, 1, packet.size() - 1);

    Chunk chunk;
    chunk.delayMs = scenario_.latencyMs;
    // With latency 100 200 the delay is 100 plus 0..100 ms.
    if (scenario_.latencyMaxMs > scenario_.latencyMs)
        chunk.delayMs += int(random_() % unsigned(scenario_.latencyMaxMs - scenario_.latencyMs + 1));
    // Faults act on the finished frame in list order, so each sees the earlier ones' work: garbage
    // then cut-head leaves only garbage.
    for (const Fault &fault : faults) {
        line += "  [fault " + std::string(faultNames[int(fault.kind)]) + "]";
        switch (fault.kind) {
        case FaultKind::Silence:
            log_.push_back(line);
            // Nothing is sent for this exchange, but it is still logged.
            return {};
        case FaultKind::WrongAddress:
            // Without an argument the reply carries the host's address; the checksum is recomputed
            // so only the address is wrong.
            packet[1] = std::uint8_t(argumentOr(fault, HostAddress));
            packet.back() = xorOf(packet, 1, packet.size() - 1);
            break;
        case FaultKind::BadChecksum:
            packet.back() ^= 0xFF;
            break;
        case FaultKind::CutHead:
            // Keeps 0 to 4 leading bytes, 3 by default, ending the frame inside its header.
            packet.resize(std::size_t(std::clamp(argumentOr(fault, 3), 0, 4)));
            break;
        case FaultKind::CutBody: {
            const int body = int(packet.size()) - 5;
            // Keeps the header and part of the rest, at least one byte short of whole: a 12-byte
            // frame has a body of 7, keeps 3 of it by default and at most 6.
            packet.resize(5 + std::size_t(std::clamp(argumentOr(fault, body / 2), 0, body - 1)));
            break;
        }
        case FaultKind::OverstatedLen:
            // Raises LEN, by 1000 by default, without adding bytes; the 16-bit sum wraps.
            putU16(packet, 2, std::uint16_t(getU16(packet, 2) + argumentOr(fault, 1000)));
            break;
        case FaultKind::LenBelowTwo:
            // Writes LEN 0 or 1, cuts the frame to its five header bytes and appends a checksum
            // over bytes 1 to 4, so only the length, below the 2 feed demands of requests, is off.
            putU16(packet, 2, std::uint16_t(std::clamp(argumentOr(fault, 1), 0, 1)));
            packet.resize(5);
            packet.push_back(xorOf(packet, 1, 5));
            break;
        case FaultKind::Late:
            chunk.delayMs += argumentOr(fault, 1500);
            // Goes before the closing bracket of the tag just appended and reports the total
            // delay, latency included.
            line.insert(line.size() - 1, " " + std::to_string(chunk.delayMs) + " ms");
            break;
        case FaultKind::Garbage: {
            // Prepends bytes before the start byte, 7 by default and at least 1.
            Bytes junk(std::size_t(std::max(1, argumentOr(fault, 7))), 0xA5);
            packet.insert(packet.begin(), junk.begin(), junk.end());
            break;
        }
        case FaultKind::Refusal:
        case FaultKind::BackwardNext:
            break;
        }
    }
    log_.push_back(line);
    chunk.bytes = std::move(packet);
    // One chunk carries the whole frame, intact or damaged, with its delay.
    return {chunk};
}

// A stored entry gets a 50-byte header; a missing number gets two bytes naming the next larger
// stored number, or 0 when none is larger: with entries 1, 2, 3 and 9, asking for 5 answers 9.
Bytes Device::entryReply(int number) const
{
    const auto found = scenario_.entries.find(number);
    if (found == scenario_.entries.end()) {
        // The device answers a gap with the number of the next entry that holds a reflectogram.
        const auto next = scenario_.entries.upper_bound(number);
        Bytes gap(2, 0);
        putU16(gap, 0, next == scenario_.entries.end() ? 0 : std::uint16_t(next->first));
        return gap;
    }
    const NotebookEntry &entry = found->second;
    // Layout: range, gain and pulse at 0 to 2, bytes 3 to 7 derived from the number or fixed, a
    // 17-byte name at 8, sample count at 25, edge index at 27, cable page 1's factor, flags and
    // 17-byte name at 29 to 48, and the length unit at 49.
    Bytes header(50, 0);
    header[0] = entry.rangeExponent;
    header[1] = entry.gainCode;
    header[2] = entry.pulseIndex;
    header[3] = std::uint8_t(number % 60);   // minute
    header[4] = 12;                          // hour
    header[5] = std::uint8_t(1 + number % 28);
    header[6] = 5;
    header[7] = 26;
    putText(header, 8, 17, entry.name);
    putU16(header, 25, std::uint16_t(entry.samples.size()));
    putU16(header, 27, entry.edgeIndex);
    // Falls back to these values when page 1 is empty, so a no-cables scenario still fills the
    // header.
    const CablePage cable = scenario_.cables[0].value_or(CablePage{1520, 0, "RG58"});
    putU16(header, 29, cable.factorTimes1000);
    header[31] = cable.flags;
    putText(header, 32, 17, cable.name);
    header[49] = scenario_.lengthUnit;
    return header;
}

// FrameLength samples: the cable-echo shape when the scenario sets one, else the generic trace
// with its edge at 40, its echo at 1500 and gain code plus pulse index as the echo's gain.
Bytes Device::liveFrame() const
{
    if (scenario_.cableEcho)
        return cableTrace(FrameLength, *scenario_.cableEcho, gainCode_);
    return trace(FrameLength, 40, 1500, gainCode_ + pulseIndex_);
}

const Bytes &Device::cachedLiveFrame()
{
    // Gain and pulse come from single request bytes, so each pair gets its own key; a change by
    // command 0x03 rebuilds the frame on the next read.
    const int key = gainCode_ * 256 + pulseIndex_;
    if (key != frameCacheKey_) {
        frameCache_ = liveFrame();
        frameCacheKey_ = key;
    }
    return frameCache_;
}

Bytes Device::answer(std::uint8_t command, const Bytes &data)
{
    // Decided on each call from the scenario; with two-byte numbers, the offset and length fields
    // of command 0x08 move one byte later.
    const bool twoByteIndex = scenario_.replaceableModule && scenario_.replaceableVersion > TwoByteIndexAbove;
    const std::size_t indexSize = twoByteIndex ? 2 : 1;
    // A one-byte number carries the low byte of the entry number: 0 is entry 256.
    const auto entryNumber = [&]() {
        if (twoByteIndex)
            return int(getU16(data, 0));
        const int number = data.empty() ? 0 : data[0];
        return number == 0 ? 256 : number;
    };
    switch (command) {
    case 0x01:   // device check
    case 0x02:   // calibration
        return Bytes{0};
    case 0x03: { // measurement parameters: gain code, pulse index, averaging, impedance, offset
        // Six parameter bytes are required but only gain code and pulse index are kept; the
        // reply's second byte reports the length unit.
        if (data.size() < 6)
            return Bytes{1};
        gainCode_ = data[0];
        pulseIndex_ = data[1];
        return Bytes{0, scenario_.lengthUnit};
    }
    case 0x04: { // live frame memory
        // Address and length may each be up to 65535; a read past the frame is cut at its end, and
        // a start beyond it answers empty.
        const std::size_t address = getU16(data, 0);
        const std::size_t length = getU16(data, 2);
        // Pattern mode ignores the frame and answers exactly length bytes for any address.
        if (scenario_.memoryPattern) {
            Bytes bytes(length);
            for (std::size_t i = 0; i < length; ++i)
                bytes[i] = patternByte(address + i);
            return bytes;
        }
        const Bytes &frame = cachedLiveFrame();
        if (address >= frame.size())
            return {};
        const std::size_t end = std::min(frame.size(), address + length);
        return Bytes(frame.begin() + std::ptrdiff_t(address), frame.begin() + std::ptrdiff_t(end));
    }
    case 0x05: { // read cable page
        const int page = data.empty() ? 0 : data[0];
        // Pages 1 to 200 map to slots 0 to 199; page 0, a page above 200 and an empty page all
        // answer a single 0, while a stored page answers 20 bytes: factor, flags and a 17-byte
        // name field.
        if (page < 1 || page > 200 || !scenario_.cables[std::size_t(page - 1)])
            return Bytes{0};   // an empty page answers one byte
        const CablePage &cable = *scenario_.cables[std::size_t(page - 1)];
        Bytes entry(20, 0);
        putU16(entry, 0, cable.factorTimes1000);
        entry[2] = cable.flags;
        putText(entry, 3, 17, cable.name);
        return entry;
    }
    case 0x06: { // write cable page
        const int page = data.empty() ? 0 : data[0];
        // Request data: page, factor as a little-endian word, flags, then the name; at least one
        // name byte is required.
        if (page < 1 || page > 200 || data.size() < 5)
            return Bytes{1};
        // Flags 0xFF deletes the page instead of storing one.
        if (data[3] == 0xFF) {
            scenario_.cables[std::size_t(page - 1)].reset();
            return Bytes{0};
        }
        CablePage cable;
        cable.factorTimes1000 = getU16(data, 1);
        cable.flags = data[3];
        // The name stops at a zero byte, the end of data or 16 characters, whichever comes first.
        for (std::size_t i = 4; i < data.size() && data[i] != 0 && cable.name.size() < 16; ++i)
            cable.name.push_back(char(data[i]));
        scenario_.cables[std::size_t(page - 1)] = cable;
        return Bytes{0};
    }
    case 0x07:   // notebook entry header
        // A request too short for the entry number is refused with a 1 byte.
        if (data.size() < indexSize)
            return Bytes{1};
        return entryReply(entryNumber());
    case 0x08: { // sample block: entry number, u16 offset, u16 length
        if (data.size() < indexSize + 4)
            return Bytes{1};
        // Unlike the header command, a missing entry answers empty here rather than naming the
        // next entry.
        const auto found = scenario_.entries.find(entryNumber());
        if (found == scenario_.entries.end())
            return {};
        const Bytes &samples = found->second.samples;
        // Offset and length follow the entry number, so their position depends on indexSize.
        const std::size_t offset = getU16(data, indexSize);
        const std::size_t length = getU16(data, indexSize + 2);
        // An offset at or past the end, including any offset into an entry with no samples,
        // answers empty; a length running past the end is cut short.
        if (offset >= samples.size())
            return {};
        const std::size_t end = std::min(samples.size(), offset + length);
        return Bytes(samples.begin() + std::ptrdiff_t(offset), samples.begin() + std::ptrdiff_t(end));
    }
    case 0xFE: { // module records
        // Record 1 is always answered; record 2 only while the scenario has a replaceable module;
        // anything else gets a single 0.
        const int record = data.empty() ? 0 : data[0];
        if (record == 1)
            return moduleRecord(1, scenario_.baseModule, scenario_.baseModule.version);
        if (record == 2 && scenario_.replaceableModule)
            return moduleRecord(2, scenario_.replaceableModuleInfo, scenario_.replaceableVersion);
        return Bytes{0};
    }
    default:
        // Unknown commands get the same one-byte 1 that a refused request gets.
        return Bytes{1};
    }
}

} // namespace rq624emu
