#pragma once
// The one way the program writes a file. The new contents go to a temporary file beside the
// target and replace it only when every byte has reached the disk; after any failure the old
// file is left exactly as it was and nothing half-written remains.
#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

enum class SaveFileStatus {
    Ok,
    CannotCreate,   // the temporary file could not be created (folder missing or read-only)
    WriteFailed,    // writing, flushing or replacing failed (disk full, size limit, I/O error)
};

SaveFileStatus saveFileSafely(const QString &path, const QByteArray &contents);

// For writers that produce their contents piece by piece: `write` writes into the device and
// returns false to abandon the save (the old file then stays).
SaveFileStatus saveFileSafely(const QString &path, const std::function<bool(QIODevice &)> &write);
