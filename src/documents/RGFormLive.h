#pragma once
// What the control-mode document holds beside an ordinary document's state: its links to the
// main window's start and stop buttons, progress bar, link state and recalibration period;
// the main window's panel operations; the frame being read; the exchange gate it owns; and
// whether it holds the device link open.
#include "device/LinkRQ624Commands.h"
#include "documents/RGLive.h"

#include <QPointer>
#include <cstdint>
#include <functional>

class QAbstractButton;
class QProgressBar;

// Handed over by the main window before TRGDoc::SetupLive. Every link may be missing.
struct RGLiveWiring {
    QPointer<QAbstractButton> ToolButton8;   // start: checked and disabled while running
    QPointer<QAbstractButton> ToolButton9;   // stop: checked and disabled while stopped
    QPointer<QProgressBar> pbPanel2;         // the exchange runs only while it is linked
    int *linkState = nullptr;                // the main window's LinkState
    const int *calibrationPeriod = nullptr;  // minutes between recalibrations
    // TMainForm::FillParamPanel: rebuild the range list for a length unit.
    std::function<void(int unit)> fillParamPanel;
    // TMainForm::ApplyParamPanel: write the panels into the header and send them.
    std::function<void()> applyParamPanel;
};

struct RGLiveDocState {
    RGLiveWiring wiring;
    RGLiveFrame frame;
    int calibrationTicks = 0;
    std::uint8_t gate = 0;   // the exchange gate: 1 = exchanges allowed
    bool running = false;    // the start button's pressed state after the last start or stop
    LinkHold link;
};
