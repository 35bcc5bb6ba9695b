/*
 * Converts the reflectogram header to and from its fixed little-endian byte layout, and converts
 * stored markers and the KukCode value. fromBytes and toBytes walk the same field order through a
 * Reader or a Writer, so a field moved in one must move in the other; both assert that the total
 * equals Size. The name is held as Windows-1251 bytes with an explicit length. Markers are stored
 * as 16-bit fractions of the trace scaled by ScaleExp, and restateStoredMarkers re-encodes them at
 * FineScaleExp once they no longer match the positions.
 */
#include "documents/RGHeader.h"

#include "platform/CodePage.h"
#include "platform/LittleEndian.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {
// Little-endian field access over a byte buffer, advancing an offset.
class Reader
{
public:
    explicit Reader(QByteArrayView bytes) : bytes_(bytes) {}
    // These reads stay in range only because fromBytes asserts at least Size bytes.
    std::uint8_t u8() { return std::uint8_t(bytes_[offset_++]); }
    std::uint16_t u16()
    {
        const std::uint16_t value = le::read16(bytes_.data() + offset_);
        offset_ += 2;
        return value;
    }
    // N counts bytes, so T must be one byte wide.
    template <typename T, size_t N>
    void copy(std::array<T, N> &target)
    {
        std::memcpy(target.data(), bytes_.data() + offset_, N);
        offset_ += qsizetype(N);
    }
    qsizetype offset() const { return offset_; }

private:
    QByteArrayView bytes_;
    qsizetype offset_ = 0;
};

class Writer
{
public:
    void u8(std::uint8_t value) { bytes_.append(char(value)); }
    void u16(std::uint16_t value) { le::append16(bytes_, value); }
    template <typename T, size_t N>
    void copy(const std::array<T, N> &source)
    {
        bytes_.append(reinterpret_cast<const char *>(source.data()), qsizetype(N));
    }
    // Moves the buffer out, which leaves the writer empty.
    QByteArray take() { return std::move(bytes_); }

private:
    QByteArray bytes_;
};
} // namespace

QByteArray TRGHeader::nameBytes() const
{
    // The name ends at NameLen, at NameCapacity or at the first zero, whichever comes first:
    // NameLen 20 over "ABC" followed by a zero gives 3 bytes.
    const int length = std::min<int>(NameLen, NameCapacity);
    int used = 0;
    while (used < length && Name[size_t(used)] != '\0')
        ++used;
    return QByteArray(Name.data(), used);
}

QString TRGHeader::name() const { return fromCp1251(nameBytes()); }

void TRGHeader::setNameText(const QString &text)
{
    // The encoded text is cut to NameCapacity bytes and the rest of Name is zero-filled.
    const QByteArray bytes = toCp1251(text).left(NameCapacity);
    Name.fill('\0');
    std::memcpy(Name.data(), bytes.constData(), size_t(bytes.size()));
    NameLen = std::uint8_t(bytes.size());
}

QString TRGHeader::cableName() const { return fromCp1251Field(CableName.data(), CableNameCapacity); }

TRGHeader TRGHeader::fromBytes(QByteArrayView bytes)
{
    Q_ASSERT(bytes.size() >= Size);
    Reader r(bytes);
    TRGHeader h;
    h.NameLen = r.u8();
    r.copy(h.Name);
    h.Flags = r.u8();
    h.Marker2 = r.u16();
    r.copy(h.Reserved19);
    h.Marker1 = r.u16();
    h.Year = r.u8();
    h.Month = r.u8();
    h.Day = r.u8();
    h.Hour = r.u8();
    h.Minute = r.u8();
    h.KukCode = r.u16();
    h.Pulse = r.u16();
    h.Impedance = r.u8();
    h.OldOffset = r.u8();
    h.ScaleExp = r.u8();
    h.Reserved35 = r.u8();
    h.Averages = r.u8();
    h.Offset = std::int16_t(r.u16());
    h.GainCode = r.u8();
    r.copy(h.CableName);
    h.RangeExp = r.u8();
    r.copy(h.Reserved81);
    h.Count = r.u16();
    h.EdgeIndex = r.u16();
    h.Units = r.u8();
    h.Peak = r.u8();
    Q_ASSERT(r.offset() == Size);
    return h;
}

