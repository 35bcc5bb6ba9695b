/*
 * Opens and inspects files by name with POSIX calls so that looking never blocks: the opener
 * checks what its own descriptor refers to, and the inspectors classify a name by stat, links
 * followed.
 */
#include "platform/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool openRegularFile(QFile &file, const QString &path, int &error)
{
    // O_NONBLOCK makes opening a pipe without a writer return at once.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    struct stat info {};
    // fstat looks at what was opened, not at the name, so a name swapped after the caller looked
    // is still caught.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // The descriptor is closed here on every refusal; on success AutoCloseHandle makes the
        // QFile close it.
        error = 0;
        ::close(fd);
        return false;
    }
    error = 0;
    return true;
}

bool openRegularFile(QFile &file, const QString &path)
{
    int error = 0;
    return openRegularFile(file, path, error);
}

NameHolds whatNameHolds(const QString &path)
{
    struct stat info {};
    // A missing name, a loop of links or a denied look all read as Nothing.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return NameHolds::Nothing;
    if (S_ISREG(info.st_mode))
        return NameHolds::RegularFile;
    if (S_ISDIR(info.st_mode))
        return NameHolds::Folder;
    if (S_ISFIFO(info.st_mode))
        return NameHolds::NamedPipe;
    if (S_ISSOCK(info.st_mode))
        return NameHolds::Socket;
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return NameHolds::Device;
    return NameHolds::OtherKind;
}

bool holdsNonRegularFile(const QString &path)
{
    const NameHolds holds = whatNameHolds(path);
    return holds != NameHolds::Nothing && holds != NameHolds::RegularFile;
}
