#pragma once
// A wait of the window's thread for work done elsewhere (a device command on the device's
// thread, an update download on the network), during which the program behaves as behind a modal
// waiting window: the installed wait screen shuts out input to the windows that were there when
// the wait began and keeps a close or a quit asked meanwhile for the wait's end, while the
// window's event loop keeps running (the windows paint, timers fire, reports arrive). While one
// is in progress, `inProgress()` is true: the timers that would start device work of their own
// skip. Waits nest; the screen carries out what it kept once the last one has ended.
// Window's thread only.
#include <functional>

class DeviceWaitScreen;

class ModalWait
{
public:
    ModalWait();    // the wait begins
    ~ModalWait();   // and ends
    ModalWait(const ModalWait &) = delete;
    ModalWait &operator=(const ModalWait &) = delete;

    // Runs the window's events until `over` holds.
    void until(const std::function<bool()> &over) const;

    // Whether any wait is in progress.
    static bool inProgress();
    // What waits show and shut out from now on (none: the event loop just runs). The screen
    // outlives its installation or uninstalls itself.
    static void setScreen(DeviceWaitScreen *screen);
    // The waiting notice of a wait in progress (true), and its end (false): asked of the screen,
    // which counts the requests.
    static void showNotice(bool shown);

private:
    int token_ = 0;
};
