#pragma once
// The probe pulse widths the device knows. The device's parameter command sends a width as its
// index here, and a new-form reflectogram header stores the same index.
#include <array>

// Probe pulse widths in ns, indexed by the pulse code.
inline constexpr std::array<int, 4> PulseTable = {7, 25, 100, 500};
