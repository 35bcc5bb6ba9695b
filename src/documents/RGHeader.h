#pragma once
// The reflectogram header: 150 bytes that say how a trace was measured. It is stored first in
// every "*.tdr" file and held by each document. Fields are read and written byte by byte
// (little-endian), so the layout never depends on the compiler, and the reserved bytes travel
// unchanged from a file to its saved copy.
#include "device/PulseTable.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <cstdint>

struct TRGHeader {
    static constexpr int Size = 150;
    static constexpr int NameCapacity = 15;
    static constexpr int CableNameCapacity = 40;
    static constexpr std::uint8_t NewFormFlag = 0x80;

    std::uint8_t NameLen = 0;                 // 0..15
    std::array<char, 15> Name{};              // code page 1251, not terminated at 15 characters
    std::uint8_t Flags = 0;                   // bit 7: new header form
    std::uint16_t Marker2 = 0;                // stored marker positions
    std::array<std::uint8_t, 2> Reserved19{};
    std::uint16_t Marker1 = 0;
    std::uint8_t Year = 0;                    // year minus 2000
    std::uint8_t Month = 0;
    std::uint8_t Day = 0;
    std::uint8_t Hour = 0;
    std::uint8_t Minute = 0;
    std::uint16_t KukCode = 0;                // Kuk = 1 + KukCode / 1000
    std::uint16_t Pulse = 0;                  // new form: index into PulseTable; old: ns x 32/125
    std::uint8_t Impedance = 0;
    std::uint8_t OldOffset = 0;               // old form only
    std::uint8_t ScaleExp = 0;                // exponent of the stored marker positions
    std::uint8_t Reserved35 = 0;
    std::uint8_t Averages = 0;
    std::int16_t Offset = 0;                  // new form only: percent = code x 100 / 2048
    std::uint8_t GainCode = 0;
    std::array<char, 40> CableName{};         // zero-terminated
    std::uint8_t RangeExp = 0;                // analysed length 12.5 m x 2^n or 37.5 ft x 2^n
    std::array<std::uint8_t, 63> Reserved81{};
    std::uint16_t Count = 0;                  // device-loaded reflectograms only
    std::uint16_t EdgeIndex = 0;              // device-loaded reflectograms only
    std::uint8_t Units = 0;                   // 0 metres, 1 feet
    std::uint8_t Peak = 0;                    // low 8 bits of the last peak

    bool isNewForm() const { return (Flags & NewFormFlag) != 0; }

    // The first NameLen bytes of Name, stopping at a zero byte.
    QByteArray nameBytes() const;
    QString name() const;
    // Sets Name to the first 15 bytes of the text (padded with zero bytes) and NameLen to their
    // count: the two always change together, or a reopened file would show a cut or stale name.
    void setNameText(const QString &text);
    QString cableName() const;

    static TRGHeader fromBytes(QByteArrayView bytes);   // bytes.size() >= Size
    QByteArray toBytes() const;                          // exactly Size bytes
};

// Conversion of a computed double to a 32-bit integer as the device-era program's compiled
// code did it: toward zero, and a value outside the int range (or not a number) becomes the
// "integer indefinite" value INT_MIN. Crafted headers reach the decoding with huge exponents;
// this keeps their results defined and the same as before.
std::int32_t truncToInt32(double value);

// A stored marker read back as a sample position: floor((N - 1) x P / 2^(E - 8)), E = ScaleExp.
// Every stored file relies on this reading.
double markerFromStored(std::uint16_t stored, int count, int scaleExp);
// The finest exponent the reading allows: P stays within 2^15 and (N - 1) x P within a signed
// 32-bit product, so any reader of the format computes it safely. Headers the program makes
// get it, and a save falls back to it when a file's own exponent would move a marker.
inline constexpr int FineScaleExp = 23;
// The stored form of a marker at sample position p: the smallest P that reads back as its
// whole sample, ceil(floor(p) x 2^(E - 8) / (N - 1)), held within 0..65535. At the fine
// exponent it reads back exactly floor(p) for N up to 32769, and within two samples above.
std::uint16_t storedMarkerFromPosition(double position, int count, int scaleExp);
// Before a save: when the header's stored markers read back more than a sample away from the
// marker positions, both are stored again at the fine exponent, which becomes the header's.
// Stored markers that already read back close enough stay as they are, exponent included.
void restateStoredMarkers(TRGHeader &header, const std::array<double, 2> &positions, int count);

// KukCode for a velocity factor c/v: trunc((k - 1) x 1000), taken with a small allowance so
// that a factor like 1.025, which a double holds as 1.02499..., stores 25.
std::uint16_t KukCodeFromKuk(double kuk);
