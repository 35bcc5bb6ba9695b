#include "platform/WriterLock.h"

#include "platform/HeldFile.h"
#include "platform/Interrupted.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A lock that nobody holds counts as left behind once it is this old, as Qt's lock files do.
constexpr qint64 StaleAfterMilliseconds = 30000;
// A writer holds its lock file a moment after making it: a younger file that nobody holds is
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

enum class Existing { Gone, Held, Odd };

// Looks at the lock file of that name and removes it when its writer has gone: then it is
// Gone. A lock that a live process holds is never removed, however old it looks (a clock
// step, or another host's clock, can make a live writer's lock look as old as any): only a
// lock nobody holds is judged by its writer's process and its age. Odd: no regular file.
Existing removeIfLeftBehind(const QByteArray &path)
{
    struct stat seen {};
    if (::lstat(path.constData(), &seen) != 0)
        return errno == ENOENT ? Existing::Gone : Existing::Odd;
    if (!S_ISREG(seen.st_mode))
        return Existing::Odd;
    heldfile::TakenFile lock(path, seen);
    switch (lock.outcome()) {
    case heldfile::TakenFile::Outcome::Gone:
        return Existing::Gone;
    case heldfile::TakenFile::Outcome::Held:
        return Existing::Held;
    case heldfile::TakenFile::Outcome::Taken:
        break;
    }
    const qint64 age = qAbs(QDateTime::currentMSecsSinceEpoch() - (qint64(seen.st_mtim.tv_sec) * 1000 + seen.st_mtim.tv_nsec / 1000000));
    QByteArray contents(ContentsLimit, '\0');
    const ssize_t length = retriedWhileInterrupted([&] { return ::read(lock.descriptor(), contents.data(), size_t(contents.size())); });
    contents.truncate(std::max<ssize_t>(length, 0));

    const QList<QByteArray> lines = contents.split('\n');
    bool numbered = false;
    const qint64 pid = lines.value(0).toLongLong(&numbered);
    const QByteArray host = lines.value(2);
    bool leftBehind = age > StaleAfterMilliseconds;
    if (numbered && pid > 0 && (host.isEmpty() || host == hostName())) {
        // Its writer ended, or the number now belongs to another process (which holds no
        // lock); a younger file may be one its writer is still making.
        const bool ended = ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
        leftBehind = leftBehind || ended || age > BeingMadeMilliseconds;
    } else if (contents.isEmpty()) {
        // A writer killed between making its lock and writing its lines left it empty (a
        // writer holds its lock before it writes them): past the moment of its making, an
        // empty lock nobody holds is such a writer's.
        leftBehind = leftBehind || age > BeingMadeMilliseconds;
    }
    if (!leftBehind)
        return Existing::Held;
    lock.remove();
    return Existing::Gone;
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
    if (::lstat(path.constData(), &named) == 0 && ::fstat(held_, &own) == 0 && heldfile::sameFile(named, own))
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
        const int fd = heldfile::createHeld(path);
        if (fd >= 0) {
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
        if (errno == EAGAIN)
            continue;
        if (errno != EEXIST)
            return false;
        switch (removeIfLeftBehind(path)) {
        case Existing::Gone:
            continue;
        case Existing::Odd:
            return false;
        case Existing::Held:
            break;
        }
        if (deadline.hasExpired())
            return false;
        QThread::msleep(std::min<qint64>(RetryMilliseconds, std::max<qint64>(deadline.remainingTime(), 1)));
    }
    return false;
}
