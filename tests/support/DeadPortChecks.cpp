/*
 * Counts this process's descriptors that lead to a given node by reading the targets of
 * /proc/self/fd, and measures the process's CPU time over an idle event loop against wall time.
 * The descriptor count skips any descriptor the emulator fixture keeps open, so only the link's
 * own handles are counted.
 */
#include "support/DeadPortChecks.h"

#include "support/EmulatorFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <sys/resource.h>
#include <unistd.h>

namespace deadport {
namespace {
// The length of the idle window that idleCoreShare measures.
constexpr int MeasuredMs = 2000;

double cpuMilliseconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // User and system time are added up, so the time spent by all the process's threads counts.
    const auto ms = [](const timeval &time) { return double(time.tv_sec) * 1000.0 + double(time.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}
} // namespace

int descriptorsOn(const QString &node)
{
    int count = 0;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString &entry : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (isKeptSlaveDescriptor(entry.toInt()))
            continue;
        char target[PATH_MAX];
        // readlink does not add a terminator, so the length it returns bounds the text read.
        const ssize_t length = ::readlink(descriptors.filePath(entry).toLocal8Bit().constData(), target, sizeof target - 1);
        if (length <= 0)
            continue;
        const QString path = QString::fromLocal8Bit(target, length);
        // A deleted node reads "<path> (deleted)".
        if (path == node || path.startsWith(node + QLatin1Char(' ')))
            ++count;
    }
    return count;
}

double idleCoreShare()
{
    QEventLoop idle;
    QTimer::singleShot(MeasuredMs, &idle, &QEventLoop::quit);
    QElapsedTimer wall;
    wall.start();
    const double before = cpuMilliseconds();
    idle.exec();
    // The elapsed time is at least 1 ms, so the division never divides by zero; for example, 40 ms
    // of CPU time over 2000 ms of wall time gives 0.02.
    return (cpuMilliseconds() - before) / double(std::max<qint64>(wall.elapsed(), 1));
}

} // namespace deadport
