#pragma once
// The reflectometer's commands and the records that carry device data into the program: each
// command runs on the device's thread (DeviceThread.h), the one thread that uses the link, as a
// job or inside one; it opens the link, sends its request, reads and checks the reply, closes
// the link, reports its progress and error texts to the status window, sets the main window's
// LinkState where the command reports busy/done/failed, and counts its failure.
//
// Device records are read from and written to their byte layouts field by field
// (little-endian), so nothing depends on the compiler's packing.
#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

// The program-wide length unit of the live measurement: 0 metres, 1 feet. The device reports
// it in every reply to the parameter command. The device's thread keeps it here; the other
// threads read it as published (LinkPublished().lengthUnits).
extern int LengthUnits;
// The device's thread: keeps the unit the device reported and publishes it.
void LinkKeepLengthUnits(int unit);

// The device's header of a stored reflectogram (30 bytes: reply bytes 0-28 of command 0x07 and
// the length unit from reply byte 49).
struct TRGDeviceHeader {
    static constexpr int Size = 30;
    static constexpr int NameCapacity = 17;

    std::uint8_t RangeExp = 0;      // analysed length 2^n x 12.5 m or 2^n x 37.5 ft
    std::uint8_t GainCode = 0;      // dB = 3 x code
    std::uint8_t PulseIndex = 0;    // 0..3: 7, 25, 100, 500 ns
    std::uint8_t Minute = 0;
    std::uint8_t Hour = 0;
    std::uint8_t Day = 0;
    std::uint8_t Month = 0;
    std::uint8_t Year = 0;          // year - 2000
    std::array<char, NameCapacity> Name{};   // zero-terminated; empty: no reflectogram
    std::uint16_t Count = 0;        // sample count N
    std::uint16_t EdgeIndex = 0;    // pulse-edge index K
    std::uint8_t Units = 0;         // 0 metres, 1 feet

    // The name's bytes up to its terminator (at most 17).
    QByteArray nameBytes() const;
    // From a 0x07 reply of at least 29 bytes; the unit from byte 49 when the reply has it.
    static TRGDeviceHeader fromEntryReply(std::span<const std::uint8_t> reply);
};

// A cable type as the device stores it (20 bytes).
struct TCableEntry {
    static constexpr int Size = 20;
    static constexpr int NameCapacity = 17;
    std::uint16_t Factor = 0;       // velocity factor x 1000
    std::uint8_t Flags = 0;         // read: bit 0 = 75 ohm; written: 1 = 75, 0 = 50, 0xFF = other
    std::array<char, NameCapacity> Name{};

    // Bytes beyond a shorter reply read as 0.
    static TCableEntry fromBytes(std::span<const std::uint8_t> bytes);
};

// The host form of a cable entry.
struct TCableInfo {
    double R = -1.0;   // 75.0 or 50.0; -1.0 when no entry was read
    double k = 0.0;    // velocity factor c/v
    QString name;      // at most 23 characters kept; the device holds 16

    static TCableInfo fromEntry(const TCableEntry &entry);
};

// One notebook entry.
struct TRGListEntry {
    TRGDeviceHeader header;
    TCableInfo cable;
};

// One module record of command 0xFE (17 bytes).
struct TProg {
    static constexpr int Size = 17;
    std::uint8_t Present = 0;            // 1 = module record
    std::uint16_t Kind = 0;              // 1 base module, 2 replaceable module
    std::uint16_t ModificationWord = 0;  // 80 base "РК-62C", 84 replaceable "RA-624D"
    std::uint8_t ModificationCode = 0;
    std::uint8_t ModificationByte = 0;
    std::uint32_t Version = 0;           // shown most significant byte first
    std::uint16_t GeometryFactor1 = 0;
    std::uint16_t GeometryFactor2 = 0;
    std::uint8_t ModuleFlags = 0;
    std::uint8_t Reserved = 0;

    static TProg fromBytes(std::span<const std::uint8_t> bytes);   // bytes.size() >= Size
};

