#pragma once
// What a test checks once the device behind the link's serial port went away: which of the
// process's descriptors still lead to the port's node, and how much of a core the process
// spends while its event loop has nothing to do.
#include <QProcess>
#include <QString>

namespace deadport {
// The share of one core above which the idle program counts as busy.
inline constexpr double IdleCoreShareLimit = 0.02;
// Descriptors of this process whose target is the node (also once the node was deleted).
int descriptorsOn(const QString &node);
// The CPU time of the whole process (all its threads) over two seconds of an idle event loop,
// as a share of one core.
double idleCoreShare();

// Keeps a pseudo-terminal's slave open in a child process for the object's lifetime, so that
// once the emulator ends its number is not handed to another test's emulator running alongside:
// opening the node again then fails, as opening a pulled adapter's node does, instead of
// reaching that other emulator. This process itself holds no descriptor on the node.
class SlaveKept
{
public:
    explicit SlaveKept(const QString &slavePath);
    ~SlaveKept();
    SlaveKept(const SlaveKept &) = delete;
    SlaveKept &operator=(const SlaveKept &) = delete;

private:
    QProcess holder_;
};
} // namespace deadport
