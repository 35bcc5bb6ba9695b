#include "platform/QueuedCalls.h"

#include <QMutexLocker>

void QueuedCalls::post(std::function<void()> call)
{
    QMutexLocker lock(&mutex_);
    calls_.push_back(std::move(call));
    if (scheduled_)
        return;
    scheduled_ = true;
    QMetaObject::invokeMethod(this, &QueuedCalls::runPending, Qt::QueuedConnection);
}

void QueuedCalls::runPending()
{
    for (;;) {
        std::function<void()> call;
        {
            QMutexLocker lock(&mutex_);
            if (calls_.empty()) {
                scheduled_ = false;
                return;
            }
            call = std::move(calls_.front());
            calls_.pop_front();
        }
        call();
    }
}
