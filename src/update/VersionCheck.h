#pragma once
// Whether a firmware package fits the connected device, which of its programs would be written,
// and whether writing them would change anything.
#include "device/LinkRQ624Commands.h"
#include "update/FirmwarePackage.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// The programs present in the device: its module records in the order it reported them.
struct TDeviceInfo {
    std::vector<TProg> programs;

    std::uint16_t count() const { return std::uint16_t(programs.size()); }
};

// Module flag bits of a device's module record.
namespace moduleflag {
inline constexpr std::uint8_t AnyVersion = 0x01;
inline constexpr std::uint8_t RefusesUpdates = 0x02;
inline constexpr std::uint8_t LeftOut = 0x04;
} // namespace moduleflag

// The programs a check selected; they belong to the package list they were taken from.
using TProgramSelection = std::vector<const TProgram *>;

// Results of CheckVersions.
namespace versioncheck {
inline constexpr int Fits = 0;
inline constexpr int GeometryMismatch = 1;
inline constexpr int ModuleRefuses = 2;
inline constexpr int ModificationMismatch = 3;
inline constexpr int VersionNotAccepted = 4;
inline constexpr int NoProgramForModule = 5;
inline constexpr int NothingToWrite = 6;
} // namespace versioncheck

// The first program in [first, last) for a module kind, or last.
template<class Iterator>
Iterator FindProgramById(Iterator first, Iterator last, std::uint16_t id)
{
    return std::find_if(first, last, [id](const auto &program) { return program->ProgramId() == id; });
}

// Compares the package's programs with the device's modules (a versioncheck result). The
// selection, when given, receives the programs to write; it is meaningful only for Fits.
int CheckVersions(const TDeviceInfo *device, const TPrograms &package, TProgramSelection *selection, bool takeAll);

// True when the package file fits the device and writing it would change the version of at
// least one module (in either direction). A file that cannot be read is no update.
bool CheckBSK2ForUpdate(const QString &fileName, const TDeviceInfo *device);
