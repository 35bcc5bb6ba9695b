#pragma once
// A device wait with the user's time inside it: what the test does while the window's thread
// waits for a job on the device's thread.
#include "device/DeviceThread.h"

#include <QSemaphore>
#include <QTimer>

#include <functional>

// Runs `during` from the window's event loop once the job of an `await` has started, then lets
// the job end.
inline void awaitWhile(const std::function<void()> &during)
{
    QSemaphore started;
    QSemaphore release;
    QTimer::singleShot(0, [&] {
        started.acquire();
        during();
        release.release();
    });
    DeviceThread::instance().await([&] {
        started.release();
        release.acquire();
    });
}
