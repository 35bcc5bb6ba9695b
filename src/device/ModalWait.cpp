#include "device/ModalWait.h"

#include "device/DeviceThread.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace {
int waitsInProgress = 0;
DeviceWaitScreen *waitScreen = nullptr;
} // namespace

ModalWait::ModalWait()
{
    ++waitsInProgress;
    token_ = waitScreen ? waitScreen->beginWait() : 0;
}

ModalWait::~ModalWait()
{
    --waitsInProgress;
    if (waitScreen)
        waitScreen->endWait(token_);
}

void ModalWait::until(const std::function<bool()> &over) const
{
    // Events are processed one batch at a time rather than in an event loop of its own: once the
    // application has been told to exit, a new event loop returns at once, and the wait would spin
    // without ever running what ends it.
    while (!over())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

bool ModalWait::inProgress()
{
    return waitsInProgress > 0;
}

void ModalWait::setScreen(DeviceWaitScreen *screen)
{
    waitScreen = screen;
}

void ModalWait::showNotice(bool shown)
{
    if (waitScreen)
        waitScreen->showNotice(shown);
}
