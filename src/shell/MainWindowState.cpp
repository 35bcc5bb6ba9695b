/*
 * Builds the trace colour table, maps link states to animation frames and steps through them,
 * counts debug switches on the command line, and reads the update switches from the settings
 * store. StatusAnimation keeps a frame range and a counter, so setState picks the range that step
 * and frame then work within.
 */
#include "shell/MainWindowState.h"

#include "platform/SettingsStore.h"

#include <cmath>

TraceColourTable MakeTraceColours()
{
    TraceColourTable colours{};
    const std::int32_t fixed[11] = {0x00FFFF, 0xFF0000, 0x0000FF, 0x008000, 0xFFFFFF, 0x808080,
                                    0x00FF00, 0x800080, 0xF0CAA6, std::int32_t(0xFF00FF00u), 0};
    for (int i = 0; i < 11; ++i)
        colours[size_t(i)] = fixed[i];
    // Components past 255 borrow from the next byte, as the table always did; the sums stay
    // well inside 32 bits, so they are computed exactly in 64 bits and kept as 32.
    for (int i = 11; i < 100; ++i) {
        // Integer division rounds i down first, so the colours come in steps. For i = 11, r =
        // trunc(8 * 7.65) = 61, g = trunc(9 * 7.65) = 68 and b = trunc(7 * 7.65) = 53, and the
        // entry stores 255 minus each.
        const auto r = std::int64_t(std::trunc((i / 4) * 4 * 7.65));
        const auto g = std::int64_t(std::trunc((i / 3) * 3 * 7.65));
        const auto b = std::int64_t(std::trunc((i / 7) * 7 * 7.65));
        colours[size_t(i)] = std::int32_t(0x02000000 + (255 - b) * 65536 + (255 - g) * 256 + (255 - r));
    }
    return colours;
}

AnimationFrames AnimationFramesFor(int state)
{
    switch (state) {
    case 1: return {1, 3};
    case 2: return {4, 4};
    case 3: return {8, 4};
    case 4: return {12, 1};
    case 5: return {13, 1};
    default: return {0, 1};
    }
}

void StatusAnimation::setState(int state)
{
    frames_ = AnimationFramesFor(state);
    counter_ = 0;
}

void StatusAnimation::step()
{
    // With count 3 the counter runs 0, 1, 2, 0, so frame() for state 1 cycles 1, 2, 3, while a
    // count of 1 keeps it at the first frame.
    if (++counter_ >= frames_.count)
        counter_ = 0;
}

bool IsDebugArgument(const QString &argument)
{
    return argument.compare(QLatin1String("DEBUG"), Qt::CaseInsensitive) == 0;
}

int CountDebugArguments(const QStringList &arguments)
{
    int count = 0;
    // Index 0 is the program name, so starting at 1 keeps a program named DEBUG from counting.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (IsDebugArgument(arguments[i]))
            ++count;
    return count;
}

void ReadUpdateFlags(const SettingsStore &settings, bool &updateSoftware, bool &updateFirmware)
{
    const QString software = QStringLiteral("UpdateSoftware");
    const QString firmware = QStringLiteral("UpdateFirmware");
    if (!settings.valueExists(software))
        return;
    updateSoftware = settings.readInteger(software) != 0;
    // The firmware flag is read only when the software flag exists.
    if (!settings.valueExists(firmware))
        return;
    updateFirmware = settings.readInteger(firmware) != 0;
}
