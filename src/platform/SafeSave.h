#pragma once
// The one way the program writes a file. The new contents go to a temporary file beside the
// target and replace it only when every byte has reached the disk; after any failure the old
// file is left exactly as it was and nothing half-written remains. A symbolic link, or a chain
// of them, stays as it is: the file at its end is the one replaced (or created, when the last
// link names a file that does not exist yet). Only a regular file is ever replaced.
//
// Temporary files are named "<name>.Halvoscope-XXXXXX", so a user who finds one knows whose it
// is, and a save holds its temporary (HeldFile) from its making until it replaces the target.
// A save ended half-way (the program killed) leaves its temporary behind: the next save of the
// same file removes such leftovers, but only those it can tell are the program's own: of
// exactly that name, made by the same user, writable by their owner and held by no save.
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

// The new version of a file: an empty file beside the target (same folder, so the rename that
// replaces the target is one step), with the target's permissions or, for a new file, the
// usual ones, held from its making until it replaces the target. It is filled (by fill(), or
// by a writer that writes into a file of a given name and never replaces it, such as a
// printer printing to a file), the caller checks that it is whole and moves it into place;
// unless moved, it is removed when the object ends. Links are followed as by saveFileSafely:
// the file at the end of the chain is the one replaced.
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

    // Writes the contents: `write` writes into the device and returns false to abandon the
    // save. CannotCreate when the file cannot be opened for writing (a read-only target's
    // permissions), WriteFailed when writing or flushing failed.
    SaveFileStatus fill(const std::function<bool(QIODevice &)> &write);

    // Makes the contents reach the disk, then renames the file over the target. After a
    // failure the target is as it was.
    SaveFileStatus moveIntoPlace();

private:
    void release();

    QString target_;
    QString path_;
    int held_ = -1;   // holds the temporary, so that no other save takes it for a leftover
};
