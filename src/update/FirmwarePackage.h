#pragma once
// A firmware package (magic "BOOT_SUPER"): a table of program entries, each one program for one
// module kind with the conditions under which it may be written into a device, and a CRC over
// everything before its last four bytes. The program only reads packages, to decide whether a
// downloaded one is an update for the connected device; the maker's updater writes it.
#include "platform/LittleEndian.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// Continues a CRC-32 (polynomial 0x04C11DB7, most significant bit first, no reflection, no
// inversion at either end) over length bytes. The package's CRC starts from 0.
unsigned int fast_crc32(unsigned int crc, const unsigned char *data, unsigned int length);

// A list of 16-bit values of one load page; nothing in this program fills it.
struct TVarLoadPage {
    std::vector<std::uint16_t> values;
};

// One program entry of a package: the 88-byte record as it stands in the file and the two
// lists that follow it.
class TProgram
{
public:
    static constexpr int RecordSize = 88;
    static constexpr int ListLimit = 256;   // at most this many codes and versions

    using Record = std::array<std::uint8_t, RecordSize>;

    explicit TProgram(const Record &record) : record_(record) {}

    const Record &record() const { return record_; }

    std::uint16_t ProgramId() const { return u16At(0x00); }
    std::uint8_t ProgramFlags() const { return record_[0x02]; }
    std::uint16_t GeometryFactor1() const { return u16At(0x48); }
    std::uint16_t GeometryFactor2() const { return u16At(0x4A); }
    std::uint32_t Version() const;
    std::uint16_t ModificationWord() const { return u16At(0x50); }
    std::uint8_t ModificationByte() const { return record_[0x53]; }
    std::uint16_t CodeCount() const { return u16At(0x54); }
    std::uint16_t VersionCount() const { return u16At(0x56); }

    // Program flag bits.
    static constexpr std::uint8_t TakeWithoutTests = 0x01;
    static constexpr std::uint8_t LeaveOutWhenVersionRefused = 0x04;

    // The buffer and the load pages belong to the updater's side of the format; they stay empty.
    std::unique_ptr<std::uint8_t[]> Buffer;
    std::map<int, TVarLoadPage> LoadPages;
    std::vector<std::uint16_t> ModificationCodes;   // accepted modification codes
    std::vector<std::uint32_t> DeviceVersions;      // accepted device versions

private:
    std::uint16_t u16At(int offset) const { return le::read16(record_.data() + offset); }

    Record record_;
};

// A package's programs in file order. The list owns them: records of an earlier reading go
// when the list is filled again or destroyed.
using TPrograms = std::vector<std::unique_ptr<TProgram>>;

// The largest package file the reader takes in (the largest package the update check fetches).
inline constexpr qint64 PackageSizeLimit = 64LL * 1024 * 1024;

// Reads a package held in memory into the list: true when the whole table was read. A wrong
// length, CRC or magic leaves the list as it was; a fault in an entry leaves the entries read
// completely before it.
bool ReadInfoBSK(const QByteArray &bytes, TPrograms &list);

// Reads a package file into the list, like ReadInfoBSK. A file that cannot be opened or read,
// one that is no regular file (a named pipe, a device, a folder) or one larger than
// PackageSizeLimit gives false and leaves the list as it was. The flag is not consulted (the
// callers pass false).
bool OpenInfoBSK(const QString &fileName, TPrograms *list, bool flag);
