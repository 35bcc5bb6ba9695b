#include "platform/SafeSave.h"

#include "platform/HeldFile.h"
#include "platform/Interrupted.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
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

constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr qsizetype RandomLength = 6;
constexpr qsizetype MaxLeafBytes = 255;   // the longest name of one folder entry

// The start of every temporary name of a target: "<name>.Halvoscope-", in the target's folder,
// the name cut (by whole characters) so that the whole temporary name stays a name the folder
// can hold and reads back as the same text.
QByteArray temporaryPrefix(const QString &target)
{
    const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
    QString leaf = target.mid(slash + 1);
    const QByteArray marker = QByteArray(".") + TemporaryMarker;
    while (!leaf.isEmpty() && (QFile::encodeName(leaf).size() > MaxLeafBytes - marker.size() - RandomLength
                               || leaf.back().isHighSurrogate()))
        leaf.chop(1);
    return QFile::encodeName(target.left(slash + 1) + leaf) + marker;
}

bool isLetter(char c) { return std::strchr(Letters, c) != nullptr && c != '\0'; }

// The names a save of the target gives its temporaries: "<prefix>XXXXXX", and no other name
// of that shape.
bool isTemporaryName(const QByteArray &leaf, const QByteArray &prefixLeaf)
{
    if (!leaf.startsWith(prefixLeaf))
        return false;
    const QByteArray random = leaf.mid(prefixLeaf.size());
    return random.size() == RandomLength && std::all_of(random.begin(), random.end(), isLetter);
}

// Removes the temporaries that saves of the target left behind when they were ended half-way
// (a kill, a crash), and only what the program can tell is its own: regular files of exactly
// its temporary names, made by this user and still writable by their owner (a save's temporary
// is, until the moment it replaces the target), that no save holds. In a folder shared with
// other users, their files of such a name stay, as does a file someone made read-only.
void removeLeftoversOf(const QString &target)
{
    const QByteArray prefix = temporaryPrefix(target);
    const qsizetype slash = prefix.lastIndexOf('/');
    const QByteArray folder = slash > 0 ? prefix.left(slash) : QByteArray("/");
    const QByteArray prefixLeaf = prefix.mid(slash + 1);
    DIR *entries = ::opendir(folder.constData());
    if (!entries)
        return;
    const uid_t user = ::geteuid();
    while (const dirent *entry = ::readdir(entries)) {
        const QByteArray leaf(entry->d_name);
        if (!isTemporaryName(leaf, prefixLeaf))
            continue;
        const QByteArray path = folder + '/' + leaf;
        struct stat named {};
        if (::lstat(path.constData(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_uid != user
            || !(named.st_mode & S_IWUSR))
            continue;
        heldfile::TakenFile leftover(path, named);
        leftover.remove();
    }
    ::closedir(entries);
}

// A new empty file "<prefix>XXXXXX" beside the target, made with the permissions a new file
// gets (the user's umask applies) or, when `permissions` is given, with those, and held for as
// long as the returned descriptor stays open (-1 on failure).
int createBeside(const QString &target, const struct stat *permissions, QString &name)
{
    const QByteArray prefix = temporaryPrefix(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray encoded = prefix;
        for (qsizetype i = 0; i < RandomLength; ++i)
            encoded += Letters[QRandomGenerator::global()->bounded(int(sizeof Letters - 1))];
        const int fd = heldfile::createHeld(encoded);
        if (fd < 0) {
            if (errno == EEXIST || errno == EAGAIN)
                continue;
            return -1;
        }
        if (permissions && ::fchmod(fd, permissions->st_mode & 07777) != 0) {
            ::unlink(encoded.constData());
            ::close(fd);
            return -1;
        }
        name = QFile::decodeName(encoded);
        return fd;
    }
    return -1;
}

bool syncToDisk(const QString &path, int flags)
{
    const int fd = retriedWhileInterrupted([&] { return ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC); });
    if (fd < 0)
        return false;
    const bool synced = retriedWhileInterrupted([&] { return ::fsync(fd); }) == 0;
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
    const bool exists = ::stat(QFile::encodeName(target_).constData(), &existing) == 0;
    // Only a regular file is replaced: a named pipe, a device or a folder of that name is the
    // user's and stays.
    if (exists && !S_ISREG(existing.st_mode))
        return;
    removeLeftoversOf(target_);
    held_ = createBeside(target_, exists ? &existing : nullptr, path_);
}

ReplacementFile::~ReplacementFile()
{
    if (!path_.isEmpty())
        ::unlink(QFile::encodeName(path_).constData());
    release();
}

void ReplacementFile::release()
{
    if (held_ >= 0)
        ::close(held_);
    held_ = -1;
}

SaveFileStatus ReplacementFile::fill(const std::function<bool(QIODevice &)> &write)
{
    QFile file(path_);
    if (path_.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return SaveFileStatus::CannotCreate;
    // QFile keeps small writes in a buffer: a failure to write it out (a full disk) shows only
    // at the flush.
    const bool written = write(file) && file.flush() && file.error() == QFileDevice::NoError;
    file.close();
    return written ? SaveFileStatus::Ok : SaveFileStatus::WriteFailed;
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
    release();
    syncToDisk(folderOf(target_), O_RDONLY | O_DIRECTORY);   // the rename itself
    return SaveFileStatus::Ok;
}

SaveFileStatus saveFileSafely(const QString &path, const std::function<bool(QIODevice &)> &write)
{
    ReplacementFile replacement(path);
    if (!replacement.isCreated())
        return SaveFileStatus::CannotCreate;
    const SaveFileStatus filled = replacement.fill(write);
    return filled == SaveFileStatus::Ok ? replacement.moveIntoPlace() : filled;
}

SaveFileStatus saveFileSafely(const QString &path, const QByteArray &contents)
{
    return saveFileSafely(path, [&contents](QIODevice &device) { return device.write(contents) == contents.size(); });
}