QByteArray TRGHeader::toBytes() const
{
    Writer w;
    w.u8(NameLen);
    w.copy(Name);
    w.u8(Flags);
    w.u16(Marker2);
    w.copy(Reserved19);
    w.u16(Marker1);
    w.u8(Year);
    w.u8(Month);
    w.u8(Day);
    w.u8(Hour);
    w.u8(Minute);
    w.u16(KukCode);
    w.u16(Pulse);
    w.u8(Impedance);
    w.u8(OldOffset);
    w.u8(ScaleExp);
    w.u8(Reserved35);
    w.u8(Averages);
    w.u16(std::uint16_t(Offset));
    w.u8(GainCode);
    w.copy(CableName);
    w.u8(RangeExp);
    w.copy(Reserved81);
    w.u16(Count);
    w.u16(EdgeIndex);
    w.u8(Units);
    w.u8(Peak);
    QByteArray bytes = w.take();
    Q_ASSERT(bytes.size() == Size);
    return bytes;
}

std::int32_t truncToInt32(double value)
{
    // NaN and values outside the int32 range give INT32_MIN; others are truncated toward zero.
    constexpr double limit = 2147483648.0;   // 2^31
    if (!(value > -limit - 1.0 && value < limit))
        return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(std::trunc(value));
}

namespace {
// This keeps the low 16 bits of the two's complement: -1 gives 65535.
std::uint16_t low16(std::int32_t value) { return std::uint16_t(std::uint32_t(value) & 0xFFFFu); }
} // namespace

double markerFromStored(std::uint16_t stored, int count, int scaleExp)
{
    // With count 1001 and scaleExp 24 the divisor is 2^16, so stored 32768 gives floor(1000 * 0.5)
    // = 500.
    return std::floor(double(count - 1) * double(stored) / std::ldexp(1.0, scaleExp - 8));
}

std::uint16_t storedMarkerFromPosition(double position, int count, int scaleExp)
{
    if (count < 2 || !(position > 0.0))   // before the start, or not a number
        return 0;
    // Exact in a double: floor(p) < 2^16 and a power of two only moves the exponent.
    const double stored = std::ceil(std::floor(position) * std::ldexp(1.0, scaleExp - 8) / double(count - 1));
    // This inverts markerFromStored, rounding up: count 1001, scaleExp 24, position 500.7 gives
    // ceil(500 * 65536 / 1000) = 32768, which reads back as 500; the largest values clamp to
    // 65535.
    return stored >= 65535.0 ? std::uint16_t(65535) : std::uint16_t(stored);
}

void restateStoredMarkers(TRGHeader &header, const std::array<double, 2> &positions, int count)
{
    const std::array<std::uint16_t *, 2> stored = {&header.Marker1, &header.Marker2};
    bool moved = false;
    for (size_t k = 0; k < 2; ++k)
        moved = moved || !(std::abs(markerFromStored(*stored[k], count, header.ScaleExp) - positions[k]) <= 1.0);
    if (!moved)
        return;
    // The two markers share one ScaleExp, so it changes before both are encoded again.
    header.ScaleExp = FineScaleExp;
    for (size_t k = 0; k < 2; ++k)
        *stored[k] = storedMarkerFromPosition(positions[k], count, FineScaleExp);
}

std::uint16_t KukCodeFromKuk(double kuk)
{
    // The small bias lets a value such as 1.234, whose product can land just under 234, still give
    // 234; a kuk below 1 wraps, so 0.999 gives 65535.
    return low16(truncToInt32((kuk - 1.0) * 1000.0 + 1e-9));
}
