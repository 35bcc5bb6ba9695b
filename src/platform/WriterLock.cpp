#include "platform/WriterLock.h"

#include "platform/Interrupted.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Qt's lock files count as left behind once they are this old.
constexpr qint64 StaleAfterMilliseconds = 30000;
// A writer locks its lock file a moment after making it: a younger file without a lock is
// one being made, not one left behind.
constexpr qint64 BeingMadeMilliseconds = 1000;
constexpr int RetryMilliseconds = 50;
// More than the three lines a lock file holds: the rest of a larger file is never read.
constexpr qsizetype ContentsLimit = 1024;
// A lock that keeps going and coming is given up after this many tries, whatever the wait.
constexpr int MaxAttempts = 100;

QByteArray hostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return QByteArray();
    return QByteArray(name);
}

enum class Existing { Gone, Held, Stale, Odd };

// What the lock file of that name is: gone meanwhile, held by a writer, left behind by one, or
// no regular file (never opened then). `seen` is the file that was judged.
Existing judge(const QByteArray &path, struct stat &seen)
{
    if (::lstat(path.constData(), &seen) != 0)
        return errno == ENOENT ? Existing::Gone : Existing::Odd;
    if (!S_ISREG(seen.st_mode))
        return Existing::Odd;
    const qint64 age = qAbs(QDateTime::currentMSecsSinceEpoch() - (qint64(seen.st_mtim.tv_sec) * 1000 + seen.st_mtim.tv_nsec / 1000000));
    const bool old = age > StaleAfterMilliseconds;
    const bool made = age > BeingMadeMilliseconds;
    const int fd = retriedWhileInterrupted([&] { return ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0) {
        if (errno == ENOENT)
            return Existing::Gone;
        return old ? Existing::Stale : Existing::Held;   // unreadable: its age alone tells
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || opened.st_ino != seen.st_ino || opened.st_dev != seen.st_dev) {
        ::close(fd);
        return Existing::Held;   // replaced meanwhile: judged again at the next try
    }
    QByteArray contents(ContentsLimit, '\0');
    const ssize_t length = retriedWhileInterrupted([&] { return ::read(fd, contents.data(), size_t(contents.size())); });
    contents.truncate(std::max<ssize_t>(length, 0));
    // A writer of this host holds a lock on its open lock file as long as it lives.
    const bool unlocked = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    ::close(fd);

    const QList<QByteArray> lines = contents.split('\n');
    bool numbered = false;
    const qint64 pid = lines.value(0).toLongLong(&numbered);
    const QByteArray host = lines.value(2);
    if (numbered && pid > 0 && (host.isEmpty() || host == hostName())) {
        // Its writer ended, or the number now belongs to another process that holds no lock.
        const bool ended = ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
        if (ended || (unlocked && made))
            return Existing::Stale;
    }
    return old ? Existing::Stale : Existing::Held;
}
} // namespace

WriterLock::WriterLock(QString lockFile) : path_(std::move(lockFile)) {}

WriterLock::~WriterLock()
{
    if (held_ < 0)
        return;
    const QByteArray path = QFile::encodeName(path_);
    struct stat named {};
    struct stat own {};
    // Only the lock file this writer made goes.
    if (::lstat(path.constData(), &named) == 0 && ::fstat(held_, &own) == 0 && named.st_ino == own.st_ino
        && named.st_dev == own.st_dev)
        ::unlink(path.constData());
    ::close(held_);
}

bool WriterLock::tryLock(int waitMilliseconds)
{
    if (held_ >= 0)
        return true;
    const QByteArray path = QFile::encodeName(path_);
    const QDeadlineTimer deadline(waitMilliseconds);
    for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
        const int fd = retriedWhileInterrupted([&] { return ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666); });
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB);
            const QByteArray contents = QByteArray::number(qint64(::getpid())) + '\n'
                + QCoreApplication::applicationName().toUtf8() + '\n' + hostName() + '\n';
            if (::write(fd, contents.constData(), size_t(contents.size())) != contents.size()) {
                ::unlink(path.constData());
                ::close(fd);
                return false;
            }
            held_ = fd;
            return true;
        }
        if (errno != EEXIST)
            return false;
        struct stat seen {};
        switch (judge(path, seen)) {
        case Existing::Gone:
            continue;
        case Existing::Odd:
            return false;
        case Existing::Stale: {
            // Removed only when it is still the file judged, not one a writer made since.
            struct stat now {};
            if (::lstat(path.constData(), &now) == 0 && now.st_ino == seen.st_ino && now.st_dev == seen.st_dev)
                ::unlink(path.constData());
            continue;
        }
        case Existing::Held:
            break;
        }
        if (deadline.hasExpired())
            return false;
        QThread::msleep(std::min<qint64>(RetryMilliseconds, std::max<qint64>(deadline.remainingTime(), 1)));
    }
    return false;
}
