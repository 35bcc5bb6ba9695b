#pragma once
// Small helpers of the shell's tests: a form's component by name, a readable reflectogram file,
// and a notebook window's pending row as the main window's refresh sees it.
#include "documents/TdrBytes.h"
#include "shell/MainWindowRefresh.h"
#include "support/FormParts.h"
#include "support/TestFiles.h"

#include <QList>
#include <QObject>
#include <QTemporaryDir>
#include <QtGlobal>

// A readable reflectogram file of 1001 samples in the folder.
inline QString writeTdrFile(const QTemporaryDir &folder, const QString &name, const QByteArray &title = "cable-7")
{
    const QString path = folder.filePath(name);
    testfiles::writeBytes(path, tdrbytes::file(tdrbytes::header(title), 1001, tdrbytes::trace(1001)));
    return path;
}

