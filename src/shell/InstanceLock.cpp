#include "shell/InstanceLock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int PollMilliseconds = 25;
}

InstanceLock::InstanceLock(const QString &folder, const QString &name)
    : path_(QDir(folder).filePath(name + QStringLiteral(".lock")))
{
}

InstanceLock::~InstanceLock()
{
    if (fd_ >= 0)
        ::close(fd_);   // releases the lock; the file stays
}

bool InstanceLock::open()
{
    if (fd_ >= 0)
        return true;
    // Close-on-exec: the updater and the installer that this program starts must never inherit
    // the lock and keep the next start from becoming the instance.
    const QByteArray encoded = QFile::encodeName(path_);
    do {
        fd_ = ::open(encoded.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    } while (fd_ < 0 && errno == EINTR);
    return fd_ >= 0;
}

bool InstanceLock::tryLock()
{
    if (locked_)
        return true;
    if (!open())
        return false;
    int result;
    do {
        result = ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    locked_ = result == 0;
    return locked_;
}

bool InstanceLock::waitForLock(int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    for (;;) {
        if (tryLock())
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(std::min<qint64>(PollMilliseconds, std::max<qint64>(1, deadline.remainingTime())));
    }
}

namespace {
// True when no other user can add, remove or replace files in the folder: a folder of this
// user's that only this user may write.
bool isPrivateFolder(const QString &folder)
{
    struct stat info {};
    return ::stat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode)
           && info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}
} // namespace

QString InstanceRuntimeFolder()
{
    // The runtime folder as the session gives it; Qt's own stand-in for a missing or unusable
    // one lies in the shared temporary folder, and is not taken.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime))
        return QDir::cleanPath(runtime);
    // Never the shared temporary folder, where another user could take the lock first and turn
    // every hand-over start away: a folder of the user's own, which only the user can open.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache))
        return QString();
    const QString folder = QDir(cache).filePath(QStringLiteral("halvoscope-runtime"));
    const QByteArray encoded = QFile::encodeName(folder);
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    struct stat info {};
    if (::lstat(encoded.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid())
        ::chmod(encoded.constData(), 0700);   // made open to others by hand: closed again
    return isPrivateFolder(folder) ? folder : QString();
}
