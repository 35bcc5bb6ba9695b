#include "platform/HeldFile.h"

#include "platform/Interrupted.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace heldfile {

bool sameFile(const struct stat &one, const struct stat &other)
{
    return one.st_ino == other.st_ino && one.st_dev == other.st_dev;
}

int createHeld(const QByteArray &path)
{
    const int fd = retriedWhileInterrupted(
        [&] { return ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666); });
    if (fd < 0)
        return -1;
    // Between its making and its lock another may look at the new file and find it held by no
    // one. Held and still under its name, it is safe from then on; a file that another took
    // meanwhile (to judge it, or to remove it as left behind) is given up.
    struct stat own {};
    struct stat named {};
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const bool stillNamed = ::fstat(fd, &own) == 0 && ::lstat(path.constData(), &named) == 0 && sameFile(own, named);
    if (held && stillNamed)
        return fd;
    if (stillNamed)
        ::unlink(path.constData());
    ::close(fd);
    errno = EAGAIN;
    return -1;
}

TakenFile::TakenFile(const QByteArray &path, const struct stat &seen) : path_(path), seen_(seen)
{
    fd_ = retriedWhileInterrupted(
        [&] { return ::open(path_.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
    if (fd_ < 0) {
        outcome_ = errno == ENOENT ? Outcome::Gone : Outcome::Held;
        return;
    }
    struct stat opened {};
    if (::fstat(fd_, &opened) == 0 && sameFile(opened, seen_) && ::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        outcome_ = Outcome::Taken;
        return;
    }
    ::close(fd_);
    fd_ = -1;
}

TakenFile::~TakenFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void TakenFile::remove()
{
    if (outcome_ != Outcome::Taken)
        return;
    struct stat now {};
    if (::lstat(path_.constData(), &now) == 0 && sameFile(now, seen_))
        ::unlink(path_.constData());
}

} // namespace heldfile
