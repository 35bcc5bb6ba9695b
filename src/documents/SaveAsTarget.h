#pragma once
// What the document's Save As writes for the name and file type chosen in its dialog.
#include <QString>

// The dialog's file types: message 101, "*.tdr" first, then the CSV export.
QString SaveAsFilter();
inline constexpr int SaveAsTdrType = 1;
inline constexpr int SaveAsCsvType = 2;

// The file name with its extension replaced: everything from the last "." of the file part
// (never a dot in a folder name) gives way to `extension`, which includes its dot; a name
// without an extension gets it appended.
QString changeFileExt(const QString &fileName, const QString &extension);

struct SaveAsTarget {
    bool csv = false;
    QString writtenFile;   // the file that is written
};

// The "*.tdr" type writes the chosen name, which becomes the document's name. The CSV type
// writes the chosen name with the extension ".csv" and is only an export: the document keeps
// its own name, so a later Save writes the document's own file and never another one.
SaveAsTarget saveAsTarget(const QString &chosenName, int filterIndex);
