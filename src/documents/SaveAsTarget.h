#pragma once
// What the document's Save As writes for the name and file type chosen in its dialog.
#include <QString>

// The dialog's file types: message 101, "*.tdr" first, then the CSV export.
QString SaveAsFilter();
inline constexpr int SaveAsTdrType = 1;
inline constexpr int SaveAsCsvType = 2;

// Delphi's ChangeFileExt: the extension of the file part (from its last ".") is replaced by
// the given one, which includes its dot; a name without extension gets it appended.
QString changeFileExt(const QString &fileName, const QString &extension);

struct SaveAsTarget {
    bool csv = false;
    QString writtenFile;       // the file that is written
    QString documentFileName;  // the document's name afterwards
};

// The "*.tdr" type writes the chosen name. The CSV type writes the chosen name with the
// extension ".csv" and leaves the document named as chosen; a chosen name that is itself a
// ".csv" name leaves the document named with ".tdr" instead, so that a later Save never writes
// a reflectogram over the export.
SaveAsTarget saveAsTarget(const QString &chosenName, int filterIndex);
