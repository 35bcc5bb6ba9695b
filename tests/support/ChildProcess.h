#pragma once
// Child processes of the tests (the emulator, the PDF readers, openssl), started so that a thread
// sanitizer keeps a true record of the test's own threads.
#include <QProcess>

#include <functional>

// Runs `start` (a start of `process` and the waits after it) on a short-lived thread of its
// own, the process moved there for the time. QProcess starts its child sharing this process's
// memory until the child runs its program (a vfork): what the child does meanwhile counts, for
// the thread sanitizer, as done by the thread that started it, which then no longer finds its
// own earlier accesses ordered with the device thread's later ones.
void startOnThreadOfItsOwn(QProcess &process, const std::function<void()> &start);
