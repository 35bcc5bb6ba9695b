#pragma once
// The program entry: decides whether this process becomes the running instance or only hands
// its file names ("-a" start) to the instance that runs already, then loads the language,
// creates the forms and runs the message loop.
class QApplication;

// Exit codes of the program entry.
namespace exitcode {
inline constexpr int Ended = 0;
inline constexpr int TurnedAway = 1;     // a hand-over start while the instance runs on
inline constexpr int StartupFailed = 1;  // no documents folder, or an error shown at start-up
} // namespace exitcode

// Runs the program in the given application object; returns the process's exit code.
int WinMain(QApplication &application);
