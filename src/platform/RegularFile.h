#pragma once
// Reading only regular files. Opening a named pipe waits for a writer that may never come, and
// a device may never end: every file the program reads by a name it does not control (settings,
// language files, "setting.ini", documents) is read only when it is a regular file, and looking
// at it never waits.
#include <QString>

class QFile;

// Opens a regular file for reading. The open does not wait (a named pipe without a writer would
// hold it for ever), and what was opened is checked, so a name swapped for a pipe or a device
// after the caller looked at it is refused as well. False when the file is missing, is no
// regular file or cannot be read.
bool openRegularFile(QFile &file, const QString &path);
// The same, telling why a name that exists could not be opened: `error` is the system's error
// number of the failed open, or 0 when what was opened is no regular file.
bool openRegularFile(QFile &file, const QString &path, int &error);

// What a name holds, links followed. Nothing also stands for a name that cannot be looked at:
// opening it fails at once.
enum class NameHolds { Nothing, RegularFile, Folder, NamedPipe, Socket, Device, OtherKind };
NameHolds whatNameHolds(const QString &path);

// True when the name holds something that is no regular file (a named pipe, a device, a folder),
// links followed: a reader that opens files by name itself (QSettings) must not be given it.
// Looks without opening. False for a missing name, or one that cannot be looked at: opening
// that fails at once.
bool holdsNonRegularFile(const QString &path);
