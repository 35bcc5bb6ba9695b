#pragma once
// The main window's shared state that needs no window: the trace colour table, the status
// animation, the debug switch of the command line and the update switches of the settings.
#include "device/LinkRQ624.h"

#include <QStringList>
#include <array>
#include <cstdint>

class SettingsStore;

// The hundred trace colours that the open-reflectogram list and the comparison colour their
// rows and traces by (red in the low byte; a top byte 0x02 asks for the nearest palette colour).
using TraceColourTable = std::array<std::int32_t, 100>;
TraceColourTable MakeTraceColours();

// The link state values the device link and the live document write.
// The frames of the status picture list and which of them each link state shows in turn.
inline constexpr int AnimationFrameCount = 20;
struct AnimationFrames {
    int first = 0;
    int count = 1;
};
AnimationFrames AnimationFramesFor(int state);

// Steps through the frames of one link state, one frame a tick.
class StatusAnimation
{
public:
    // Selects the state's frames and starts again at its first frame.
    void setState(int state);
    // Moves to the next frame, wrapping round to the state's first.
    void step();
    int frame() const { return frames_.first + counter_; }

private:
    AnimationFrames frames_;
    int counter_ = 0;
};

// True when the argument switches debug mode on: "DEBUG" in any letter case.
bool IsDebugArgument(const QString &argument);
// How many arguments after the program name switch debug mode on.
int CountDebugArguments(const QStringList &arguments);

// Reads "UpdateSoftware" then "UpdateFirmware" into the flags; a missing value ends the
// reading, so the flags not yet read keep what they held.
void ReadUpdateFlags(const SettingsStore &settings, bool &updateSoftware, bool &updateFirmware);
