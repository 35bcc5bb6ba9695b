#pragma once
// File dialog filters are written the Windows way in the program's texts and language files:
// "Description (*.tdr)|*.tdr|All files (*.*)|*.*". These helpers turn them into Qt's name
// filters and back to the 1-based filter index the program works with.
#include <QString>
#include <QStringList>

struct FileFilterEntry {
    QString description;
    QStringList patterns;   // "*.tdr", "*.*"
};

QList<FileFilterEntry> parseWindowsFilter(const QString &filter);

// Qt name filters ("Description (*.tdr)"), one per entry, in order.
QStringList qtNameFilters(const QString &filter);

// The extension of the first pattern of the 1-based entry, without the dot ("tdr"); empty for
// "*.*" or an index outside the list.
QString filterExtension(const QString &filter, int filterIndex);
