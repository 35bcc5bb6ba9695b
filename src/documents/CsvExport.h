#pragma once
// The ";"-separated text export of a reflectogram for spreadsheets: code page 1251, every
// line ended by CR LF, thirteen header lines, then one "i;sample" line per sample.
#include "documents/RGHeader.h"
#include "documents/RGParams.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QLocale>
#include <QString>

// The main window's labels whose captions head the velocity-factor and impedance lines.
struct CsvLabels {
    QString kukLabel;        // "PVF" or "VOP"
    QString impedanceLabel;  // "R:"
};

// The whole export file. The parameters are a fresh decoding of the document; the samples are
// the ones to list (count = params.Count, held within the bytes given). The "0.000" values use
// the locale's decimal separator without grouping; every other number is written plainly. The
// length line is left out when the unit is neither metres nor feet.
QByteArray CsvExportBytes(const TRGHeader &header, const TRGParams &params, QByteArrayView samples,
                          const CsvLabels &labels, const QLocale &locale);
