#include "platform/SafeSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Retries a system call that a signal interrupted.
template<class Call> int retried(Call call)
{
    int result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

// How many symbolic links a save follows before it gives up: the system's own limit, so a chain
// the system can open is one a save can replace, and a loop ends.
constexpr int MaxLinkHops = 40;

// The folder part of an absolute name, as the system reads it (no ".." is folded away: the
// folder before it may itself be a link).
QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash > 0 ? path.left(slash) : QStringLiteral("/");
}

// The file a save replaces: the name itself or, when it is a symbolic link, the end of its
// chain of links, so that every link stays as it was. A relative link names its target from
// the folder of the link that holds it. The end need not exist (a dangling link names the file
// to create). Empty when the chain does not end within MaxLinkHops.
QString finalFileOf(const QString &path)
{
    QString current = QFileInfo(path).absoluteFilePath();
    for (int hop = 0; hop <= MaxLinkHops; ++hop) {
        const QByteArray encoded = QFile::encodeName(current);
        struct stat info {};
        if (::lstat(encoded.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(encoded.constData(), target.data(), size_t(target.size()));
        if (length <= 0 || length >= target.size())
            return QString();
        target.truncate(length);
        const QString named = QFile::decodeName(target);
        current = named.startsWith(QLatin1Char('/')) ? named : folderOf(current) + QLatin1Char('/') + named;
    }
    return QString();
}

// A new empty file "<target>.XXXXXX" beside the target, made with the permissions a new
// file gets (the user's umask applies) or, when `permissions` is given, with those.
QString createBeside(const QString &target, const struct stat *permissions)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = target + QLatin1Char('.');
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
        const QByteArray encoded = QFile::encodeName(name);
        const int fd = retried([&] { return ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return QString();
        }
        const bool ready = !permissions || ::fchmod(fd, permissions->st_mode & 07777) == 0;
        ::close(fd);
        if (!ready) {
            ::unlink(encoded.constData());
            return QString();
        }
        return name;
    }
    return QString();
}

bool syncToDisk(const QString &path, int flags)
{
    const int fd = retried([&] { return ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC); });
    if (fd < 0)
        return false;
    const bool synced = retried([&] { return ::fsync(fd); }) == 0;
    ::close(fd);
    return synced;
}
} // namespace

ReplacementFile::ReplacementFile(const QString &target)
{
    target_ = finalFileOf(target);
    if (target_.isEmpty())
        return;
    struct stat existing {};
    if (::stat(QFile::encodeName(target_).constData(), &existing) != 0) {
        path_ = createBeside(target_, nullptr);
        return;
    }
    // Only a regular file is replaced: a named pipe, a device or a folder of that name is the
    // user's and stays.
    if (S_ISREG(existing.st_mode))
        path_ = createBeside(target_, &existing);
}

ReplacementFile::~ReplacementFile()
{
    if (!path_.isEmpty())
        ::unlink(QFile::encodeName(path_).constData());
}

bool ReplacementFile::rename()
{
    if (path_.isEmpty())
        return false;
    const QString fresh = createBeside(target_, nullptr);
    if (fresh.isEmpty())
        return false;
    if (::rename(QFile::encodeName(path_).constData(), QFile::encodeName(fresh).constData()) != 0) {
        ::unlink(QFile::encodeName(fresh).constData());
        return false;
    }
    path_ = fresh;
    return true;
}

SaveFileStatus ReplacementFile::moveIntoPlace()
{
    if (path_.isEmpty())
        return SaveFileStatus::CannotCreate;
    // The contents reach the disk before the rename, or a crash could leave an empty target.
    if (!syncToDisk(path_, O_RDONLY))
        return SaveFileStatus::WriteFailed;
    if (::rename(QFile::encodeName(path_).constData(), QFile::encodeName(target_).constData()) != 0)
        return SaveFileStatus::WriteFailed;
    path_.clear();
    syncToDisk(folderOf(target_), O_RDONLY | O_DIRECTORY);   // the rename itself
    return SaveFileStatus::Ok;
}

SaveFileStatus saveFileSafely(const QString &path, const std::function<bool(QIODevice &)> &write)
{
    ReplacementFile replacement(path);
    if (!replacement.isCreated())
        return SaveFileStatus::CannotCreate;
    QFile file(replacement.path());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return SaveFileStatus::CannotCreate;
    // QFile keeps small writes in a buffer: a failure to write it out (a full disk) shows only
    // at the flush.
    const bool written = write(file) && file.flush() && file.error() == QFileDevice::NoError;
    file.close();
    if (!written)
        return SaveFileStatus::WriteFailed;
    return replacement.moveIntoPlace();
}

SaveFileStatus saveFileSafely(const QString &path, const QByteArray &contents)
{
    return saveFileSafely(path, [&contents](QIODevice &device) { return device.write(contents) == contents.size(); });
}
