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
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testfiles {
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

void writeCp1251Lines(const QString &path, const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += toCp1251(line) + "\r\n";
    writeBytes(path, bytes);
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void makePipe(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY2(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0, qPrintable(path));
}

bool isPipe(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

void makeSocket(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    QVERIFY2(size_t(name.size()) < sizeof address.sun_path, name.constData());
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, name.constData(), sizeof address.sun_path);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY2(socket >= 0, name.constData());
    const bool bound = ::bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(socket);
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
    const QDeadlineTimer deadline(waitMilliseconds < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(waitMilliseconds));
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(child, &status, deadline.isForever() ? 0 : WNOHANG);
        if (ended == child)
            break;
        if (ended < 0 && errno != EINTR)
            return -1;
        if (deadline.hasExpired()) {
            // A child that hangs is ended, so the test reports instead of waiting with it.
            ::kill(child, SIGKILL);
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return -1;
        }
        if (ended == 0)
            QThread::msleep(10);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

FileSizeLimit::FileSizeLimit(qint64 limit)
{
    rlimit size{};
    if (::getrlimit(RLIMIT_FSIZE, &size) != 0)
        return;
    savedLimit_ = quint64(size.rlim_cur);
    savedHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    saved_ = true;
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
        return full.isSet() ? body() : 125;
    });
}
} // namespace testfiles
