/*
 * Builds the Save As file-type filter from message 101 and turns the dialog's chosen name and type
 * index into the file that is written. Only the CSV type changes the name.
 */
#include "documents/SaveAsTarget.h"

#include "localisation/Localize.h"

#include <algorithm>

QString SaveAsFilter()
{
    return GetMsg(QStringLiteral("Файлы данных рефлектометра (*.tdr)|*.tdr|Файл MS Excel (*.csv)|*.csv"), 101);
}

QString changeFileExt(const QString &fileName, const QString &extension)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A dot before the last separator lies in a folder or drive part: "C:\data.v1\trace" has no
    // extension, so it gets ".csv" appended.
    const qsizetype separator = std::max({fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'), fileName.lastIndexOf(u':')});
    if (dot > separator)
        return fileName.left(dot) + extension;
    return fileName + extension;
}

SaveAsTarget saveAsTarget(const QString &chosenName, int filterIndex)
{
    SaveAsTarget target;
    target.csv = filterIndex == SaveAsCsvType;
    target.writtenFile = target.csv ? changeFileExt(chosenName, QStringLiteral(".csv")) : chosenName;
    return target;
}
