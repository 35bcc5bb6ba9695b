#pragma once
// The RQ624 stand-in: a device model that answers the reflectometer's packets the way the device
// does, and a fault plan that spoils chosen exchanges on purpose. Plain C++ without Qt, so that
// the pseudo-terminal front end and the stand-in libusb library share one core.
//
// A scenario text sets the model and the faults, one directive a line ('#' starts a comment):
//   two-byte-index                 replaceable module version 0x01060000: entry numbers are u16
//   module-version <hex>           the replaceable module's program version
//   no-replaceable-module          only the base module record is reported
//   module base|replaceable [word=<n>] [byte=<n>] [code=<n>] [version=<hex>] [serial=<text>]
//                                  a module record's fields (the replaceable module's version
//                                  is the one module-version sets)
//   unit feet | metres             the length unit in the reply to 0x03 and in the headers
//   entry <n> <samples> [name] [edge=<K>] [range=<n>] [gain=<code>] [pulse=<index>]
//                                  a notebook entry (replaces the default notebook on first use);
//                                  the pulse edge at sample K (20 unless given)
//   no-entries                     an empty notebook
//   cable <page> <k> <R> <name>    a cable page (1..200); the default dictionary has pages 1..3
//   no-cables                      every page empty
//   fault <exchange> <kind> [arg]  spoils the reply to the exchange-th request (1-based); several
//                                  faults of one exchange apply in order (a late reply garbled)
//   fault-command <hex> <kind> [arg]
//                                  spoils the reply to every request with this command byte
//                                  (a fault by exchange number comes first)
//   cable-echo <pulse> <echo>      the live frame becomes a measured cable: a quiet line (level
//                                  0), the probe pulse from sample <pulse> on and one short echo
//                                  rising at sample <echo>, which reaches the measurement's
//                                  threshold from 18 dB on
//   reply-byte4 <hex> | random     every reply carries this value (or a random one) in byte 4
//                                  instead of the command it answers (the checksum covers it)
//   memory-pattern                 memory reads (0x04) answer bytes made from their addresses,
//                                  each address its own, instead of the live frame: a reply
//                                  to one read cannot pass for another's
//   latency <ms> [<max ms>]        every reply leaves that long after its request (or a random
//                                  time between the two), as from a slow device
//   random-faults <seed> <percent> [kind[=arg]...]
//                                  every exchange without a fault of its own is spoilt with
//                                  that chance by one of the kinds (all link faults unless
//                                  listed: silence, address, checksum, cut-head, cut-body,
//                                  overstate, len-below-2, late, garbage), in a seeded order;
//                                  a late reply comes 1 to arg ms late (1500 unless given);
//                                  the seed also draws random byte 4 values and latencies
//   pace [piece]                   send at the wire speed of 115200 baud (86.8 us per byte), in
//                                  pieces of 16 bytes or the given size (pseudo-terminal only)
//   usb-device <devnum> [name=<text>] [product=<text>] [serial=<text>]   (stand-in libusb only;
//                                  the first one replaces the default device 1 "VI-624")
//   no-usb-devices                 an empty bus
//   usb-read-fails                 every bulk read fails at once, as when the device is gone
// Fault kinds: silence, address [byte], checksum, cut-head <k>, cut-body <k>, overstate [n],
// len-below-2 [len], late <ms>, garbage [n], refuse, backward-next [entry].
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace rq624emu {

using Bytes = std::vector<std::uint8_t>;

enum class FaultKind {
    Silence,
    WrongAddress,
    BadChecksum,
    CutHead,
    CutBody,
    OverstatedLen,
    LenBelowTwo,
    Late,
    Garbage,
    Refusal,
    BackwardNext,
};

struct Fault {
    FaultKind kind = FaultKind::Silence;
    int argument = -1;   // -1: the kind's default
};

struct NotebookEntry {
    std::string name;
    Bytes samples;
    std::uint8_t rangeExponent = 4;
    std::uint8_t gainCode = 4;
    std::uint8_t pulseIndex = 1;
    std::uint16_t edgeIndex = 20;
};

struct CablePage {
    std::uint16_t factorTimes1000 = 1500;
    std::uint8_t flags = 0;   // bit 0: 75 ohm
    std::string name;
};

struct ModuleInfo {
    std::uint16_t modificationWord = 80;
    std::uint8_t modificationByte = 0;
    std::uint8_t modificationCode = 1;
    std::uint32_t version = 0x01020304;
    std::string serial = "RK0001";
};

struct UsbDeviceInfo {
    int deviceNumber = 1;
    std::string name = "VI-624";   // string descriptor 5
    std::string product = "VI-624 reflectometer";
    std::string serial = "000001";
};

struct Scenario {
    std::map<int, NotebookEntry> entries;
    std::array<std::optional<CablePage>, 200> cables;
    bool replaceableModule = true;
    std::uint32_t replaceableVersion = 0x01040000;
    ModuleInfo baseModule;
    ModuleInfo replaceableModuleInfo{84, 0, 1, 0, "RA0002"};   // its version: replaceableVersion
    std::uint8_t lengthUnit = 0;
    std::map<int, std::vector<Fault>> faults;   // by exchange number, applied in order
    std::map<int, Fault> commandFaults;   // by command byte
    std::optional<std::uint8_t> replyByte4;   // none: the command answered
    bool randomByte4 = false;
    bool memoryPattern = false;
    int latencyMs = 0;
    int latencyMaxMs = 0;   // above latencyMs: each reply's latency drawn between the two
    struct RandomFaults {
        unsigned seed = 1;
        int percent = 0;
        std::vector<Fault> kinds;   // a late fault's argument: the longest delay
    };
    std::optional<RandomFaults> randomFaults;
    bool pacing = false;
    int pacePiece = 16;   // bytes that leave together when pacing
    std::vector<UsbDeviceInfo> usbDevices;
    bool usbReadFails = false;
    struct CableEcho {
        int pulse = 10;
        int echo = 1010;
    };
    std::optional<CableEcho> cableEcho;

    static Scenario defaults();
};

// Parses a scenario text over the defaults; on a bad line returns nullopt and sets error.
std::optional<Scenario> parseScenario(const std::string &text, std::string &error);

// One stretch of bytes the device sends after a pause.
struct Chunk {
    int delayMs = 0;
    Bytes bytes;
};

inline constexpr double WireMicrosecondsPerByte = 86.8;   // 10 bits at 115200 baud

// Computes the XOR the packets carry over bytes [from, to).
std::uint8_t xorOf(const Bytes &bytes, std::size_t from, std::size_t to);

// The device: takes the host's bytes as they come and produces its replies.
class Device
{
public:
    explicit Device(Scenario scenario);

    // Feeds bytes from the host; every complete request yields its reply chunks (none for silence).
    std::vector<Chunk> feed(const std::uint8_t *data, std::size_t size);

    // One line per request: the exchange number, the request packet in hex, and the fault applied.
    const std::vector<std::string> &requestLog() const { return log_; }
    // Lets go of the lines logged so far (a long run need not keep them).
    void forgetLog() { std::vector<std::string>().swap(log_); }
    bool pacing() const { return scenario_.pacing; }
    int pacePiece() const { return scenario_.pacePiece; }
    int exchangeCount() const { return exchanges_; }

    // The reply data of one command, before framing (exposed for the tests of the model).
    Bytes answer(std::uint8_t command, const Bytes &data);
    // The live frame that command 0x04 reads: baseline, pulse edge, and an echo following the gain.
    Bytes liveFrame() const;
    // The same frame, made once per gain and pulse: a frame of 32768 samples costs more to
    // make than a block takes on the wire, and the emulator must not slow the link down.
    const Bytes &cachedLiveFrame();

private:
    std::vector<Chunk> reply(const Bytes &request);
    Bytes entryReply(int number) const;

    Scenario scenario_;
    Bytes pending_;
    std::vector<std::string> log_;
    int exchanges_ = 0;
    std::uint8_t gainCode_ = 4;
    std::uint8_t pulseIndex_ = 1;
    Bytes frameCache_;
    int frameCacheKey_ = -1;
    std::mt19937 random_;
};

// The byte a memory read at this address answers under memory-pattern.
std::uint8_t patternByte(std::size_t address);

std::string toHex(const Bytes &bytes);

} // namespace rq624emu
