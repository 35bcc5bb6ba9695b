#include "shell/InstanceLock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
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

QString InstanceRuntimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    return folder;
}
