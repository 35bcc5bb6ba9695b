#pragma once
// The device thread's side of an object that exchanges with the device on a timer of the
// window's thread (the live loop, the cable-length window). Its jobs keep here what lasts from
// one tick to the next (State: a frame, a scan) and the hold on the link, all touched on the
// device's thread only; the jobs share it, so it outlives an owner that goes away while a tick
// runs. What they report reaches the owner on the window's thread, in order with everything the
// device's jobs report, and only while the owner is still there.
#include "device/DeviceThread.h"
#include "device/LinkRQ624Commands.h"

#include <QPointer>

#include <functional>

template <typename Owner, typename State>
struct DeviceSide : State {
    QPointer<Owner> owner;   // copied into reports; looked at on the window's thread only
    LinkHold hold;

    // Any thread: runs `call` on the window's thread unless the owner has gone by then.
    void report(std::function<void(Owner &)> call) const
    {
        DeviceThread::instance().report([owner = owner, call = std::move(call)] {
            if (owner)
                call(*owner);
        });
    }
};
