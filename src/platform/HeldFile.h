#pragma once
// Files a process holds while it works with them: the settings file's lock, a save's temporary.
// They are held as Qt's own lock files are, by an exclusive lock on the open file (flock), which
// lasts as long as the file stays open and which the system lets go of when the process ends,
// however it ends. A file whose lock can be taken is therefore one that no live process holds,
// whatever its age or its contents say; only such a file is ever removed as left behind.
#include <QByteArray>

#include <sys/stat.h>

namespace heldfile {

// Makes a new file of that name, with the permissions a new file gets (the user's umask
// applies), and holds it. Returns its descriptor, open for writing, or -1 with errno set:
// EEXIST when the name is taken, EAGAIN when another took the new file's lock or its name
// before it was held (it is then given up: try again).
int createHeld(const QByteArray &path);

// True when both describe the same file.
bool sameFile(const struct stat &one, const struct stat &other);

// The lock of a regular file that nobody holds, taken, for as long as the object lives: while
// it is taken no writer can hold the file, so a file judged left behind can be removed without
// taking it from under a writer.
class TakenFile
{
public:
    enum class Outcome {
        Taken,
        Gone,   // the name holds nothing any more
        Held,   // another holds the file, or it could not be opened, or it was replaced since
                // `seen`: whether a writer holds it cannot be told, so it is counted as held
    };

    // `seen` is the regular file the name held when the caller looked (lstat).
    TakenFile(const QByteArray &path, const struct stat &seen);
    ~TakenFile();
    TakenFile(const TakenFile &) = delete;
    TakenFile &operator=(const TakenFile &) = delete;

    Outcome outcome() const { return outcome_; }
    // The open file, when taken (positioned at its start).
    int descriptor() const { return fd_; }
    // Removes the taken file, when its name still names it.
    void remove();

private:
    QByteArray path_;
    struct stat seen_ {};
    int fd_ = -1;
    Outcome outcome_ = Outcome::Held;
};

} // namespace heldfile
