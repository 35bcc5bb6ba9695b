#pragma once
// Device commands in tests run where the program runs them: as a job on the device's thread,
// which alone uses the link, waited for the way the window's thread waits.
#include "device/DeviceThread.h"
#include "device/LinkRQ624.h"

#include <QDir>
#include <QFile>

#include <optional>
#include <type_traits>
#include <utility>

// Runs `command` on the device's thread and waits for it; returns what it returned and leaves
// its outcome (LinkStatus) in force on the calling thread, as if it had run there.
template <typename Command>
auto onDevice(Command &&command)
{
    using Result = std::invoke_result_t<Command &>;
    int status = 0;
    if constexpr (std::is_void_v<Result>) {
        DeviceThread::instance().await([&command, &status] {
            command();
            status = LinkStatus;
        });
        LinkStatus = status;
    } else {
        std::optional<Result> result;
        DeviceThread::instance().await([&command, &status, &result] {
            result.emplace(command());
            status = LinkStatus;
        });
        LinkStatus = status;
        return std::move(*result);
    }
}

// The threads of this process named as the device's thread is: one while it runs, none once it
// has ended.
inline int deviceThreads()
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "Device")
            ++count;
    }
    return count;
}
