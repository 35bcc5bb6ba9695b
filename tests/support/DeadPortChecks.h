#pragma once
// What a test checks once the device behind the link's serial port went away: which of the
// process's descriptors still lead to the port's node, and how much of a core the process
// spends while its event loop has nothing to do.
#include <QString>

namespace deadport {
// The share of one core above which the idle program counts as busy.
inline constexpr double IdleCoreShareLimit = 0.02;
// Descriptors of this process whose target is the node (also once the node was deleted), less
// the one by which the emulator fixture keeps the node's number.
int descriptorsOn(const QString &node);
// The CPU time of the whole process (all its threads) over two seconds of an idle event loop,
// as a share of one core.
double idleCoreShare();
} // namespace deadport
