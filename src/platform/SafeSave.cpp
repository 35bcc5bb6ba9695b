#include "platform/SafeSave.h"

#include <QSaveFile>

#include <unistd.h>

SaveFileStatus saveFileSafely(const QString &path, const std::function<bool(QIODevice &)> &write)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return SaveFileStatus::CannotCreate;
    // QSaveFile buffers small writes and its commit() renames even when writing that buffer out
    // fails, so the buffer is flushed and the error checked here; fsync() makes the contents
    // reach the disk before the rename replaces the old file.
    const bool written = write(file) && file.flush() && file.error() == QFileDevice::NoError
                         && ::fsync(file.handle()) == 0;
    if (!written) {
        file.cancelWriting();
        return SaveFileStatus::WriteFailed;
    }
    return file.commit() ? SaveFileStatus::Ok : SaveFileStatus::WriteFailed;
}

SaveFileStatus saveFileSafely(const QString &path, const QByteArray &contents)
{
    return saveFileSafely(path, [&contents](QIODevice &device) { return device.write(contents) == contents.size(); });
}
