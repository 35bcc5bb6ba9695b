#pragma once
// How long the calling thread has waited for a processor: what a busy machine holds a thread up
// by, which no code of ours causes. Tests and benchmarks that time the window's thread leave it
// out.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

// The time this thread has spent ready to run but waiting for a processor, in milliseconds, as
// the kernel counts it (0 where it does not).
inline qint64 waitedForAProcessorMs()
{
    QFile schedstat(QStringLiteral("/proc/thread-self/schedstat"));   // "<on cpu> <waiting> <slices>", in ns
    if (!schedstat.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = schedstat.readAll().simplified().split(' ');
    return fields.size() >= 2 ? fields[1].toLongLong() / 1000000 : 0;
}
