#pragma once
// The lock one writer of a file holds while it replaces the file: a lock file beside it
// ("<file>.lock"), made and read as Qt's own lock files are (the process number, the program's
// name and the host's name, one a line, and a lock on the open file), so that every version of
// the program keeps out of another's way. Only a regular file of the lock's name is ever
// opened: a named pipe, a device, a folder or a link of that name is left as it is, and the
// lock is then not taken. A writer that holds the lock is waited for a short bounded time only.
#include <QString>

class WriterLock
{
public:
    explicit WriterLock(QString lockFile);
    ~WriterLock();
    WriterLock(const WriterLock &) = delete;
    WriterLock &operator=(const WriterLock &) = delete;

    // Takes the lock, waiting at most `waitMilliseconds` while another writer holds it. A lock
    // file that a live process holds is never taken, whatever its age. One that nobody holds
    // is removed and taken when its writer has gone: its process ended on this host, the file
    // is older than Qt's lock files live, or it is empty (its writer was killed before writing
    // its lines into it) and older than the moment a writer takes to make it. False when the lock is still held at the end of
    // the wait, or its name holds something that is no regular file.
    bool tryLock(int waitMilliseconds);
    bool isLocked() const { return held_ >= 0; }

private:
    QString path_;
    int held_ = -1;
};
