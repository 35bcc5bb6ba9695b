#pragma once
// What the two printed reports say and where their graph pictures go, as plain data: the
// report forms only copy these into their labels. The single report describes one
// reflectogram; the comparison report two columns, the reference and the compared one.
#include "documents/RGParams.h"

#include <QChar>
#include <QDateTime>
#include <QRect>
#include <QString>
#include <array>

// The filled texts of the single reflectogram report, by label.
struct SingleReportTexts {
    QString caption;                  // the report form's caption
    QString title;                    // QRLabel1
    QString names;                    // QRLabel5: measurement name, and the file name
    QString measured;                 // QRLabel2: date and time of the measurement
    QString length;                   // QRLabel9
    QString pulse;                    // QRLabel11
    QString gain;                     // QRLabel14
    QString averages;                 // QRLabel15
    QString cableType;                // QRLabel19
    QString kuk;                      // QRLabel20
    QString impedance;                // QRLabel21
    std::array<QString, 3> markers;   // QRLabel26, QRLabel27, QRLabel28
    QString printed;                  // QRLabel3: date and time of printing
};

// The texts for a document: its data and decoded block, the range text the main window shows,
// the time of printing and the system's date separator. Lengths carry the reflectogram's own
// unit; marker positions count from the pulse edge like the document's read-outs.
SingleReportTexts singleReportTexts(const RGDocData &doc, const TRGParams &params, const QString &rangeText,
                                    const QDateTime &now, QChar dateSeparator);

// The separator the system's short date format puts between day, month and year ("/" when
// the format shows none).
QChar systemDateSeparator();

// "VOP" when the velocity factor is shown as the velocity, else "PVF".
QString kukCaption(int kukUnit);

// The filled texts of one column of the comparison report.
struct ComparisonColumnTexts {
    QString name;
    QString length;
    QString pulse;
    QString gain;
    QString averages;
    QString measured;   // date, "/", a carriage return, time
    QString cable;      // "---" for an old-form header, like the two below
    QString kuk;
    QString impedance;
};
ComparisonColumnTexts comparisonColumnTexts(const TRGHeader &header, const TRGParams &params);

// The file-name line: the reference's text, then the compared one's on the next line; a
// reflectogram without a file contributes nothing.
QString comparisonFileNames(const TRGParams &reference, const TRGParams &compared);
// The marker lines: both positions from the origin and their distance, in the given unit.
std::array<QString, 3> comparisonMarkerTexts(double marker1, double marker2, double origin, int units);
// "Дата/Вермя печати:" with the time as dd-mm-yyyy hh:nn.
QString comparisonPrintedText(const QDateTime &now);
// Message 45 when any of the compared trace's four arrows stands off its middle, else empty.
QString comparisonWarning(const std::array<int, 4> &arrowPositions);

// The heights of the comparison's two pictures in the ratio of the views' heights, sharing 610
// report pixels, and the lower picture's top 15 below the upper one. Views without height (a
// minimised window) share it equally.
struct ComparisonPictures {
    int upperHeight = 0;
    int lowerHeight = 0;
    int lowerTop = 0;
};
ComparisonPictures comparisonPictureHeights(int upperViewHeight, int lowerViewHeight, int upperTop);

// The place of the single report's graph: below the title, down to the footer, 4:3, its right
// edge 40 beyond the title's.
QRect singleReportGraphPlace(int titleLeft, int titleWidth, int titleHeight, int reportHeight);
