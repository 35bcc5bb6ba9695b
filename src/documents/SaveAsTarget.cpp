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
    const qsizetype separator = std::max({fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'), fileName.lastIndexOf(u':')});
    if (dot > separator)
        return fileName.left(dot) + extension;
    return fileName + extension;
}

SaveAsTarget saveAsTarget(const QString &chosenName, int filterIndex)
{
    SaveAsTarget target;
    target.csv = filterIndex == SaveAsCsvType;
    if (!target.csv) {
        target.writtenFile = chosenName;
        target.documentFileName = chosenName;
        return target;
    }
    target.writtenFile = changeFileExt(chosenName, QStringLiteral(".csv"));
    target.documentFileName = target.writtenFile.compare(chosenName, Qt::CaseInsensitive) == 0
                                  ? changeFileExt(chosenName, QStringLiteral(".tdr"))
                                  : chosenName;
    return target;
}
