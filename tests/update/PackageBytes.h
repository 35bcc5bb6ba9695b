#pragma once
// Builds firmware package files byte by byte for the tests: program entries with their lists,
// the "BOOT_SUPER" head and the CRC at the end.
#include "update/FirmwarePackage.h"

#include <QByteArray>
#include <QtEndian>

#include <cstdint>
#include <optional>
#include <vector>

namespace packagebytes {

struct Entry {
    std::uint16_t id = 1;
    std::uint8_t flags = 0;
    std::uint16_t geometry1 = 268;
    std::uint16_t geometry2 = 1032;
    std::uint32_t version = 0x01020305;
    std::uint16_t modificationWord = 80;
    std::uint8_t modificationByte = 0;
    std::vector<std::uint16_t> codes{1};
    std::vector<std::uint32_t> versions{0x01020304};
    // Counts written into the record; the list sizes unless set.
    int codeCount = -1;
    int versionCount = -1;
};

inline void putU16(QByteArray &bytes, qsizetype at, std::uint16_t value)
{
    qToLittleEndian(value, bytes.data() + at);
}

inline void appendU16(QByteArray &bytes, std::uint16_t value)
{
    bytes.append(char(value & 0xFF)).append(char(value >> 8));
}

inline void appendU32(QByteArray &bytes, std::uint32_t value)
{
    appendU16(bytes, std::uint16_t(value & 0xFFFF));
    appendU16(bytes, std::uint16_t(value >> 16));
}

inline QByteArray entryBytes(const Entry &entry)
{
    QByteArray record(TProgram::RecordSize, '\0');
    putU16(record, 0x00, entry.id);
    record[0x02] = char(entry.flags);
    for (int i = 0x03; i < 0x48; ++i)
        record[i] = char(0xA0 + i);   // bytes this program leaves alone
    putU16(record, 0x48, entry.geometry1);
    putU16(record, 0x4A, entry.geometry2);
    qToLittleEndian(entry.version, record.data() + 0x4C);
    putU16(record, 0x50, entry.modificationWord);
    record[0x53] = char(entry.modificationByte);
    putU16(record, 0x54, std::uint16_t(entry.codeCount >= 0 ? entry.codeCount : int(entry.codes.size())));
    putU16(record, 0x56, std::uint16_t(entry.versionCount >= 0 ? entry.versionCount : int(entry.versions.size())));
    for (const std::uint16_t code : entry.codes)
        appendU16(record, code);
    for (const std::uint32_t version : entry.versions)
        appendU32(record, version);
    return record;
}

inline QByteArray withCrc(QByteArray body)
{
    const unsigned int crc =
        fast_crc32(0, reinterpret_cast<const unsigned char *>(body.constData()), unsigned(body.size()));
    appendU32(body, crc);
    return body;
}

// The head, the entries back to back, any extra bytes, and no CRC yet.
inline QByteArray body(const std::vector<Entry> &entries, const QByteArray &extra = {},
                       std::optional<std::uint32_t> count = {})
{
    QByteArray bytes("BOOT_SUPER");
    appendU32(bytes, count.value_or(std::uint32_t(entries.size())));
    for (const Entry &entry : entries)
        bytes += entryBytes(entry);
    return bytes + extra;
}

inline QByteArray package(const std::vector<Entry> &entries, const QByteArray &extra = {})
{
    return withCrc(body(entries, extra));
}

// A package for the emulator's device: its base module (kind 1, word 80, code 1, version
// 0x01020304) and its replaceable module (kind 2, word 84, version 0x01040000), and the empty
// third record (kind 0) of a device with two modules.
inline std::vector<Entry> emulatorEntries(std::uint32_t newBaseVersion)
{
    Entry base;
    base.version = newBaseVersion;
    Entry replaceable;
    replaceable.id = 2;
    replaceable.geometry1 = 127;
    replaceable.modificationWord = 84;
    replaceable.version = 0x01040000;
    replaceable.versions = {0x01040000};
    Entry empty;
    empty.id = 0;
    empty.geometry1 = 0;
    empty.geometry2 = 0;
    empty.modificationWord = 0;
    empty.version = 0;
    empty.codes = {0};
    empty.versions = {};
    return {base, replaceable, empty};
}

} // namespace packagebytes
