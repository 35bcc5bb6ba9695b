#include "support/ChildProcess.h"

#include <QThread>

#include <memory>
#include <mutex>

void startOnThreadOfItsOwn(QProcess &process, const std::function<void()> &start)
{
    QThread *home = QThread::currentThread();
    // What the thread did is ordered before what follows here by the standard mutex, which a
    // thread sanitizer sees (it does not see Qt's wait for a thread).
    std::mutex done;
    std::unique_ptr<QThread> starter(QThread::create([&process, &start, home, &done] {
        const std::lock_guard lock(done);
        start();
        process.moveToThread(home);
    }));
    process.moveToThread(starter.get());
    starter->start();
    starter->wait();
    const std::lock_guard lock(done);
}
