#include "platform/QueuedCalls.h"

#include <QMutexLocker>

void QueuedCalls::post(std::function<void()> call)
{
    QMutexLocker lock(&mutex_);
    calls_.push_back(std::move(call));
    scheduleLocked();
}

void QueuedCalls::scheduleLocked()
{
    if (scheduled_)
        return;
    scheduled_ = true;
    QMetaObject::invokeMethod(this, &QueuedCalls::runPending, Qt::QueuedConnection);
}

void QueuedCalls::runPending()
{
    {
        // This run takes the calls from here on; one posted while a call runs asks for another.
        QMutexLocker lock(&mutex_);
        scheduled_ = false;
    }
    for (;;) {
        std::function<void()> call;
        {
            QMutexLocker lock(&mutex_);
            if (calls_.empty())
                return;
            call = std::move(calls_.front());
            calls_.pop_front();
            // A call may open a dialog or wait for the device: the calls after it must still run
            // meanwhile, from the event loop it runs.
            if (!calls_.empty())
                scheduleLocked();
        }
        call();
    }
}
