#pragma once
// The one way the program writes a file. The new contents go to a temporary file beside the
// target and replace it only when every byte has reached the disk; after any failure the old
// file is left exactly as it was and nothing half-written remains. A symbolic link, or a chain
// of them, stays as it is: the file at its end is the one replaced (or created, when the last
// link names a file that does not exist yet). Only a regular file is ever replaced.
//
// Temporary files are named "<name>.Halvoscope-XXXXXX", so a user who finds one knows whose it
// is. A save ended half-way (the program killed) leaves its temporary behind: the next save of
// the same file removes every such leftover that no running save holds.
#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

// The mark between a file's name and the random part of its temporaries' names.
inline constexpr const char *TemporaryMarker = "Halvoscope-";

enum class SaveFileStatus {
    Ok,
    CannotCreate,   // the temporary file could not be created (folder missing or read-only), the
                    // name is held by something that is no regular file, or its links loop
    WriteFailed,    // writing, flushing or replacing failed (disk full, size limit, I/O error)
};

SaveFileStatus saveFileSafely(const QString &path, const QByteArray &contents);

// For writers that produce their contents piece by piece: `write` writes into the device and
// returns false to abandon the save (the old file then stays).
SaveFileStatus saveFileSafely(const QString &path, const std::function<bool(QIODevice &)> &write);

// The new version of a file, for writers that write by file name themselves (QSettings, a
// printer printing to a file): an empty file beside the target (same folder, so the rename
// that replaces the target is one step), with the target's permissions or, for a new file,
// the usual ones. The writer fills it, the caller checks that it is whole and moves it into
// place; unless moved, it is removed when the object ends. Links are followed as by
// saveFileSafely: the file at the end of the chain is the one replaced.
class ReplacementFile
{
public:
    explicit ReplacementFile(const QString &target);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile &) = delete;
    ReplacementFile &operator=(const ReplacementFile &) = delete;

    // False when the file could not be made (folder missing or read-only), or the target may
    // not be replaced (no regular file, links that loop).
    bool isCreated() const { return !path_.isEmpty(); }
    const QString &path() const { return path_; }

    // Gives the written file a name of its own that no reader of this process has seen yet.
    // QSettings keeps what it wrote in a cache of its own, by file name: under the new name a
    // reader gets what reached the disk.
    bool rename();

    // Makes the contents reach the disk, then renames the file over the target. After a
    // failure the target is as it was.
    SaveFileStatus moveIntoPlace();

private:
    void release();

    QString target_;
    QString path_;
    int held_ = -1;   // holds the temporary locked, so that no other save takes it for a leftover
};
