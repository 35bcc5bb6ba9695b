/*
 * Provides test helpers that write files and make special files (pipes, stale sockets), plus
 * helpers that run a body in a forked child. Inside that child, file sizes can be limited, or the
 * whole machine can be made read-only apart from chosen folders. Every isolated run goes through
 * runInChild, so resource limits, signal handlers and mount namespaces change only the child and
 * never the test process. The child's exit code carries either the body's result or a setup code.
 */
#include "support/TestFiles.h"

#include "platform/CodePage.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testfiles {
void writeBytes(const QString &path, const QByteArray &bytes)
{
    // The parent folders are created first, so a nested path needs no preparation.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    // Comparing the written count catches a short write, not just a failed open.
    QCOMPARE(file.write(bytes), bytes.size());
}

void writeCp1251Lines(const QString &path, const QStringList &lines)
{
    QByteArray bytes;
    // Every line ends in CRLF, the last one too: {"a", "b"} gives "a\r\nb\r\n".
    for (const QString &line : lines)
        bytes += toCp1251(line) + "\r\n";
    writeBytes(path, bytes);
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file reads the same as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void makePipe(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // This fails, and so fails the test, when anything already stands at the path.
    QVERIFY2(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0, qPrintable(path));
}

bool isPipe(const QString &path)
{
    struct stat info {};
    // lstat does not follow links, so a symbolic link to a pipe does not count as a pipe.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

void makeSocket(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    // sun_path must also hold the terminating zero, so the name must be strictly shorter than the
    // field.
    QVERIFY2(size_t(name.size()) < sizeof address.sun_path, name.constData());
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, name.constData(), sizeof address.sun_path);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY2(socket >= 0, name.constData());
    const bool bound = ::bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(socket);
    // The socket is closed before the check, so a failing check leaves no descriptor open. The
    // bound file stays on disk with no server behind it.
    QVERIFY2(bound, name.constData());
}

QString artifactsFolder()
{
    QString folder = qEnvironmentVariable("HALVO_ARTIFACTS");
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    return folder;
}

int runInChild(const std::function<int()> &body, int waitMilliseconds)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0)
        ::_exit(body());   // no exit handlers: the parent's test state stays the parent's
    // A negative wait means blocking waitpid calls; any other wait means polling without blocking.
    const QDeadlineTimer deadline(waitMilliseconds < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(waitMilliseconds));
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(child, &status, deadline.isForever() ? 0 : WNOHANG);
        if (ended == child)
            break;
        // A wait interrupted by a signal is simply retried.
        if (ended < 0 && errno != EINTR)
            return -1;
        if (deadline.hasExpired()) {
            // A child that hangs is ended, so the test reports instead of waiting with it.
            ::kill(child, SIGKILL);
            // The killed child is reaped here so that it does not linger as a zombie.
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return -1;
        }
        if (ended == 0)
            QThread::msleep(10);
    }
    // A child ended by a signal gives -1. A body that returns -1 comes back as 255, because _exit
    // keeps only the low 8 bits.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

FileSizeLimit::FileSizeLimit(qint64 limit)
{
    rlimit size{};
    if (::getrlimit(RLIMIT_FSIZE, &size) != 0)
        return;
    // The saved soft limit may be RLIM_INFINITY.
    savedLimit_ = quint64(size.rlim_cur);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
    // process.
    savedHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    // saved_ is set even when setrlimit fails below, so the destructor still restores the signal
    // handler.
    saved_ = true;
    // Only the soft limit changes. setrlimit fails, leaving isSet() false, when the new value
    // exceeds the hard limit.
    size.rlim_cur = rlim_t(limit);
    set_ = ::setrlimit(RLIMIT_FSIZE, &size) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    if (!saved_)
        return;
    rlimit size{};
    ::getrlimit(RLIMIT_FSIZE, &size);
    size.rlim_cur = rlim_t(savedLimit_);
    ::setrlimit(RLIMIT_FSIZE, &size);
    ::signal(SIGXFSZ, savedHandler_);
}

int runWithFileSizeLimit(qint64 limit, const std::function<int()> &body)
{
    return runInChild([&] {
        const FileSizeLimit full(limit);
        // 125 tells the caller that the limit could not be set, as distinct from the body's own
        // result.
        return full.isSet() ? body() : 125;
    });
}

namespace {
bool writeWhole(const char *path, const QByteArray &text)
{
    // There is no O_CREAT or O_TRUNC: the target files already exist. A single write must take the
    // whole text.
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return written;
}

// Mounts of this process's own, sharing no mount event with the rest of the machine: a mount
// namespace, in a user namespace of its own (the user as its root) when the user may not mount.
bool enterMountsOfItsOwn()
{
    // The ids are read before any unshare, because inside a new user namespace they read as the
    // overflow ids until the maps are written.
    const QByteArray user = QByteArray::number(::geteuid());
    const QByteArray group = QByteArray::number(::getegid());
    if (::unshare(CLONE_NEWNS) != 0) {
        // The order is required: an unprivileged process must deny setgroups before it may write
        // gid_map. The maps make the calling user root inside the namespace.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !writeWhole("/proc/self/setgroups", "deny")
            || !writeWhole("/proc/self/uid_map", "0 " + user + " 1") || !writeWhole("/proc/self/gid_map", "0 " + group + " 1"))
            return false;
    }
    // Making every mount private recursively stops the mounts made below from reaching the rest of
    // the machine.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// The mount points, as /proc writes them (a space as "\040"), unescaped.
QList<QByteArray> mountPoints()
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> points;
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // Lines with too few fields, such as the empty piece after the final newline, are skipped.
        if (fields.size() < 5)
            continue;
        // The fifth field of a mountinfo line is the mount point.
        const QByteArray &escaped = fields.at(4);
        QByteArray point;
        for (qsizetype i = 0; i < escaped.size(); ++i) {
            if (escaped.at(i) == '\\' && i + 3 < escaped.size()) {
                // Three octal digits become one byte: "\040" becomes a space.
                point += char(escaped.mid(i + 1, 3).toInt(nullptr, 8));
                i += 3;
            } else {
                point += escaped.at(i);
            }
        }
        points << point;
    }
    return points;
}

