#pragma once
// The "*.tdr" reflectogram file: the 150-byte header, a 16-bit little-endian sample count N,
// then N unsigned 8-bit samples; exactly 152 + N bytes.
#include "documents/RGHeader.h"

#include <QByteArray>
#include <QString>

enum class TdrReadStatus {
    Ok,
    CannotOpen,    // the file cannot be opened, or reading failed unexpectedly (message 27)
    BadHeader,     // NameLen above 15 (message 24)
    BadLength,     // the length is not 152 + N, or N is below 2 (message 26)
};

struct TdrContents {
    TdrReadStatus status = TdrReadStatus::CannotOpen;
    TRGHeader header;
    QByteArray samples;   // N bytes
};

inline constexpr int TdrCountOffset = TRGHeader::Size;
inline constexpr int TdrSamplesOffset = TRGHeader::Size + 2;

// Reads a file. The length is checked against the count before any sample buffer is made, so
// a huge or truncated file costs no more than its first 152 bytes.
TdrContents readTdrFile(const QString &path);

// The reason texts for a failed read ("Причина: ...").
QString tdrReadFailureText(TdrReadStatus status);

// Writes header, N (low 16 bits) and the first N samples in one step: a failed write leaves
// an existing file as it was.
bool writeTdrFile(const QString &path, const TRGHeader &header, const QByteArray &samples, int count);
