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

// A notebook's pending row and the device entry numbers of its rows.
class FakeNotebook : public NotebookPendingEntry
{
public:
    int PendingRow() const override { return row; }
    void SetPendingRow(int newRow) override { row = newRow; }
    std::optional<int> EntryNumberAt(int at) const override
    {
        return at >= 0 && at < entries.size() ? std::optional<int>(entries[at]) : std::nullopt;
    }
    int row = -1;
    QList<int> entries;
};
