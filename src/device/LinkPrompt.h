#pragma once
// The window side of the link's reporting: the calibration's warning box goes through the
// prompter, owned by the window that shows the link's status texts.
class QWidget;

// Installs the handler that shows the link's warnings as message boxes owned by `owner`
// (none: no owner). The main window calls it when it hands the link its status window.
void LinkInstallPrompterWarnings(QWidget *owner);
// Shows the waiting window while the window's thread waits for a device command (after half a
// second of waiting).
void LinkInstallWaitNotice();
