#pragma once
// The instance lock "Halvoscope": an exclusive lock on a file in the user's runtime folder.
// The process that holds it is the running instance; the system releases it when the process
// ends, however it ends. The file itself is never deleted (deleting it would let a second
// process lock a new file while the first still holds the old one).
#include <QString>

class InstanceLock
{
public:
    // The lock file "<name>.lock" in the given folder (created 0600 when missing).
    InstanceLock(const QString &folder, const QString &name);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // Takes the lock when it is free; true when this process holds it now.
    bool tryLock();
    // Waits at most the given time for the lock; true when it was obtained.
    bool waitForLock(int milliseconds);
    bool isLocked() const { return locked_; }

    const QString &filePath() const { return path_; }

private:
    bool open();

    QString path_;
    int fd_ = -1;
    bool locked_ = false;
};

// The folder where the lock and the hand-over socket live: the user's runtime folder
// (XDG_RUNTIME_DIR) when it is the user's alone, else "halvoscope-runtime" in the user's cache
// folder, made for the user alone (0700). Empty when neither can be used.
QString InstanceRuntimeFolder();
