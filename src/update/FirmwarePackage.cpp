#include "update/FirmwarePackage.h"

#include "platform/LittleEndian.h"
#include "platform/RegularFile.h"

#include <QFile>

#include <cstring>
#include <stdexcept>

namespace {

constexpr std::uint32_t Polynomial = 0x04C11DB7u;
constexpr char Magic[] = "BOOT_SUPER";
constexpr qint64 MagicSize = 10;
constexpr qint64 HeadSize = 14;   // the magic and the entry count
constexpr qint64 CrcSize = 4;

constexpr std::array<std::uint32_t, 256> makeCrcTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i << 24;
        for (int step = 0; step < 8; ++step)
            value = (value & 0x80000000u) ? (value << 1) ^ Polynomial : value << 1;
        table[i] = value;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> CrcTable = makeCrcTable();
static_assert(CrcTable[1] == 0x04C11DB7u && CrcTable[255] == 0xB1F740B4u);

// Every format fault ends the reading with this; the reader catches it itself.
class BadFileFormat : public std::runtime_error
{
public:
    BadFileFormat() : std::runtime_error("Bad file format.") {}
};

std::uint32_t u32At(const QByteArray &bytes, qint64 offset) { return le::read32(bytes.constData() + offset); }

std::uint16_t u16At(const QByteArray &bytes, qint64 offset) { return le::read16(bytes.constData() + offset); }

// Reads one entry at offset into a new record; the offset moves past it. The record and its
// lists are checked against the end of the file (the CRC bytes count as part of it) before
// anything is read.
std::unique_ptr<TProgram> readEntry(const QByteArray &bytes, qint64 &offset)
{
    const qint64 size = bytes.size();
    if (offset + TProgram::RecordSize > size)
        throw BadFileFormat();
    TProgram::Record record{};
    std::memcpy(record.data(), bytes.constData() + offset, record.size());
    auto program = std::make_unique<TProgram>(record);
    offset += TProgram::RecordSize;

    const qint64 codes = program->CodeCount();
    const qint64 versions = program->VersionCount();
    if (offset + 2 * codes + 4 * versions > size)
        throw BadFileFormat();
    if (codes > TProgram::ListLimit || versions > TProgram::ListLimit)
        throw BadFileFormat();
    program->ModificationCodes.reserve(std::size_t(codes));
    for (qint64 i = 0; i < codes; ++i, offset += 2)
        program->ModificationCodes.push_back(u16At(bytes, offset));
    program->DeviceVersions.reserve(std::size_t(versions));
    for (qint64 i = 0; i < versions; ++i, offset += 4)
        program->DeviceVersions.push_back(u32At(bytes, offset));
    return program;
}

void readPackage(const QByteArray &bytes, TPrograms &list)
{
    const qint64 size = bytes.size();
    if (size < HeadSize)
        throw BadFileFormat();
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    // Packages are capped far below 4 GiB, so the length fits the routine's parameter.
    const unsigned int crc = fast_crc32(0, data, unsigned(size - CrcSize));
    if (crc != u32At(bytes, size - CrcSize))
        throw BadFileFormat();
    if (std::memcmp(data, Magic, MagicSize) != 0)
        throw BadFileFormat();

    list.clear();
    const std::uint32_t count = u32At(bytes, MagicSize);
    qint64 offset = HeadSize;
    // A count larger than the file can hold ends at the first entry that does not fit.
    for (std::uint32_t i = 0; i < count; ++i)
        list.push_back(readEntry(bytes, offset));
}

} // namespace

unsigned int fast_crc32(unsigned int crc, const unsigned char *data, unsigned int length)
{
    std::uint32_t value = crc;
    for (unsigned int i = 0; i < length; ++i)
        value = CrcTable[((value >> 24) ^ data[i]) & 0xFFu] ^ (value << 8);
    return value;
}

std::uint32_t TProgram::Version() const
{
    return le::read32(record_.data() + 0x4C);
}

bool ReadInfoBSK(const QByteArray &bytes, TPrograms &list)
{
    try {
        readPackage(bytes, list);
        return true;
    } catch (const BadFileFormat &) {
        return false;
    }
}

bool OpenInfoBSK(const QString &fileName, TPrograms *list, bool flag)
{
    Q_UNUSED(flag)
    if (list == nullptr)
        return false;
    // A named pipe of the package's name would hold the window until a writer came.
    QFile file;
    if (!openRegularFile(file, fileName) || file.size() > PackageSizeLimit)
        return false;
    const QByteArray bytes = file.read(PackageSizeLimit + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() != file.size())
        return false;
    return ReadInfoBSK(bytes, *list);
}