inline constexpr int LinkModuleCapacity = 10;
inline constexpr int LinkListCapacityOneByte = 256;
inline constexpr int LinkListRetries = 10;
inline constexpr int LinkSampleBlock = 500;
inline constexpr int LinkSampleTries = 5;
inline constexpr std::uint32_t LinkCheckTimeoutMs = 10000;
inline constexpr std::uint32_t LinkCalibrationTimeoutMs = 15000;
inline constexpr std::uint32_t LinkListTimeoutMs = 10000;
inline constexpr std::uint32_t LinkTwoByteIndexAbove = 0x01050000;

// The most data bytes the device's reply to a request (its command byte and data) can carry,
// as the command table fixes them; for a command outside it, the longest reply of all.
std::uint32_t LinkLongestReplyTo(const std::uint8_t *block, int n);

bool LinkCheckDevice();
bool LinkCalibrate();
// The unit the device reports goes to `unit` and is kept (LinkKeepLengthUnits).
bool LinkSetParams(std::uint8_t gainDb, int pulseNs, std::uint8_t averages, std::uint8_t waveResistance,
                   std::int16_t offset, int &unit);
// Copies the 1..length bytes that arrive to the destination (room for length bytes).
bool LinkReadMemory(std::uint16_t address, std::uint16_t length, std::uint8_t *destination);
bool LinkReadCable(std::uint8_t index, TCableInfo &info);
bool LinkWriteCable(std::uint8_t index, const TCableInfo *info);
bool LinkReadRGHeader(std::uint16_t entry, TCableInfo &cable, TRGDeviceHeader &header);
// Reads the notebook into the entries (their count is the capacity); the entries read so far
// stay there when the reading fails.
bool LinkReadRGList(std::span<TRGListEntry> entries);
// Reads the samples of a stored reflectogram into a buffer of exactly N bytes (bytes that did
// not arrive stay 0). A count above `capacity` fails before any sample is asked for.
bool LinkReadRGSamples(std::uint16_t entry, QByteArray &samples, int capacity);
bool LinkReadDeviceInfo();
// Copies kept module record i (0..9); any other i gives an empty record.
void LinkGetModule(TProg &out, int i);
QString LinkBaseSerialNumber();
QString LinkReplaceableSerialNumber();
bool LinkTwoByteIndex();

// The published unit's text: from any thread.
QString LinkUnitText();
QString LinkUnitTextOf(int unit);

// The command blocks (command byte and data) as they go out.
std::vector<std::uint8_t> LinkParamsBlock(std::uint8_t gainDb, int pulseNs, std::uint8_t averages,
                                          std::uint8_t waveResistance, std::int16_t offset);
std::vector<std::uint8_t> LinkWriteCableBlock(std::uint8_t index, const TCableInfo &info);

// The calibration's warning box ("owned by the status window"). The link lives in the core
// library without widgets: the window side installs the handler (LinkPrompt.h).
using LinkWarningHandler = std::function<void(const QString &text, const QString &caption)>;
void LinkSetWarningHandler(LinkWarningHandler handler);

// The link's device for the time of one command, on the device's thread: the command goes to
// the USB device given (a device picked in the settings dialog), and the link returns to its own
// device afterwards, so that only the settings' Apply changes it. No usbDeviceNumber: the link's
// own device.
class LinkDeviceForCommand
{
public:
    explicit LinkDeviceForCommand(std::optional<int> usbDeviceNumber);
    ~LinkDeviceForCommand();
    LinkDeviceForCommand(const LinkDeviceForCommand &) = delete;
    LinkDeviceForCommand &operator=(const LinkDeviceForCommand &) = delete;

private:
    bool switched_ = false;
    QString portName_;
    int usbDeviceNumber_ = -1;
};

// Holds the link open for a window that exchanges on a timer (control mode, the cable-length
// window). It opens or closes the link only when its own state changes, so repeated starts
// neither grow the open count nor rescan USB, and it lets go when it is destroyed. A hold
// ends by itself when the link drops a port whose device went away: it is then no longer
// held, its release closes nothing, and the next hold opens the port afresh.
class LinkHold
{
public:
    LinkHold() = default;
    ~LinkHold();
    LinkHold(const LinkHold &) = delete;
    LinkHold &operator=(const LinkHold &) = delete;

    // Returns whether the link is held afterwards.
    bool hold();
    void release();
    bool held() const;

private:
    bool held_ = false;
    std::uint64_t dropsAtHold_ = 0;   // LinkPortDrops() when the hold was taken
};