// The flags a mount keeps when it is made read-only: a mount the user namespace's root did not
// make may only be remounted with them.
unsigned long keptFlagsOf(const QByteArray &point)
{
    struct statvfs info {};
    if (::statvfs(point.constData(), &info) != 0)
        return 0;
    unsigned long flags = 0;
    // These pairs translate the flags statvfs reports into the matching mount flags.
    const std::pair<unsigned long, unsigned long> kept[] = {{ST_NOSUID, MS_NOSUID}, {ST_NODEV, MS_NODEV}, {ST_NOEXEC, MS_NOEXEC},
                                                            {ST_NOATIME, MS_NOATIME}, {ST_NODIRATIME, MS_NODIRATIME},
                                                            {ST_RELATIME, MS_RELATIME}};
    for (const auto &[seen, flag] : kept) {
        if (info.f_flag & seen)
            flags |= flag;
    }
    return flags;
}

bool isReadOnly(const QByteArray &point)
{
    struct statvfs info {};
    return ::statvfs(point.constData(), &info) == 0 && (info.f_flag & ST_RDONLY);
}

// A small filesystem on the folder, filled until it takes no further byte.
bool mountFullFilesystem(const QByteArray &folder)
{
    if (::mount("tmpfs", folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
        return false;
    const int filler = ::open((folder + "/filler").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (filler < 0)
        return false;
    const QByteArray block(4096, 'f');
    // The filler is written in 4096-byte blocks until the filesystem refuses one.
    while (::write(filler, block.constData(), size_t(block.size())) > 0) {
    }
    const bool full = errno == ENOSPC;
    ::close(filler);
    const QByteArray probe = folder + "/probe";
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    // Making the probe file may still succeed, but its first byte must fail with ENOSPC.
    const bool takesNoByte = fd >= 0 && ::write(fd, "x", 1) < 0 && errno == ENOSPC;
    if (fd >= 0)
        ::close(fd);
    ::unlink(probe.constData());
    return full && takesNoByte;
}

int onlyFoldersWritable(const QStringList &writable, const QString &fullFolder)
{
    if (!enterMountsOfItsOwn())
        return NoMountsOfItsOwn;
    QList<QByteArray> leftWritable;
    for (const QString &folder : writable) {
        // The canonical path resolves symbolic links, so it compares equal to the entries in the
        // mount table.
        const QByteArray path = QFile::encodeName(QFileInfo(folder).canonicalFilePath());
        // A bind mount of the folder onto itself gives it its own mount point. That lets it stay
        // writable after its parent is remounted read-only.
        if (::mount(path.constData(), path.constData(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
            std::fprintf(stderr, "cannot keep %s writable: %s\n", path.constData(), std::strerror(errno));
            return PlacesNotPrepared;
        }
        leftWritable << path;
    }
    if (!fullFolder.isEmpty()) {
        const QByteArray path = QFile::encodeName(QFileInfo(fullFolder).canonicalFilePath());
        if (!mountFullFilesystem(path)) {
            std::fprintf(stderr, "cannot make %s a full filesystem: %s\n", path.constData(), std::strerror(errno));
            return PlacesNotPrepared;
        }
        leftWritable << path;
    }
    const QList<QByteArray> points = mountPoints();
    for (const QByteArray &point : points) {
        if (!leftWritable.contains(point))
            ::mount(nullptr, point.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | keptFlagsOf(point), nullptr);
    }
    // The system's own interfaces (/proc, /sys) hold no files a program saves.
    for (const QByteArray &point : points) {
        if (leftWritable.contains(point) || point.startsWith("/proc/") || point.startsWith("/sys/") || point == "/proc" || point == "/sys")
            continue;
        if (!isReadOnly(point)) {
            std::fprintf(stderr, "cannot make %s read-only\n", point.constData());
            return PlacesNotPrepared;
        }
    }
    // A result of 0 means the places are ready and the body may run.
    return 0;
}
} // namespace

int runWhereOnlyFoldersAreWritable(const QStringList &writable, const QString &fullFolder, const std::function<int()> &body)
{
    // runInChild is called without a wait, so the parent waits however long the body takes.
    return runInChild([&] {
        const int ready = onlyFoldersWritable(writable, fullFolder);
        // When setup fails, the body never runs and the child's exit code is the setup code.
        return ready == 0 ? body() : ready;
    });
}
} // namespace testfiles
